// Display devices, modes and monitors of a simulated configuration; window geometry and
// children of foreign windows; the screensaver-running flag; surfaces of other modules.
#include <gtest/gtest.h>

#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

using namespace platform::window;
using platform::display::Monitor;

namespace {

// Checks the display and window layer against a simulated desktop. The fixture parses a text list
// into monitors, slips a mirroring device in at index 1 and installs the result, so that the real
// monitors have device indices 0, 2 and 3; teardown installs an empty list again. Its tests
// compare enumeration, modes and monitor lookup with the known rectangles and play through a
// three-window start-up. The tests without the fixture cover the list parser, the screensaver
// flag, window geometry, a child inside a foreign parent, and surfaces that log their callbacks to
// a shared list.
class Displays : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Monitor> devices;
        // An entry without a position goes to the right of the one before it, so the second
        // monitor spans x 1920 to 3200. The third gives its own position, left of the primary and
        // 100 down, and spans x -1024 to 0 and y 100 to 868.
        ASSERT_TRUE(platform::display::ParseMonitorList("1920x1080,1280x1024,1024x768+-1024+100",
                                                        &devices));
        Monitor mirror;  // a mirroring driver: listed as a device, never a monitor
        mirror.mirroring = true;
        mirror.attached = false;
        mirror.rect = {0, 0, 1920, 1080};
        mirror.current = {1920, 1080, 32, 60};
        // Placing it between the monitors makes device index and monitor count differ, so code
        // that mixes up the two fails.
        devices.insert(devices.begin() + 1, mirror);
        platform::display::ConfigureHeadless(devices);
    }
    void TearDown() override { platform::display::ConfigureHeadless({}); }
};

TEST_F(Displays, EnumeratesThreeMonitorsAndTheMirroringDevice) {
    struct Expected {
        DWORD flags;
        RECT rect;
    };
    // Indexed by device number. The mirroring device's rectangle stays empty because the loop
    // moves on before reading it.
    const Expected expected[] = {
        {DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE, {0, 0, 1920, 1080}},
        {DISPLAY_DEVICE_MIRRORING_DRIVER, {}},
        {DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, {1920, 0, 3200, 1024}},
        {DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, {-1024, 100, 0, 868}},
    };
    DISPLAY_DEVICEW dd{};
    dd.cb = sizeof dd;
    DWORD i = 0;
    for (; EnumDisplayDevicesW(nullptr, i, &dd, 0); ++i) {
        // Has to stop the test, not just report, because a fifth device would index past the end
        // of the table.
        ASSERT_LT(i, 4u);
        EXPECT_EQ(dd.StateFlags, expected[i].flags) << i;
        // Device names count from 1 while the index counts from 0: the mirroring device at index 1
        // is DISPLAY2 and the next monitor is DISPLAY3.
        EXPECT_EQ(WString(dd.DeviceName),
                  u"\\\\.\\DISPLAY" + platform::Utf8ToUtf16(std::to_string(i + 1)));
        if (dd.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) continue;
        WString name = dd.DeviceName;
        DISPLAY_DEVICEW monitor{};
        monitor.cb = sizeof monitor;
        // Given an adapter's name, the same call lists the monitors attached to it. Each adapter
        // has one here, so index 0 succeeds and index 1 fails.
        ASSERT_TRUE(EnumDisplayDevicesW(name.c_str(), 0, &monitor, 0));
        EXPECT_NE(WString(monitor.DeviceString), WString());
        EXPECT_FALSE(EnumDisplayDevicesW(name.c_str(), 1, &monitor, 0));

        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        ASSERT_TRUE(EnumDisplaySettingsW(name.c_str(), ENUM_CURRENT_SETTINGS, &mode));
        const RECT& r = expected[i].rect;
        // Position and size of the current mode together have to give back the monitor's
        // rectangle. Device 3 reports (-1024, 100) with 1024 by 768.
        EXPECT_EQ(mode.dmPosition.x, r.left);
        EXPECT_EQ(mode.dmPosition.y, r.top);
        EXPECT_EQ(LONG(mode.dmPelsWidth), r.right - r.left);
        EXPECT_EQ(LONG(mode.dmPelsHeight), r.bottom - r.top);
        EXPECT_EQ(mode.dmBitsPerPel, 32u);

        // With no fallback allowed, a handle can come only from real overlap. Handles go by device
        // index, with the mirroring device counted.
        HMONITOR h = MonitorFromRect(&r, MONITOR_DEFAULTTONULL);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h, platform::display::MonitorHandle(i));
        MONITORINFOEXW info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetMonitorInfoW(h, &info));
        EXPECT_EQ(info.rcMonitor.left, r.left);
        EXPECT_EQ(info.rcMonitor.bottom, r.bottom);
        EXPECT_EQ(info.dwFlags, i == 0 ? MONITORINFOF_PRIMARY : 0u);
        EXPECT_EQ(WString(info.szDevice), name);

        // The device's modes: no larger than the desktop, 640x480 among them.
        bool has640 = false;
        // This loop overwrites the mode structure, so the checks of the current settings have to
        // come before it. It ends at the first mode number that is refused.
        for (DWORD k = 0; EnumDisplaySettingsW(name.c_str(), k, &mode); ++k) {
            EXPECT_LE(LONG(mode.dmPelsWidth), r.right - r.left);
            has640 = has640 || (mode.dmPelsWidth == 640 && mode.dmPelsHeight == 480);
        }
        EXPECT_TRUE(has640);
    }
    EXPECT_EQ(i, 4u);
    MONITORINFO small{};
    // The size field tells the callee how much it may write. Twelve bytes are too few for a
    // MONITORINFO, so the call has to fail even for a valid monitor.
    small.cbSize = 12;
    EXPECT_FALSE(GetMonitorInfoW(platform::display::MonitorHandle(0), &small));
    EXPECT_FALSE(GetMonitorInfoW(platform::display::MonitorHandle(1),
                                 reinterpret_cast<MONITORINFO*>(&small)));
}

