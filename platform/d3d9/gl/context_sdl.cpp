// Contexts on the player's SDL windows (X11 or Wayland, and the preview child window).
// Present blits the device's back buffer into the window, flipping it to GL's
// bottom-up window rows and stretching it to the drawable, then swaps. (Mesa resolves a
// multisampled back buffer in that same flipped blit when no stretch is needed.)
#include <SDL.h>
#include <epoxy/gl.h>

#include "platform/d3d9/gl/context.h"
#include "platform/win32/window/sdl_bridge.h"

namespace platform::d3d9::gl {
namespace {

class SdlContext final : public Context {
public:
    // SDL_GL_CreateContext has made the context current.
    SdlContext(SDL_Window* w, SDL_GLContext c) : window(w), context(c) { NoteCurrent(); }
    ~SdlContext() override {
        if (IsCurrent()) SDL_GL_MakeCurrent(window, nullptr);
        ForgetCurrent();
        SDL_GL_DeleteContext(context);
    }

    bool Present(unsigned fbo, int width, int height, bool check) override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (check)
            while (glGetError() != GL_NO_ERROR) {
            }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitNamedFramebuffer(fbo, 0, 0, 0, width, height, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                               (w == width && h == height) ? GL_NEAREST : GL_LINEAR);
        if (check && glGetError() != GL_NO_ERROR) return false;
        SDL_GL_SwapWindow(window);
        return true;
    }

    bool WindowSize(int* width, int* height) override {
        SDL_GL_GetDrawableSize(window, width, height);
        return true;
    }

    bool SetSwapInterval(int interval) override {
        if (SDL_GL_SetSwapInterval(interval) != 0) return false;
        return SDL_GL_GetSwapInterval() == interval;
    }

protected:
    bool IsCurrent() override {
        return SDL_GL_GetCurrentContext() == context && SDL_GL_GetCurrentWindow() == window;
    }
    bool MakeCurrentNow() override { return SDL_GL_MakeCurrent(window, context) == 0; }

private:
    SDL_Window* window;
    SDL_GLContext context;
};

}  // namespace

bool Context::SdlHasCurrentContext() {
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext() != nullptr;
}

std::unique_ptr<Context> CreateWindowContext(HWND hWnd, std::string* error) {
    SDL_Window* window = platform::window::sdl::WindowOf(hWnd);
    if (!window) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SdlContext>(window, context);
}

}  // namespace platform::d3d9::gl
