// The adapter enumerator: adapters per headless monitor, modes, caps and format checks.
#include <string>

#include "platform/win32/display.h"
#include "platform/win32/window.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9_test {
namespace {

TEST(Interface, AdaptersFollowTheDisplayMonitorsAndReportGlCaps) {
    std::vector<platform::display::Monitor> monitors;
    ASSERT_TRUE(platform::display::ParseMonitorList("1920x1080,1280x1024+1920+0", &monitors));
    // The refresh rate is set by hand to a value that the mode query below can recognise as the
    // second monitor's.
    monitors[1].current.frequency = 75;
    // The monitors have to be configured before the Direct3D object is created, since its adapters
    // are taken from them.
    platform::display::ConfigureHeadless(monitors);
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    // Creation checks the version passed in and returns null when it is not the SDK's, here one
    // less than D3D_SDK_VERSION.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    // The same monitor handles as the display functions give.
    RECT second{1920, 0, 3200, 1024};
    EXPECT_EQ(d3d->GetAdapterMonitor(1), MonitorFromRect(&second, MONITOR_DEFAULTTONULL));
    EXPECT_NE(d3d->GetAdapterMonitor(0), d3d->GetAdapterMonitor(1));
    EXPECT_EQ(d3d->GetAdapterMonitor(2), nullptr);
    // The list is emptied once the handles have been compared. The existing object keeps its
    // adapters, as the queries on adapter 1 below still expect 1280 wide at 75 Hz.
    platform::display::ConfigureHeadless({});

    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_FALSE(std::string(id.Description).empty());
    D3DADAPTER_IDENTIFIER9 again{};
    d3d->GetAdapterIdentifier(0, 0, &again);
    EXPECT_TRUE(id.DeviceIdentifier == again.DeviceIdentifier);

    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    UINT count = d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8);
    ASSERT_GT(count, 2u);
    // Both display formats must list the same number of modes, while a format that cannot be
    // displayed, such as V8U8 below, lists none.
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_R5G6B5), count);
    bool hasDesktop = false;
    // Valid mode indices run from 0 to count - 1. No mode may exceed the monitor's desktop size,
    // and the desktop size itself must be among them; index count is refused.
    for (UINT i = 0; i < count; ++i) {
        ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        EXPECT_LE(mode.Width, 1280u);
        EXPECT_LE(mode.Height, 1024u);
        hasDesktop = hasDesktop || (mode.Width == 1280 && mode.Height == 1024);
    }
    EXPECT_TRUE(hasDesktop);
    EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_V8U8), 0u);

    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.AdapterOrdinal, 0u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
}

TEST(Interface, FormatChecksAnswerWhatTheDeviceCanMake) {
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    // Each row is one query and its expected answer. A usage of 0 asks for a plain texture, so
    // V8U8 can be accepted there and still be refused as a render target.
    struct Case {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_V16U16, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X4S4, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
            c.expected)
            << c.format;
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              D3D_OK);
    // The display format is 32-bit and no conversion to a 16-bit back buffer is offered. The last
    // argument tells windowed from full screen, FALSE being full screen.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                          D3DFMT_D16),
              D3D_OK);

    D3DPRESENT_PARAMETERS pp = WindowedParams(16, 16);
    Ref<IDirect3DDevice9> dev;
    // A pure device leaves vertex processing to the hardware, so combining it with software
    // processing is refused. The next call is refused for the opposite reason: it names no kind of
    // vertex processing at all.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                D3DCREATE_PUREDEVICE | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                dev.out()),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, dev.out()), D3DERR_INVALIDCALL);
    // Zero sizes and an unknown format leave the choice to CreateDevice, which makes the structure
    // an output as well as an input.
    pp = WindowedParams(0, 0);
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &pp,
                                dev.out()),
              D3D_OK);
    // A windowed device without a window takes the adapter's size; the chosen values are
    // written back.
    EXPECT_EQ(pp.BackBufferWidth, 1920u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
}

// A window class needs a procedure, and this one leaves each message to the default handling.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(Interface, WindowedDeviceOnAHeadlessWindowTakesItsClientSize) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"D3D9HeadlessTest";
    RegisterClassW(&wc);
    // A popup window has no frame, so its client area is the full 200x100 that the back buffer
    // must take over.
    HWND window = CreateWindowExW(0, u"D3D9HeadlessTest", u"t", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                  100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    D3DPRESENT_PARAMETERS pp = WindowedParams(0, 0);
    pp.hDeviceWindow = window;
    Ref<IDirect3DDevice9> dev;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                dev.out()),
              D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 200u);
    EXPECT_EQ(pp.BackBufferHeight, 100u);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The index is the bottom-right pixel (199, 99), so the whole client size has to be backed by
    // real pixels. Reading after Present also relies on the back buffer keeping its content.
    EXPECT_EQ(ReadBackBuffer(dev.get())[99 * 200 + 199], 0xFF123456u);
    // The device is released before the window it presents to is destroyed.
    dev = Ref<IDirect3DDevice9>();
    DestroyWindow(window);
}

}  // namespace
}  // namespace d3d9_test