TEST_F(Displays, MonitorFromRectPicksTheLargestOverlapOrTheFallback) {
    struct Case {
        RECT rect;
        DWORD flags;
        int index;  // -1: none
    };
    // The desktop's first border lies at x = 1920. The rectangle from 1800 to 2100 has 120 columns
    // left of it and 180 right of it, so device 2 wins; from 1700 to 2000 it is 220 against 80, so
    // device 0 wins. The rectangle from -50 to 10 has 50 columns on device 3 and 10 on device 0.
    // Those past 3200 or left of -1024 touch no monitor, and the flag decides between null, the
    // primary and the nearest one.
    const Case cases[] = {
        {{1800, 0, 2100, 100}, MONITOR_DEFAULTTONULL, 2},  // more of it on the second monitor
        {{1700, 0, 2000, 100}, MONITOR_DEFAULTTONULL, 0},
        {{-50, 200, 10, 300}, MONITOR_DEFAULTTONULL, 3},
        {{5000, 5000, 5100, 5100}, MONITOR_DEFAULTTONULL, -1},
        {{5000, 5000, 5100, 5100}, MONITOR_DEFAULTTOPRIMARY, 0},
        {{3300, 500, 3400, 600}, MONITOR_DEFAULTTONEAREST, 2},
        {{-2000, 0, -1900, 10}, MONITOR_DEFAULTTONEAREST, 3},
    };
    for (const Case& c : cases) {
        HMONITOR h = MonitorFromRect(&c.rect, c.flags);
        EXPECT_EQ(h, c.index < 0 ? nullptr : platform::display::MonitorHandle(std::size_t(c.index)))
            << c.rect.left;
    }
}

TEST_F(Displays, MonitorFromWindowFollowsTheWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Placed";
    RegisterClassW(&wc);
    // Exactly the second monitor's rectangle, which has device index 2.
    HWND w = CreateWindowExW(WS_EX_TOPMOST, u"Placed", u"", WS_POPUP | WS_VISIBLE, 1920, 0, 1280,
                             1024, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), platform::display::MonitorHandle(2));
    EXPECT_TRUE(SetWindowPos(w, HWND_TOPMOST, -1024, 100, 1024, 768, SWP_NOACTIVATE));
    EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), platform::display::MonitorHandle(3));
    EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    DestroyWindow(w);
    // The fallback to the nearest monitor applies to live windows; a destroyed handle gives null
    // despite the flag.
    EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), nullptr);
}

