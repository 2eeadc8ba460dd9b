// The shell's create step: the command line, the monitor and adapter lists from simulated
// displays, the saver windows of each mode, and the failures that become the pending error.
#include "platform/win32/window.h"
#include "tests/player/saver_fixture.h"

using namespace saver_test;

namespace {

HWND Id(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

TEST(CommandLine, ModesAndWindowIds) {
    // Ids that name windows of the display server; others name nothing.
    platform::window::AddForeignWindowForTesting(Id(1234), {0, 0, 320, 240});
    platform::window::AddForeignWindowForTesting(Id(4567), {0, 0, 320, 240});
    struct Case {
        const char16_t* line;
        SaverMode mode;
        std::uintptr_t parent;
    } cases[] = {
        {u"saver.scr", ModeSettings, 0},
        {u"saver.scr /c:1234", ModeSettings, 1234},
        {u"saver.scr /C 1234", ModeSettings, 1234},
        {u"saver.scr /c", ModeSettings, 0},
        {u"saver.scr /s", ModeFullScreen, 0},
        {u"saver.scr /S", ModeFullScreen, 0},
        {u"saver.scr /x", ModeFullScreen, 0},
        {u"saver.scr -p 4567", ModePreview, 4567},
        {u"saver.scr /p:4567", ModePreview, 4567},
        {u"saver.scr /t", ModeTest, 0},
        {u"saver.scr /a 1234", ModePasswordChange, 1234},
        {u"saver.scr /r", ModeOptionR, 0},
        {u"saver.scr /N", ModeOptionN, 0},
        // A letter other than a, c and p takes no number.
        {u"saver.scr /s 1234", ModeFullScreen, 0},
        // A quoted program name is skipped whole, slashes and dashes included.
        {u"\"C:\\my-saver/x.scr\"", ModeSettings, 0},
        {u"\"C:\\my-saver/x.scr\" /p 4567", ModePreview, 4567},
        {u"\"C:\\unterminated /p 4567", ModeSettings, 0},
        // Ids that name no window, or cannot be X11 ids, leave the mode without a parent.
        {u"saver.scr /p 99999", ModePreview, 0},
        {u"saver.scr /p 1073741824", ModePreview, 0},
        {u"saver.scr /p 184467440737095516161234", ModePreview, 0},
        {u"saver.scr /p", ModePreview, 0},
        // "0x" starts a hexadecimal id, as X11 tools write them.
        {u"saver.scr /p 0x11D7", ModePreview, 4567},
        {u"saver.scr /p:0x11d7", ModePreview, 4567},
        {u"saver.scr /c 0X4d2", ModeSettings, 1234},
        {u"saver.scr /p 0x40000000", ModePreview, 0},
        {u"saver.scr /p 0x", ModePreview, 0},
        {u"saver.scr /p 011D7", ModePreview, 0},  // 11: decimal up to the D
        // A switch with no letter after it: not a letter of the table, so full screen.
        {u"saver.scr /", ModeFullScreen, 0},
        {u"saver.scr -", ModeFullScreen, 0},
    };
    RecordingSaver saver;
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.line));
        saver.parentWindow = Id(77);
        EXPECT_EQ(saver.ParseCommandLine(c.line), c.mode);
        EXPECT_EQ(saver.parentWindow, Id(c.parent));
    }
    platform::window::RemoveForeignWindowForTesting(Id(1234));
    platform::window::RemoveForeignWindowForTesting(Id(4567));
}

class StartUp : public SaverTest {};

