// Resident memory and the device's GL-holding objects over a long run of device losses: the
// shell in its test window, lost every 100 frames for 10,000 frames, beside a bare device
// doing the same work (the same draws, the same release, Reset and re-creation) in the same
// run. Run with VX_HEADLESS=1 (set here when missing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "benchmarks/bench_support.h"
#include "platform/d3d9/headless.h"
#include "platform/win32/process.h"
#include "player/CD3DScreensaver.h"

namespace {

// Shows whether memory and device objects grow as a Direct3D 9 device is lost and recovered over
// and over. Both benchmarks put the same DeviceWork through the same frame schedule: SoakSaver
// steps it from AdvanceScene and leaves recovery to the shell and its resource overrides, while
// BareDeviceLossSoak steps it in a plain loop and recovers the device itself. A loss spans two
// frames, one marking the device lost and the next marking it ready for Reset. Each run samples
// once just after the first loss and once at the last frame, and Report turns the two samples into
// counters.
constexpr int Frames = 10000, LossEvery = 100;

using bench::ResidentBytes;

// Must match Fvf in order and size: four floats, then the colour, 20 bytes in all. With rhw the
// positions are already transformed, so x and y are in pixels.
struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
};
constexpr DWORD Fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// What an application keeps per device: a managed quad and a default-pool render target.
struct DeviceWork {
    // A managed buffer survives Reset, so it is filled once. The default-pool target does not, and
    // Reset fails while it is still held.
    ComHolder<IDirect3DVertexBuffer9> quad;
    ComHolder<IDirect3DTexture9> target;

    HRESULT Create(IDirect3DDevice9* d) {
        HRESULT hr = d->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, Fvf,
                                           D3DPOOL_MANAGED, quad.Out(), nullptr);
        if (FAILED(hr)) return hr;
        void* p = nullptr;
        quad->Lock(0, 0, &p, 0);
        // Strip order is bottom left, top left, bottom right, top right, which makes the first
        // triangle clockwise on screen, so default culling keeps it.
        const Vertex v[4] = {{0, 32, 0, 1, 0xFFFF0000u},
                             {0, 0, 0, 1, 0xFFFF0000u},
                             {32, 32, 0, 1, 0xFFFF0000u},
                             {32, 0, 0, 1, 0xFFFF0000u}};
        std::memcpy(p, v, sizeof v);
        quad->Unlock();
        return S_OK;
    }
    HRESULT Restore(IDirect3DDevice9* d) {
        return d->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                target.Out(), nullptr);
    }
    void Render(IDirect3DDevice9* d) {
        if (FAILED(d->BeginScene())) return;
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
        // Set again every frame because Reset returns device state to its defaults.
        d->SetFVF(Fvf);
        d->SetStreamSource(0, quad.Get(), 0, sizeof(Vertex));
        d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        d->EndScene();
    }
};

// The baseline is taken after the first loss, so what the first recovery allocates once is not
// counted as growth.
struct Figures {
    double rssAfterFirstLoss = 0, rssAtEnd = 0;
    double objectsAfterFirstLoss = 0, objectsAtEnd = 0;
};

void Report(benchmark::State& state, const Figures& f, double seconds) {
    state.counters["rss_after_first_loss_MB"] = f.rssAfterFirstLoss / 1048576.0;
    state.counters["rss_at_end_MB"] = f.rssAtEnd / 1048576.0;
    state.counters["rss_growth_kB"] = (f.rssAtEnd - f.rssAfterFirstLoss) / 1024.0;
    state.counters["objects_after_first_loss"] = f.objectsAfterFirstLoss;
    state.counters["objects_at_end"] = f.objectsAtEnd;
    // Divides by all 10,000 frames, including those in which a lost device draws nothing; a 5
    // second run gives 0.5 ms.
    state.counters["ms_per_frame"] = seconds * 1000.0 / Frames;
}

class SoakSaver : public CD3DScreensaver {
public:
    DeviceWork work;
    int frame = 0;
    Figures figures;