TEST(MonitorList, ParsesSizesAndPositions) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<RECT> rects;
    };
    // A missing position continues at the previous right edge, so 640x480 after 800x600 spans x
    // 800 to 1440. A space after the comma is accepted, and so are negative positions. Empty text,
    // a lone number, a zero size, an x offset without y and a word that is no size are refused.
    const Case cases[] = {
        {"800x600", true, {{0, 0, 800, 600}}},
        {"800x600, 640x480", true, {{0, 0, 800, 600}, {800, 0, 1440, 480}}},
        {"800x600+0+0,640x480-640-480", true, {{0, 0, 800, 600}, {-640, -480, 0, 0}}},
        {"", false, {}},
        {"800", false, {}},
        {"0x600", false, {}},
        {"800x600+10", false, {}},
        {"800x600,abc", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<Monitor> out;
        EXPECT_EQ(platform::display::ParseMonitorList(c.text, &out), c.ok) << c.text;
        // A refused list leaves the output empty even if its first entry was good, as with
        // "800x600,abc".
        ASSERT_EQ(out.size(), c.rects.size()) << c.text;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].rect.left, c.rects[i].left) << c.text;
            EXPECT_EQ(out[i].rect.top, c.rects[i].top) << c.text;
            EXPECT_EQ(out[i].rect.right, c.rects[i].right) << c.text;
            EXPECT_EQ(out[i].rect.bottom, c.rects[i].bottom) << c.text;
        }
    }
}

TEST(SystemParameters, ScreensaverRunningFlagHoldsOffTheDesktopSaver) {
    // Both start at the opposite of the expected answer, so a call that writes nothing is noticed.
    BOOL previous = TRUE, now = FALSE;
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, TRUE, &previous, 0));
    EXPECT_FALSE(previous);
    EXPECT_TRUE(platform::display::IsScreenSaverInhibited());
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &now, 0));
    EXPECT_TRUE(now);
    // The old value is optional: a null pointer is accepted when the flag is set.
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0));
    EXPECT_FALSE(platform::display::IsScreenSaverInhibited());
    EXPECT_FALSE(SystemParametersInfoW(0x1234, 0, nullptr, 0));
}

TEST(Geometry, TestWindowGetsTheRequestedClientArea) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Geometry";
    RegisterClassW(&wc);
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    // The wanted client area, 600 by 400 at (50, 50). AdjustWindowRect grows it outwards to the
    // full window, and the test then checks that creating a window of that outer size gives the
    // same client area back.
    RECT rc{50, 50, 650, 450};
    ASSERT_TRUE(AdjustWindowRect(&rc, style, FALSE));
    EXPECT_LT(rc.top, 50);
    HWND w =
        CreateWindowExW(0, u"Geometry", u"Lumen Reel", style, rc.left, rc.top, rc.right - rc.left,
                        rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    RECT client, outer;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 400);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 50);
    EXPECT_EQ(origin.y, 50);
    ASSERT_TRUE(GetWindowRect(w, &outer));
    EXPECT_EQ(outer.left, rc.left);
    EXPECT_EQ(outer.bottom, rc.bottom);
    WCHAR title[32];
    // The result counts characters without the terminator. In the second call a buffer of 5 leaves
    // room for 4 of them.
    EXPECT_EQ(GetWindowTextW(w, title, 32), 10);
    EXPECT_EQ(WString(title), u"Lumen Reel");
    EXPECT_EQ(GetWindowTextW(w, title, 5), 4);  // truncated and terminated
    EXPECT_EQ(WString(title), u"Lume");
    DestroyWindow(w);
}