TEST_F(StartUp, MonitorAndAdapterListsFollowTheDisplays) {
    for (int count : {1, 3, 10}) {
        SCOPED_TRACE(count);
        UseMonitors(count, 1024, 768);
        SetCommandLine({"saver.scr", "/c"});
        RecordingSaver saver;
        ASSERT_EQ(saver.Create(nullptr), S_OK);
        EXPECT_FALSE(saver.errorMode);
        EXPECT_EQ(saver.mode, ModeSettings);
        // Direct3D and the adapter list exist in settings mode too; a tenth display is cut.
        std::size_t listed = std::min<std::size_t>(std::size_t(count), 9);
        ASSERT_EQ(saver.monitors.size(), listed);
        ASSERT_EQ(saver.adapters.size(), listed);
        EXPECT_TRUE(saver.direct3D);
        for (std::size_t i = 0; i < listed; ++i) {
            const MonitorEntry& m = saver.monitors[i];
            EXPECT_EQ(m.screenRect.left, LONG(i) * 1024);
            EXPECT_EQ(m.screenRect.right - m.screenRect.left, 1024);
            EXPECT_EQ(m.screenRect.bottom, 768);
            EXPECT_NE(m.monitor, nullptr);
            EXPECT_EQ(m.window, nullptr);  // settings mode makes no saver window
            EXPECT_FALSE(m.adapterName.empty());
            EXPECT_EQ(m.monitorName,
                      u"Simulated monitor " + platform::Utf8ToUtf16(std::to_string(i + 1)));
            ASSERT_EQ(m.adapterIndex, int(i));
            const AdapterInfo& a = *saver.adapters[i];
            EXPECT_EQ(a.monitorIndex, int(i));
            EXPECT_EQ(a.desktopMode.Width, 1024u);
            EXPECT_TRUE(a.hasHal);
            EXPECT_TRUE(a.hasCompatibleHal);
            EXPECT_FALSE(a.hasSoftware);
            ASSERT_EQ(a.devices.size(), 1u);
            EXPECT_EQ(a.devices[0].deviceType, D3DDEVTYPE_HAL);
            EXPECT_TRUE(a.devices[0].canDoWindowed);
        }
        EXPECT_EQ(saver.Calls("LoadSettings").size(), 1u);
        EXPECT_TRUE(saver.Calls("StartMusicGraph").empty());
    }
}

TEST_F(StartUp, ModesAreFilteredDedupedSortedAndCapped) {
    using platform::display::Mode;
    std::vector<Mode> modes = {
        {1024, 768, 32, 60}, {1024, 768, 32, 75},                      // refresh rates are one mode
        {640, 480, 32, 60},  {640, 400, 32, 60},  {320, 240, 32, 60},  // too small
        {800, 600, 16, 60},                                            // not X8R8G8B8
        {800, 600, 32, 60},  {640, 399, 32, 60},  {639, 480, 32, 60},
    };
    UseMonitors(1, 1024, 768, modes);
    SetCommandLine({"saver.scr", "/c"});
    {
        RecordingSaver saver;
        saver.Create(nullptr);
        ASSERT_EQ(saver.adapters.size(), 1u);
        const DeviceChoice& hal = saver.adapters[0]->devices.at(0);
        std::vector<std::pair<UINT, UINT>> sizes;
        for (const ModeChoice& m : hal.modes) {
            sizes.emplace_back(m.width, m.height);
            EXPECT_EQ(m.format, D3DFMT_X8R8G8B8);
            EXPECT_EQ(m.behaviourFlags, D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING);
            EXPECT_EQ(m.depthStencilFormat, D3DFMT_D16);
        }
        EXPECT_EQ(sizes, (std::vector<std::pair<UINT, UINT>>{
                             {640, 400}, {640, 480}, {800, 600}, {1024, 768}}));
        EXPECT_EQ(hal.currentMode, 1u);  // the 640 x 480 mode
    }

    // More modes than the list holds: the first hundred are kept.
    modes.clear();
    for (DWORD i = 0; i < 130; ++i) modes.push_back({640 + i * 8, 480, 32, 60});
    UseMonitors(1, 1024, 768, modes);
    RecordingSaver saver;
    saver.Create(nullptr);
    const DeviceChoice& hal = saver.adapters.at(0)->devices.at(0);
    ASSERT_EQ(hal.modes.size(), 100u);
    EXPECT_EQ(hal.modes.back().width, 640u + 99 * 8);
}

