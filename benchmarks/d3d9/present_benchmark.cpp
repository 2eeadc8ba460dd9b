// Present of a multisampled back buffer into a window (run under an X server, e.g.
// xvfb-run -s "-screen 0 1920x1080x24" with SDL_VIDEODRIVER=x11 VX_HEADLESS=0): the device's
// Present at the window's size and stretched into a window twice its size, beside bare GL on
// an SDL window doing the same work in each of the ways it can be done: one flipped resolve
// blit into the window; a resolve into a kept texture, then a flipped blit; the same two blits
// through a texture and two framebuffers made anew every frame; a resolve into a kept texture,
// then a stretched flipped blit into the window twice the size. Every row clears the back
// buffer, shows it and waits for GL to finish; the swap waits for no refresh.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"

namespace {

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

HWND MakeWindow(int w, int h) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"PresentBenchmark";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"PresentBenchmark", u"present", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                           nullptr, nullptr, nullptr, nullptr);
}

// Args: back-buffer width and height, and 1 for a window twice that size.
void DevicePresent(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), scale = state.range(2) ? 2 : 1;
    HWND window = MakeWindow(w * scale, h * scale);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!window || !d3d) {
        state.SkipWithError("no window");
        return;
    }
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = UINT(w);
    pp.BackBufferHeight = UINT(h);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window;
    pp.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* dev = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                          &dev) != D3D_OK) {
        state.SkipWithError("no device");
        d3d->Release();
        return;
    }
    for (auto _ : state) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
    }
    dev->Release();
    d3d->Release();
    DestroyWindow(window);
}

// Args: width, height, and the way (0 to 3, in the order above).
void BareGlPresent(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), way = int(state.range(2));
    const int scale = way == 3 ? 2 : 1;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, w * scale, h * scale, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no GL window");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    samples = samples < 4 ? samples : 4;
    GLuint ms = 0, msFbo = 0, kept = 0, keptFbo = 0;
    glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &ms);
    glTextureStorage2DMultisample(ms, samples, GL_RGBA8, w, h, GL_TRUE);
    glCreateFramebuffers(1, &msFbo);
    glNamedFramebufferTexture(msFbo, GL_COLOR_ATTACHMENT0, ms, 0);
    glCreateTextures(GL_TEXTURE_2D, 1, &kept);
    glTextureStorage2D(kept, 1, GL_RGBA8, w, h);
    glCreateFramebuffers(1, &keptFbo);
    glNamedFramebufferTexture(keptFbo, GL_COLOR_ATTACHMENT0, kept, 0);
    const float colour[4] = {0.6f, 0.4f, 0.2f, 1.0f};
    const int W = w * scale, H = h * scale;
    for (auto _ : state) {
        glClearNamedFramebufferfv(msFbo, GL_COLOR, 0, colour);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (way == 0) {
            glBlitNamedFramebuffer(msFbo, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
        } else if (way == 2) {
            GLuint single = 0, from = 0, to = 0;
            glCreateTextures(GL_TEXTURE_2D, 1, &single);
            glTextureStorage2D(single, 1, GL_RGBA8, w, h);
            glCreateFramebuffers(1, &from);
            glCreateFramebuffers(1, &to);
            glNamedFramebufferTexture(from, GL_COLOR_ATTACHMENT0, ms, 0);
            glNamedFramebufferTexture(to, GL_COLOR_ATTACHMENT0, single, 0);
            glBlitNamedFramebuffer(from, to, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
            glBlitNamedFramebuffer(to, 0, 0, 0, w, h, 0, H, W, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glDeleteFramebuffers(1, &from);
            glDeleteFramebuffers(1, &to);
            glDeleteTextures(1, &single);
        } else {
            glBlitNamedFramebuffer(msFbo, keptFbo, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
            glBlitNamedFramebuffer(keptFbo, 0, 0, 0, w, h, 0, H, W, 0, GL_COLOR_BUFFER_BIT,
                                   way == 3 ? GL_LINEAR : GL_NEAREST);
        }
        SDL_GL_SwapWindow(window);
        glFinish();
    }
    glDeleteFramebuffers(1, &msFbo);
    glDeleteFramebuffers(1, &keptFbo);
    glDeleteTextures(1, &ms);
    glDeleteTextures(1, &kept);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> ways) {
    for (auto [w, h] : {std::pair{960, 540}, std::pair{1280, 720}})
        for (int way : ways) b->Args({w, h, way});
}

}  // namespace

BENCHMARK(DevicePresent)
    ->Apply([](benchmark::internal::Benchmark* b) {
        Sizes(b, {0, 1});
    })
    ->ArgNames({"w", "h", "stretched"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BareGlPresent)
    ->Apply([](benchmark::internal::Benchmark* b) {
        Sizes(b, {0, 1, 2, 3});
    })
    ->ArgNames({"w", "h", "way"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