TEST(Geometry, PreviewChildFillsAndFollowsItsForeignParent) {
    // Static because a window procedure is a plain function pointer: the lambda can capture
    // nothing and reaches only static storage.
    static std::vector<std::pair<UINT, LPARAM>> seen;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SIZE || m == WM_DESTROY) seen.emplace_back(m, l);
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"Preview";
    RegisterClassW(&wc);
    HWND parent = reinterpret_cast<HWND>(4194311);  // an X11-style id
    // The parent is 452 - 300 = 152 wide and 312 - 200 = 112 high, in screen coordinates.
    AddForeignWindowForTesting(parent, {300, 200, 452, 312});
    EXPECT_TRUE(IsWindow(parent));
    RECT rc;
    ASSERT_TRUE(GetClientRect(parent, &rc));
    EXPECT_EQ(rc.right, 152);
    // A plain child style has no frame, so the rectangle stays as it is and the child covers the
    // parent's whole client area.
    AdjustWindowRect(&rc, WS_CHILD | WS_VISIBLE, FALSE);
    HWND child =
        CreateWindowExW(0, u"Preview", u"", WS_CHILD | WS_VISIBLE, rc.left, rc.top,
                        rc.right - rc.left, rc.bottom - rc.top, parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), parent);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
    // Creation may already have brought a WM_SIZE; clearing makes the first entry below belong to
    // the resize.
    seen.clear();
    // The new size is 500 - 300 = 200 by 350 - 200 = 150. Nobody resizes the child by hand, so it
    // has to follow its parent by itself.
    ResizeForeignWindowForTesting(parent, {300, 200, 500, 350});
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    RECT client;
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], std::make_pair(WM_SIZE, MAKELPARAM(200, 150)));
    // A window of the other client may also own a top-level window of ours (a settings dialog).
    HWND owned = CreateWindowExW(0, u"Preview", u"", WS_POPUP, 0, 0, 10, 10, parent, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(owned);
    EXPECT_EQ(GetParent(owned), parent);
    DestroyWindow(owned);
    // An owner handle that names no window makes creation fail. The error code is read straight
    // afterwards, before another call can replace it.
    EXPECT_EQ(CreateWindowExW(0, u"Preview", u"", WS_POPUP, 0, 0, 10, 10,
                              reinterpret_cast<HWND>(99), nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));

    // The child goes with its foreign parent, and its handle is dead as soon as the call returns,
    // without pumping.
    RemoveForeignWindowForTesting(parent);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(seen.back().first, UINT(WM_DESTROY));
}

// A window kind of another module (as the dialog module registers its controls).
struct Notes {
    std::vector<std::string> events;
};
// Shared by the factory and the surface callbacks, so that one list shows the order of events
// across both.
Notes notes;

// The factory gives its surface away as a unique_ptr and the test keeps no pointer to it, so the
// callbacks write to the shared notes and not to members.
class RecordingSurface : public WindowSurface {
public:
    void Created(HWND) override { notes.events.push_back("created"); }
    void Destroyed(HWND) override { notes.events.push_back("destroyed"); }
    void VisibilityChanged(HWND, bool v) override {
        notes.events.push_back(v ? "shown" : "hidden");
    }
    void EnabledChanged(HWND, bool e) override {
        notes.events.push_back(e ? "enabled" : "disabled");
    }
    void TextChanged(HWND, const WString& t) override {
        notes.events.push_back("text " + platform::Utf16ToUtf8(t));
    }
};

TEST(Surfaces, RegisteredKindsSeeTheSharedWindowOperations) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TestControl";
    RegisterClassW(&wc);
    // Registered in lower case while the class is TestControl, so the kind is found without regard
    // to case. The factory runs during creation and can already read the window's name.
    RegisterSurfaceKind(u"testcontrol", [](HWND, const CREATESTRUCTW& cs) {
        notes.events.push_back("made " + platform::Utf16ToUtf8(cs.lpszName));
        return std::make_unique<RecordingSurface>();
    });
    HWND w = CreateWindowExW(0, u"TestControl", u"OK", WS_POPUP | WS_VISIBLE, 0, 0, 50, 14, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(ClassNameOf(w), u"TestControl");
    SetWindowTextW(w, u"Cancel");
    // EnableWindow returns whether the window was disabled before: false on the first call and
    // true on the second.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    // Stores the text without telling the surface, which is why "text typed" is missing from the
    // expected events though GetWindowTextW returns it.
    StoreWindowText(w, u"typed");
    WCHAR text[16];
    GetWindowTextW(w, text, 16);
    EXPECT_EQ(WString(text), u"typed");
    DestroyWindow(w);
    // The initial text arrives before "created", and the window is shown only after that.
    // Destroying the window, hidden by then, adds just "destroyed".
    const std::vector<std::string> expected = {"made OK", "text OK",     "created",
                                               "shown",   "text Cancel", "disabled",
                                               "enabled", "hidden",      "destroyed"};
    EXPECT_EQ(notes.events, expected);
}

}  // namespace

