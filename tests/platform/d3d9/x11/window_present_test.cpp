// Devices on real windows under an X server (run under xvfb-run): Present shows the back
// buffer the right way up in each window, multisampled or not, checked on screenshots; and
// where the swap cannot wait for the refresh (Xvfb), Present paces itself on intervals that
// wait, counted on a simulated clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/d3d9/headless.h"
#include "platform/win32/window.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9_test {
namespace {

// Channels are held as int so that the differences taken in ScreenIs can go negative before
// std::abs.
struct Rgb {
    int r, g, b;
};

// The colour of one screen pixel, from a screenshot of the root window.
bool ScreenPixel(int x, int y, Rgb* out) {
    char command[160];
    // The root window is dumped, cropped to one pixel and written as raw 8-bit RGB, so the pipe
    // delivers exactly three bytes. Reading the screen, not the back buffer, is what proves that a
    // present reached the window.
    std::snprintf(command, sizeof(command),
                  "xwd -root -silent | convert xwd:- -crop 1x1+%d+%d -depth 8 rgb:-", x, y);
    FILE* pipe = popen(command, "r");
    if (!pipe) return false;
    unsigned char rgb[3];
    std::size_t n = fread(rgb, 1, 3, pipe);
    pclose(pipe);
    // popen succeeds as soon as the shell starts, so a missing tool or a failed screenshot shows
    // up only here, as fewer than three bytes.
    if (n != 3) return false;
    *out = {rgb[0], rgb[1], rgb[2]};
    return true;
}

::testing::AssertionResult ScreenIs(int x, int y, D3DCOLOR c) {
    Rgb got{};
    if (!ScreenPixel(x, y, &got)) return ::testing::AssertionFailure() << "no screenshot";
    // Alpha is left out, since a screenshot has none. Each channel may differ by up to 4, and on a
    // mismatch the failure text gives the position and the colour found.
    Rgb want{Channel(c, 16), Channel(c, 8), Channel(c, 0)};
    if (std::abs(got.r - want.r) <= 4 && std::abs(got.g - want.g) <= 4 &&
        std::abs(got.b - want.b) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << x << "," << y << ") is " << got.r << "," << got.g << "," << got.b;
}

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Dispatches this thread's window messages for the given time. The inner loop empties the queue,
// then the thread sleeps 10 ms so that waiting does not spin. It runs for the whole period even
// when no message comes, which also gives the X server time to catch up.
void Pump(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Two devices present in turn to windows of different size and colour. A present that went to the
// wrong window, kept the other's size or came out upside down would put a wrong colour at one of
// the four points read.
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
        // CreateDevice writes the size it chose back into pp: the zeros passed in become 320 x 240
        // for the left window and 200 x 150 for the right.
        EXPECT_EQ(pp.BackBufferWidth, i ? 200u : 320u);
        EXPECT_EQ(pp.BackBufferHeight, i ? 150u : 240u);
    }
    // The band colours differ between the windows so that swapped contents are noticed. The colour
    // below the band is shared.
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
    // Each round draws with both devices, so every present after the first follows work done on
    // the other device.
    for (int n = 0; n < 5; ++n) {
        frame();
        Pump(0.05);
    }
    // The left window starts at (100, 100), so this point is 10 pixels into its 40-pixel band. The
    // next point is row 200 of 240, which would lie in the band if the picture were flipped.
    EXPECT_TRUE(ScreenIs(110, 110, top[0]));
    EXPECT_TRUE(ScreenIs(400, 300, bottom));
    EXPECT_TRUE(ScreenIs(610, 110, top[1]));
    // This is row 140 of 150 in the right window, near its bottom right corner. A flipped picture
    // would have its band over rows 110 to 149 and fail here.
    EXPECT_TRUE(ScreenIs(790, 240, bottom));
    // The devices are released before the windows they present to are destroyed.
    devices[0] = Ref<IDirect3DDevice9>();
    devices[1] = Ref<IDirect3DDevice9>();
    DestroyWindow(left);
    DestroyWindow(right);
    Pump(0.1);
}

// Registers the class on every call and ignores the result, so a name that is already registered
// does no harm. A failed window creation returns null, which callers check.
HWND MakeWindow(const char16_t* title, int x, int y, int w, int h) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"D3D9PresentTest";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"D3D9PresentTest", title, WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr,
                           nullptr, nullptr, nullptr);
}