TEST(CompareModesOrder, WidthThenHeightThenFormatDescending) {
    struct Case {
        D3DDISPLAYMODE a, b;
        int expected;
    } cases[] = {
        {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 400, 60, D3DFMT_X8R8G8B8}, -1},
        {{800, 480, 60, D3DFMT_X8R8G8B8}, {800, 400, 60, D3DFMT_X8R8G8B8}, 1},
        // Format numbers descending: R5G6B5 (23) before X8R8G8B8 (22).
        {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}, 1},
        {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareModes(c.a, c.b), c.expected);
        EXPECT_EQ(CompareModes(c.b, c.a), -c.expected);
    }
}

TEST_F(StartUp, SaverWindowsOfEachMode) {
    UseMonitors(3, 800, 600);
    {
        SetCommandLine({"saver.scr", "/s"});
        RecordingSaver saver;
        saver.Create(nullptr);
        ASSERT_FALSE(saver.errorMode);
        ASSERT_EQ(saver.monitors.size(), 3u);
        EXPECT_EQ(saver.mainWindow, saver.monitors[0].window);
        for (const MonitorEntry& m : saver.monitors) {
            ASSERT_TRUE(IsWindow(m.window));
            EXPECT_EQ(platform::window::ClassNameOf(m.window), u"D3DSaverWndClass");
            RECT r;
            GetWindowRect(m.window, &r);
            EXPECT_EQ(r.left, m.screenRect.left);
            EXPECT_EQ(r.right, m.screenRect.right);
            EXPECT_TRUE(GetWindowLongW(m.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
            if (m.window != saver.mainWindow) {
                EXPECT_EQ(GetParent(m.window), saver.mainWindow);
            }
        }
        EXPECT_EQ(saver.Calls("StartMusicGraph").size(), 1u);
        EXPECT_EQ(saver.musicWindow, saver.mainWindow);
    }
    {
        SetCommandLine({"saver.scr", "/t"});
        RecordingSaver saver;
        saver.Create(nullptr);
        ASSERT_FALSE(saver.errorMode);
        ASSERT_TRUE(IsWindow(saver.mainWindow));
        EXPECT_EQ(saver.monitors[0].window, saver.mainWindow);
        EXPECT_EQ(saver.monitors[1].window, nullptr);
        RECT client, outer;
        GetClientRect(saver.mainWindow, &client);
        EXPECT_EQ(client.right, 600);
        EXPECT_EQ(client.bottom, 400);
        POINT origin{0, 0};
        ClientToScreen(saver.mainWindow, &origin);
        EXPECT_EQ(origin.x, 50);
        EXPECT_EQ(origin.y, 50);
        GetWindowRect(saver.mainWindow, &outer);
        EXPECT_EQ(saver.renderTotalRect.right, 600);
        EXPECT_EQ(saver.Calls("StartMusicGraph").size(), 1u);
    }
    {
        // Preview: a child filling the foreign parent, shown once its 500 ms timer fired.
        platform::window::AddForeignWindowForTesting(Id(4242), {100, 100, 252, 212});
        SetCommandLine({"saver.scr", "/p", "4242"});
        RecordingSaver saver;
        saver.Create(nullptr);
        ASSERT_FALSE(saver.errorMode);
        EXPECT_EQ(saver.parentWindow, Id(4242));
        ASSERT_TRUE(IsWindow(saver.mainWindow));
        EXPECT_EQ(GetParent(saver.mainWindow), Id(4242));
        EXPECT_FALSE(saver.waitingForPreviewTimer);
        RECT client;
        GetClientRect(saver.mainWindow, &client);
        EXPECT_EQ(client.right, 152);
        EXPECT_EQ(client.bottom, 112);
        EXPECT_TRUE(saver.Calls("StartMusicGraph").empty());
        platform::window::RemoveForeignWindowForTesting(Id(4242));
    }
}

// The preview's parent goes while the preview waits for its timer: the wait ends there.
TEST_F(StartUp, ThePreviewWaitEndsWhenItsWindowGoes) {
    class VanishingParent : public RecordingSaver {
    public:
        LRESULT HandleMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) override {
            LRESULT r = RecordingSaver::HandleMessage(w, m, wp, lp);
            if (m == WM_USER) platform::window::RemoveForeignWindowForTesting(Id(7171));
            return r;
        }
    };
    UseMonitors(1);
    platform::window::AddForeignWindowForTesting(Id(7171), {0, 0, 160, 120});
    SetCommandLine({"saver.scr", "/p", "7171"});
    VanishingParent saver;
    EXPECT_EQ(saver.Create(nullptr), S_OK);
    EXPECT_FALSE(IsWindow(saver.mainWindow));
    EXPECT_TRUE(saver.waitingForPreviewTimer);  // the timer never fired
    EXPECT_EQ(saver.Calls("CleanupScene").size(), 1u);
    EXPECT_TRUE(PumpMessages());  // the saver has ended
}

TEST_F(StartUp, FailuresBecomeThePendingError) {
    UseMonitors(1);
    {
        // A preview whose parent names no window has no window to draw in, and one line on
        // standard error names the id as it was given.
        struct Case {
            std::vector<std::string> args;
            const char* line;
        } cases[] = {
            {{"saver.scr", "/p", "31337"},
             "The preview window 31337 cannot be used: there is no such window.\n"},
            {{"saver.scr", "/p", "0x7a69"},
             "The preview window 0x7a69 cannot be used: there is no such window.\n"},
            {{"saver.scr", "/p", "184467440737095516161234567890123456789"},
             "The preview window 18446744073709551616123456789012... cannot be used: there is "
             "no such window.\n"},
            {{"saver.scr", "/p"}, "No preview window was given (/p <window id>).\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            SetCommandLine(c.args);
            RecordingSaver saver;
            testing::internal::CaptureStderr();
            EXPECT_EQ(saver.Create(nullptr), S_OK);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
            EXPECT_TRUE(saver.errorMode);
            EXPECT_EQ(saver.errorCode, E_FAIL);
            EXPECT_EQ(saver.mainWindow, nullptr);
        }
    }
    {
        // No device the application accepts: no settings are read, no music starts.
        SetCommandLine({"saver.scr", "/s"});
        RecordingSaver saver;
        saver.acceptCaps = [](const D3DCAPS9&, DWORD, D3DFORMAT) { return false; };
        EXPECT_EQ(saver.Create(nullptr), S_OK);
        EXPECT_TRUE(saver.errorMode);
        EXPECT_EQ(saver.errorCode, saver_error::NoCompatibleDevices);
        EXPECT_TRUE(saver.adapters.at(0)->hasHal);
        EXPECT_FALSE(saver.adapters.at(0)->hasCompatibleHal);
        EXPECT_TRUE(saver.adapters.at(0)->devices.empty());
        EXPECT_TRUE(saver.Calls("LoadSettings").empty());
        EXPECT_TRUE(saver.Calls("StartMusicGraph").empty());
    }
    {
        // Only software vertex processing accepted: the ladder reaches its last step.
        SetCommandLine({"saver.scr", "/c"});
        RecordingSaver saver;
        saver.acceptCaps = [](const D3DCAPS9&, DWORD flags, D3DFORMAT) {
            return flags == D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        };
        saver.Create(nullptr);
        EXPECT_FALSE(saver.errorMode);
        EXPECT_EQ(saver.adapters.at(0)->devices.at(0).modes.at(0).behaviourFlags,
                  D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    }
    {
        SetCommandLine({"saver.scr", "/c"});
        RecordingSaver saver;
        saver.direct3DReady = saver_error::MediaNotFound;
        saver.Create(nullptr);
        EXPECT_TRUE(saver.errorMode);
        EXPECT_EQ(saver.errorCode, saver_error::MediaNotFound);
        EXPECT_TRUE(saver.adapters.empty());
    }
}

}  // namespace