namespace {

// The saver's start-up in full-screen mode on three monitors: list the monitors as the shell
// does, make one top-most pop-up per monitor owned by the first, place each on its monitor's
// rectangle, and find each window's monitor again when painting.
TEST_F(Displays, FullScreenStartUpOnThreeMonitors) {
    // One per monitor. The first loop fills in the names, rectangle and monitor, the second the
    // window.
    struct Entry {
        WString adapterName, monitorName;
        HMONITOR monitor = nullptr;
        RECT screenRect{};
        HWND window = nullptr;
    };
    std::vector<Entry> entries;
    DISPLAY_DEVICEW dd{};
    dd.cb = sizeof dd;
    // The device index also counts the mirroring device, so devices 0, 2 and 3 become entries 0, 1
    // and 2.
    for (DWORD i = 0; entries.size() < 9 && EnumDisplayDevicesW(nullptr, i, &dd, 0); ++i) {
        if (dd.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) continue;
        Entry e;
        e.adapterName = dd.DeviceString;
        DISPLAY_DEVICEW monitor{};
        monitor.cb = sizeof monitor;
        EnumDisplayDevicesW(dd.DeviceName, 0, &monitor, 0);
        e.monitorName = monitor.DeviceString;
        if (dd.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
            DEVMODEW mode{};
            mode.dmSize = sizeof mode;
            EnumDisplaySettingsW(dd.DeviceName, ENUM_CURRENT_SETTINGS, &mode);
            // The primary monitor is at the origin by definition; the others take their place on
            // the desktop from the current mode.
            POINTL at =
                (dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) ? POINTL{0, 0} : mode.dmPosition;
            e.screenRect = {at.x, at.y, at.x + LONG(mode.dmPelsWidth),
                            at.y + LONG(mode.dmPelsHeight)};
            e.monitor = MonitorFromRect(&e.screenRect, MONITOR_DEFAULTTONULL);
        }
        entries.push_back(e);
    }
    ASSERT_EQ(entries.size(), 3u);

    static int destroyed = 0;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) ++destroyed;
        return DefWindowProcW(h, m, w, l);
    };
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = u"D3DSaverWndClass";
    RegisterClassW(&wc);
    HWND mainWindow = nullptr;
    // The owner is still null on the first pass, so the first window has none; it then becomes the
    // owner of the other two.
    for (Entry& e : entries) {
        ASSERT_NE(e.monitor, nullptr);
        const RECT& r = e.screenRect;
        e.window = CreateWindowExW(WS_EX_TOPMOST, u"D3DSaverWndClass", u"Lumen Reel",
                                   WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, mainWindow, nullptr, nullptr, nullptr);
        ASSERT_TRUE(e.window);
        if (!mainWindow) mainWindow = e.window;
    }
    for (Entry& e : entries) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetMonitorInfoW(e.monitor, &info));
        const RECT& m = info.rcMonitor;
        EXPECT_TRUE(SetWindowPos(e.window, HWND_TOPMOST, m.left, m.top, m.right - m.left,
                                 m.bottom - m.top, SWP_NOACTIVATE));
        EXPECT_EQ(MonitorFromWindow(e.window, MONITOR_DEFAULTTONEAREST), e.monitor);
        // The monitor's rectangle in the window's client coordinates starts at the origin.
        POINT corners[2] = {{m.left, m.top}, {m.right, m.bottom}};
        // Mapping from the screen subtracts the window's client origin. For the third monitor
        // (-1024, 100) and (0, 868) become (0, 0) and (1024, 768).
        MapWindowPoints(nullptr, e.window, corners, 2);
        EXPECT_EQ(corners[0].x, 0);
        EXPECT_EQ(corners[0].y, 0);
        RECT client;
        GetClientRect(e.window, &client);
        EXPECT_EQ(corners[1].x, client.right);
        EXPECT_EQ(corners[1].y, client.bottom);
    }
    EXPECT_EQ(GetParent(entries[2].window), mainWindow);
    destroyed = 0;
    DestroyWindow(mainWindow);  // owned windows go with their owner
    // The main window and the two it owns.
    EXPECT_EQ(destroyed, 3);
    for (const Entry& e : entries) EXPECT_FALSE(IsWindow(e.window));
}

}  // namespace
