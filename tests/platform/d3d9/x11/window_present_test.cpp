// Devices on real windows under an X server (run under xvfb-run): Present shows the back
// buffer the right way up in each window, checked on screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/win32/window.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9_test {
namespace {

struct Rgb {
    int r, g, b;
};

// The colour of one screen pixel, from a screenshot of the root window.
bool ScreenPixel(int x, int y, Rgb* out) {
    char command[160];
    std::snprintf(command, sizeof(command),
                  "xwd -root -silent | convert xwd:- -crop 1x1+%d+%d -depth 8 rgb:-", x, y);
    FILE* pipe = popen(command, "r");
    if (!pipe) return false;
    unsigned char rgb[3];
    std::size_t n = fread(rgb, 1, 3, pipe);
    pclose(pipe);
    if (n != 3) return false;
    *out = {rgb[0], rgb[1], rgb[2]};
    return true;
}

::testing::AssertionResult ScreenIs(int x, int y, D3DCOLOR c) {
    Rgb got{};
    if (!ScreenPixel(x, y, &got)) return ::testing::AssertionFailure() << "no screenshot";
    Rgb want{Channel(c, 16), Channel(c, 8), Channel(c, 0)};
    if (std::abs(got.r - want.r) <= 4 && std::abs(got.g - want.g) <= 4 &&
        std::abs(got.b - want.b) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << x << "," << y << ") is " << got.r << "," << got.g << "," << got.b;
}

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

void Pump(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(WindowPresent, TwoWindowedDevicesShowTheirBackBuffersUpright) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"D3D9PresentTest";
    RegisterClassW(&wc);
    HWND left = CreateWindowExW(0, u"D3D9PresentTest", u"left", WS_POPUP | WS_VISIBLE, 100, 100,
                                320, 240, nullptr, nullptr, nullptr, nullptr);
    HWND right = CreateWindowExW(0, u"D3D9PresentTest", u"right", WS_POPUP | WS_VISIBLE, 600, 100,
                                 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(left && right);
    Pump(0.3);
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    Ref<IDirect3DDevice9> devices[2];
    HWND windows[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        D3DPRESENT_PARAMETERS pp = WindowedParams(0, 0);  // the client size
        pp.hDeviceWindow = windows[i];
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, windows[i],
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, devices[i].out()),
                  D3D_OK);
        EXPECT_EQ(pp.BackBufferWidth, i ? 200u : 320u);
        EXPECT_EQ(pp.BackBufferHeight, i ? 150u : 240u);
    }
    const D3DCOLOR top[2] = {0xFFE03020, 0xFF2040E0}, bottom = 0xFF20C040;
    auto frame = [&] {
        for (int i = 0; i < 2; ++i) {
            IDirect3DDevice9* dev = devices[i].get();
            dev->BeginScene();
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, bottom, 1.0f, 0);
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            DrawRhwColorQuad(dev, 0, 0, i ? 200 : 320, 40, top[i]);  // a band along the top edge
            dev->EndScene();
            EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        }
    };
    for (int n = 0; n < 5; ++n) {
        frame();
        Pump(0.05);
    }
    EXPECT_TRUE(ScreenIs(110, 110, top[0]));
    EXPECT_TRUE(ScreenIs(400, 300, bottom));
    EXPECT_TRUE(ScreenIs(610, 110, top[1]));
    EXPECT_TRUE(ScreenIs(790, 240, bottom));
    devices[0] = Ref<IDirect3DDevice9>();
    devices[1] = Ref<IDirect3DDevice9>();
    DestroyWindow(left);
    DestroyWindow(right);
    Pump(0.1);
}

}  // namespace
}  // namespace d3d9_test