// A band of `top` along the top edge over `bottom`, presented.
void DrawBand(IDirect3DDevice9* dev, UINT w, UINT h, D3DCOLOR top, D3DCOLOR bottom) {
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, bottom, 1.0f, 0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The band is a sixth of the back buffer's height, not a fixed number of pixels, so it keeps
    // its share of the window when the buffer is stretched: 12.5 of 75 rows become 25 of 150.
    DrawRhwColorQuad(dev, 0, 0, float(w), float(h) / 6.0f, top);
    dev->EndScene();
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Covers a multisampled buffer at the window's size, a multisampled one of half the size that has
// to be stretched, and a plain one for comparison. All three must show the same picture in
// proportion.
TEST(WindowPresent, MultisampledBackBuffersShowUprightAtTheWindowsSizeAndStretched) {
    HWND windows[3] = {MakeWindow(u"same", 100, 400, 320, 240),
                       MakeWindow(u"stretched", 500, 400, 200, 150),
                       MakeWindow(u"plain", 800, 400, 320, 240)};
    for (HWND w : windows) ASSERT_TRUE(w);
    Pump(0.3);
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    struct Case {
        UINT w, h;  // the back buffer; 0 for the client size
        bool multisampled;
        int left, top, width, height;  // the window on the screen
    };
    const Case cases[3] = {{0, 0, true, 100, 400, 320, 240},
                           {100, 75, true, 500, 400, 200, 150},
                           {0, 0, false, 800, 400, 320, 240}};
    Ref<IDirect3DDevice9> devices[3];
    D3DPRESENT_PARAMETERS params[3];
    for (int i = 0; i < 3; ++i) {
        // params is kept for the whole test because CreateDevice fills in the sizes given as 0.
        // DrawBand needs the real width and height, and Reset takes the same structure again.
        params[i] = WindowedParams(cases[i].w, cases[i].h);
        params[i].hDeviceWindow = windows[i];
        if (cases[i].multisampled) params[i].MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, windows[i], D3DCREATE_HARDWARE_VERTEXPROCESSING,
                              &params[i], devices[i].out()),
            D3D_OK);
    }
    const D3DCOLOR top = 0xFFE03020, bottom = 0xFF20C040;
    auto frames = [&] {
        for (int n = 0; n < 4; ++n) {
            for (int i = 0; i < 3; ++i)
                DrawBand(devices[i].get(), params[i].BackBufferWidth, params[i].BackBufferHeight,
                         top, bottom);
            Pump(0.05);
        }
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Case& c : cases) {
            // A twelfth of the height is the middle of the band: row 20 of a 40-pixel band, or row
            // 12 of a 25-pixel one. The corner point further down checks that the picture reaches
            // the window's edge and is not left at the size of a smaller buffer.
            EXPECT_TRUE(ScreenIs(c.left + c.width / 2, c.top + c.height / 12, top));
            EXPECT_TRUE(ScreenIs(c.left + c.width / 2, c.top + c.height * 3 / 4, bottom));
            EXPECT_TRUE(ScreenIs(c.left + 2, c.top + c.height - 3, bottom));
        }
    };
    frames();
    check("first frames");
    // A reset makes new back buffers: the frames shown follow them.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(devices[i]->Reset(&params[i]), D3D_OK);
    // Only the two multisampled devices were reset. The plain one goes on with its first buffer
    // and must still show correctly beside them.
    frames();
    check("after a reset");
    for (auto& d : devices) d = Ref<IDirect3DDevice9>();
    for (HWND w : windows) DestroyWindow(w);
    Pump(0.1);
}

TEST(WindowPresent, IntervalsThatWaitForTheRefreshArePacedWhereTheSwapCannotWait) {
    HWND window = MakeWindow(u"paced", 100, 700, 160, 120);
    ASSERT_TRUE(window);
    Pump(0.2);
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    // A refresh rate of 0 means that the mode does not know it. Pacing then assumes 60 Hz, so the
    // expected sleeps are worked out from the same number.
    const unsigned rate = mode.RefreshRate ? mode.RefreshRate : 60;
    struct Case {
        const char* name;
        UINT interval;
        bool window;
        bool paced;
    };
    // Xvfb's GL cannot set the swap interval.
    const Case cases[] = {
        {"default", D3DPRESENT_INTERVAL_DEFAULT, true, true},
        {"one", D3DPRESENT_INTERVAL_ONE, true, true},
        {"immediate", D3DPRESENT_INTERVAL_IMMEDIATE, true, false},
        {"no window: nothing shown", D3DPRESENT_INTERVAL_DEFAULT, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a window there is no client size to take, so that case gives its size outright.
        D3DPRESENT_PARAMETERS pp = WindowedParams(c.window ? 0 : 160, c.window ? 0 : 120);
        pp.PresentationInterval = c.interval;
        pp.hDeviceWindow = c.window ? window : nullptr;
        Ref<IDirect3DDevice9> dev;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, dev.out()),
                  D3D_OK);
        unsigned hz = 0;
        EXPECT_EQ(platform::d3d9::PresentsPaced(dev.get(), &hz), c.paced);
        // The rate is reported in every case, also where presents are not paced.
        EXPECT_EQ(hz, rate);
        double t = 0.0;
        std::vector<double> sleeps;
        // From here on the device reads t and calls the second function in place of sleeping, so
        // the test takes no real time and the sleeps are exact.
        ASSERT_TRUE(platform::d3d9::SetPresentClock(
            dev.get(), [&t] { return t; },
            [&](double s) {
                sleeps.push_back(s);
                t += s;
            }));
        for (int i = 0; i < 6; ++i) {
            t += 0.002;  // a quick frame
            DrawBand(dev.get(), 160, 120, 0xFFE03020, 0xFF20C040);
        }
        // Six presents give five sleeps, because the first has no earlier present to be held
        // against. Each sleep fills what the 2 ms frame leaves of the refresh, about 14.7 ms at 60
        // Hz.
        EXPECT_EQ(sleeps.size(), c.paced ? 5u : 0u);
        EXPECT_EQ(platform::d3d9::PresentSleeps(dev.get()), sleeps.size());
        for (double s : sleeps) EXPECT_NEAR(s, 1.0 / rate - 0.002, 1e-9);
        // A reset to the other interval changes the pacing with it.
        pp.PresentationInterval = c.interval == D3DPRESENT_INTERVAL_IMMEDIATE
                                      ? D3DPRESENT_INTERVAL_ONE
                                      : D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(dev->Reset(&pp), D3D_OK);
        // The reset swaps immediate for one and the waiting intervals for immediate. So only the
        // case that was immediate on a window becomes paced, and the case without a window stays
        // unpaced.
        EXPECT_EQ(platform::d3d9::PresentsPaced(dev.get(), nullptr), c.window && !c.paced);
    }
    DestroyWindow(window);
    Pump(0.1);
}

}  // namespace
}  // namespace d3d9_test