    HRESULT CreateDeviceResources() override { return work.Create(device); }
    HRESULT RestoreDeviceResources() override { return work.Restore(device); }
    HRESULT ReleaseDeviceResources() override {
        work.target.Release();
        return S_OK;
    }
    HRESULT DestroyDeviceResources() override {
        work.quad.Release();
        return S_OK;
    }
    HRESULT RenderScene() override {
        work.Render(device);
        return S_OK;
    }
    HRESULT AdvanceScene(float) override {
        IDirect3DDevice9* d = devices.at(0).device.Get();
        // Tested before the loss schedule because 10,000 is also a multiple of 100, and the device
        // would otherwise be lost just before the sample. The last loss is therefore at frame
        // 9,900, the 99th.
        if (++frame == Frames) {
            figures.rssAtEnd = ResidentBytes();
            figures.objectsAtEnd = double(platform::d3d9::ObjectCount(d));
            PostQuitMessage(0);
            return S_OK;
        }
        if (frame % LossEvery == 0) platform::d3d9::SimulateDeviceLost(d);
        // Matches frames 101, 201 and so on. Frame 1 also leaves remainder 1, but no loss precedes
        // it.
        if (frame % LossEvery == 1 && frame > LossEvery) platform::d3d9::SimulateDeviceNotReset(d);
        if (frame == LossEvery + 2) {
            figures.rssAfterFirstLoss = ResidentBytes();
            figures.objectsAfterFirstLoss = double(platform::d3d9::ObjectCount(d));
        }
        return S_OK;
    }
};

void ShellLossSoak(benchmark::State& state) {
    for (auto _ : state) {
        const char* argv[] = {"saver.scr", "/t"};
        platform::process::SetCommandLine(2, argv);
        SoakSaver saver;
        saver.windowTitle = u"Lumen Reel";
        saver.Create(nullptr);
        saver.antialiasing = 0;
        auto start = std::chrono::steady_clock::now();
        // The first test keeps a failed Create out of the loop; the last catches an error raised
        // while the loop still returned success.
        if (saver.errorMode || FAILED(saver.RunSaverLoop()) || saver.errorMode) {
            state.SkipWithError("the saver did not run");
            return;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        saver.ReleaseDevices();
        Report(state, saver.figures, seconds);
    }
}

// The same frames, losses and resets on a device made directly, with no shell around it.
void BareDeviceLossSoak(benchmark::State& state) {
    for (auto _ : state) {
        ComHolder<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 600;
        pp.BackBufferHeight = 400;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        // The copy swap effect allows only one back buffer.
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        ComHolder<IDirect3DDevice9> dev;
        if (!d3d ||
            FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, dev.Out()))) {
            state.SkipWithError("no device");
            return;
        }
        IDirect3DDevice9* d = dev.Get();
        DeviceWork work;
        work.Create(d);
        work.Restore(d);
        Figures figures;
        auto start = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= Frames; ++frame) {
            if (frame == Frames) {
                figures.rssAtEnd = ResidentBytes();
                figures.objectsAtEnd = double(platform::d3d9::ObjectCount(d));
                break;
            }
            if (frame % LossEvery == 0) platform::d3d9::SimulateDeviceLost(d);
            if (frame % LossEvery == 1 && frame > LossEvery)
                platform::d3d9::SimulateDeviceNotReset(d);
            // Frame 102, the same sampling point as in SoakSaver, so the two sets of figures
            // compare.
            if (frame == LossEvery + 2) {
                figures.rssAfterFirstLoss = ResidentBytes();
                figures.objectsAfterFirstLoss = double(platform::d3d9::ObjectCount(d));
            }
            HRESULT hr = d->TestCooperativeLevel();
            // The skipped frame still counts, which lets the next one reach the not-reset step.
            if (hr == D3DERR_DEVICELOST) continue;
            if (hr == D3DERR_DEVICENOTRESET) {
                // The order matters: release the target, Reset, then create it anew. Drawing
                // resumes within this same frame.
                work.target.Release();
                d->Reset(&pp);
                work.Restore(d);
            }
            work.Render(d);
            d->Present(nullptr, nullptr, nullptr, nullptr);
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Report(state, figures, seconds);
    }
}

// One iteration is already the full soak, and a second would overwrite the counters.
BENCHMARK(ShellLossSoak)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDeviceLossSoak)->Iterations(1)->Unit(benchmark::kMillisecond);

// Headless displays and windows unless the caller chose otherwise.
const bool headless = [] {
    // The final 0 keeps a value already in the environment. This runs during static
    // initialisation, before any benchmark starts.
    setenv("VX_HEADLESS", "1", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return true;
}();

}  // namespace
