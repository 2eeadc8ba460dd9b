// The shell's devices: one per monitor in full screen, the fallback to smaller modes and its
// record in the registry, the display settings read back, device loss and reset in the
// frame, and a long run of injected losses.
#include "platform/win32/window.h"
#include "tests/player/saver_fixture.h"

using namespace saver_test;
using platform::d3d9::ObjectCount;
using platform::d3d9::PresentCount;

namespace {

// The recorded hooks split by frame: element 0 holds what came before the first frame.
std::vector<std::vector<std::string>> ByFrame(const std::vector<std::string>& calls) {
    // Starting with one empty group gives hooks called before the first AdvanceScene a place to
    // go. The marker itself is dropped, so index n is frame n and the size is the number of frames
    // plus one.
    std::vector<std::vector<std::string>> frames(1);
    for (const std::string& c : calls) {
        if (c == "AdvanceScene")
            frames.emplace_back();
        else
            frames.back().push_back(c);
    }
    return frames;
}

using Calls = std::vector<std::string>;

TEST(FindNextLowerModeRule, SameSizeFewerBitsThenLargestSmaller32BitFirst) {
    // The current and the expected mode are both indexes into the list: in the first case 2 is
    // 1024x768 in 32 bits and 1 is the same size in 16 bits.
    auto choice = [](std::vector<std::tuple<UINT, UINT, D3DFORMAT>> modes, DWORD current) {
        DeviceChoice c;
        for (auto [w, h, f] : modes) c.modes.push_back({w, h, f, 0, D3DFMT_D16});
        c.currentMode = current;
        return c;
    };
    const D3DFORMAT X = D3DFMT_X8R8G8B8, R = D3DFMT_R5G6B5;
    struct Case {
        DeviceChoice choice;
        bool found;
        DWORD next;
    } cases[] = {
        // From 32 bits, the same size in 16 bits comes first.
        {choice({{640, 480, X}, {1024, 768, R}, {1024, 768, X}}, 2), true, 1},
        // The largest smaller mode.
        {choice({{640, 480, X}, {800, 600, X}, {1024, 768, X}}, 2), true, 1},
        // A 32-bit mode beats a larger 16-bit one found before it...
        {choice({{800, 600, R}, {640, 480, X}, {1024, 768, R}}, 2), true, 1},
        // ...but a larger mode found after a 32-bit one replaces it.
        {choice({{640, 480, X}, {800, 600, R}, {1024, 768, R}}, 2), true, 1},
        // Nothing smaller is left.
        {choice({{640, 480, X}, {1024, 768, X}}, 0), false, 0},
        {choice({{640, 480, R}, {640, 480, X}}, 0), false, 0},
    };
    // The last case starts from the 16-bit mode, and the same size in 32 bits does not count as a
    // step down.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Case& c = cases[i];
        EXPECT_EQ(FindNextLowerMode(c.choice), c.found);
        EXPECT_EQ(c.choice.currentMode, c.found ? c.next : c.choice.currentMode);
    }
}

class Devices : public SaverTest {};

TEST_F(Devices, FullScreenOnThreeMonitorsRunsTheHooksInOrder) {
    UseMonitors(3, 800, 600);
    SetCommandLine({"saver.scr", "/s"});
    RecordingSaver saver;
    std::vector<std::uint64_t> presents;
    bool inhibitedWhileRunning = false;
    // The callback runs before its frame is presented, so in frame 3 each device has presented
    // twice. The counts must be taken here, because the devices are gone once the loop returns.
    saver.onFrame = [&](RecordingSaver& s) {
        if (s.frame == 3) {
            for (const MonitorDevice& d : s.devices)
                presents.push_back(PresentCount(d.device.Get()));
            // Has to be read during the run: the loop gives the inhibition up again before it
            // returns.
            inhibitedWhileRunning = platform::display::IsScreenSaverInhibited();
            platform::window::InjectKey(s.mainWindow, VK_SPACE, true);
        }
    };
    saver.Create(nullptr);
    ASSERT_FALSE(saver.errorMode);
    ASSERT_EQ(saver.RunSaverLoop(), S_OK);

    EXPECT_EQ(presents, (std::vector<std::uint64_t>{2, 2, 2}));
    EXPECT_TRUE(inhibitedWhileRunning);
    EXPECT_FALSE(platform::display::IsScreenSaverInhibited());
    auto frames = ByFrame(saver.calls);
    // Group 0 for the start and one group for each of the three frames.
    ASSERT_EQ(frames.size(), 4u);
    // Each device is created and restored completely before the next one, and the scene is set up
    // before the first. The teardown in frame 3 likewise finishes one device at a time, with
    // CleanupScene last.
    EXPECT_EQ(frames[0], (Calls{"LoadSettings", "StartMusicGraph", "InitScene",
                                "CreateDeviceResources 0", "RestoreDeviceResources 0",
                                "CreateDeviceResources 1", "RestoreDeviceResources 1",
                                "CreateDeviceResources 2", "RestoreDeviceResources 2"}));
    EXPECT_EQ(frames[1], (Calls{"RenderScene 0", "RenderScene 1", "RenderScene 2"}));
    // The key press of frame 3 ends the saver after that frame.
    EXPECT_EQ(
        frames[3],
        (Calls{"RenderScene 0", "RenderScene 1", "RenderScene 2", "ReleaseDeviceResources 0",
               "DestroyDeviceResources 0", "ReleaseDeviceResources 1", "DestroyDeviceResources 1",
               "ReleaseDeviceResources 2", "DestroyDeviceResources 2", "CleanupScene"}));
    EXPECT_TRUE(saver.devices.empty());
    EXPECT_FALSE(saver.direct3D);
}

TEST_F(Devices, FullScreenDevicesTakeTheDesktopModeAndDescribeThemselves) {
    UseMonitors(2, 1024, 768);
    SetCommandLine({"saver.scr", "/s"});
    RecordingSaver saver;
    saver.Create(nullptr);
    // Called directly, without the loop, so the test itself must release the devices at the end.
    saver.CreateDevices();
    ASSERT_EQ(saver.devices.size(), 2u);
    // The monitors stand side by side: 2 x 1024.
    EXPECT_EQ(saver.renderTotalRect.right, 2048);
    for (std::size_t i = 0; i < 2; ++i) {
        const MonitorDevice& d = saver.devices[i];
        EXPECT_EQ(d.monitorIndex, int(i));
        EXPECT_EQ(d.presentParameters.BackBufferWidth, 1024u);
        EXPECT_EQ(d.presentParameters.BackBufferHeight, 768u);
        EXPECT_EQ(d.presentParameters.BackBufferFormat, D3DFMT_X8R8G8B8);
        EXPECT_FALSE(d.presentParameters.Windowed);
        EXPECT_EQ(d.presentParameters.hDeviceWindow, saver.monitors[i].window);
        // The stored picture position is 2 when missing: multisampled, discarding.
        EXPECT_EQ(d.presentParameters.MultiSampleType, D3DMULTISAMPLE_NONMASKABLE);
        EXPECT_EQ(d.presentParameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(d.presentParameters.AutoDepthStencilFormat, D3DFMT_D16);
        EXPECT_LE(d.deviceText.size(), 89u);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(d.deviceText.rfind(u"HAL (pure hw vp): ", 0), 0u);
        EXPECT_TRUE(d.resourcesCreated && d.resourcesRestored);
    }
    // Selecting a monitor switches the current device, its back buffer description and its part of
    // the total rectangle together; the second part begins at x = 1024.
    saver.SelectMonitorDevice(1);
    EXPECT_EQ(saver.device, saver.devices[1].device.Get());
    EXPECT_EQ(saver.backBufferDesc.Width, 1024u);
    EXPECT_EQ(saver.renderCurrentRect.left, 1024);
    saver.ReleaseDevices();
}

// Three savers run in turn on the same registry: the first falls back and stores its mode, the
// second starts from that record, and the third runs after the store has been removed.
TEST_F(Devices, AFailedModeFallsBackToASmallerOneThatIsStored) {
    using platform::display::Mode;
    UseMonitors(1, 1024, 768, {{1024, 768, 32, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}});
    SetCommandLine({"saver.scr", "/s"});
    StoreDword(u"", AntialiasingValue, 0);  // no antialiasing
    {
        RecordingSaver saver;
        std::vector<UINT> tried;
        // Sees each device after it has been created and turns down any back buffer wider than
        // 800, which forces the fallback.
        saver.acceptDevice = [&](IDirect3DDevice9* d) {
            IDirect3DSurface9* bb = nullptr;
            d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
            D3DSURFACE_DESC desc{};
            bb->GetDesc(&desc);
            // GetBackBuffer added a reference, which would otherwise keep the surface of a
            // rejected device alive.
            bb->Release();
            tried.push_back(desc.Width);
            return desc.Width <= 800;
        };
        saver.Create(nullptr);
        saver.CreateDevices();
        ASSERT_FALSE(saver.errorMode);
        ASSERT_EQ(saver.devices.size(), 1u);
        // 640x480 is never tried, because the search stops at the first mode that works.
        EXPECT_EQ(tried, (std::vector<UINT>{1024, 800}));
        EXPECT_EQ(saver.devices[0].presentParameters.BackBufferWidth, 800u);
        // With antialiasing off the swap effect is COPY; the multisampled default uses DISCARD.
        EXPECT_EQ(saver.devices[0].presentParameters.SwapEffect, D3DSWAPEFFECT_COPY);
        EXPECT_EQ(saver.adapters[0]->preferredWidth, 800u);
        // Registry names count from one, so monitor 0 is stored as "Screen 1".
        EXPECT_EQ(StoredDword(u"Screen 1", u"Width"), 800);
        EXPECT_EQ(StoredDword(u"Screen 1", u"Height"), 600);
        EXPECT_EQ(StoredDword(u"Screen 1", u"Format"), D3DFMT_X8R8G8B8);
        HKEY key = nullptr;
        // The adapter's identity is a binary value, so it is read through the registry API and not
        // with StoredDword.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                                (std::u16string(SettingsKeyPath) + u"Screen 1").c_str(), 0,
                                KEY_READ, &key),
                  0);
        GUID id{};
        DWORD size = sizeof id, type = 0;
        EXPECT_EQ(RegQueryValueExW(key, u"Adapter ID", nullptr, &type, reinterpret_cast<BYTE*>(&id),
                                   &size),
                  0);
        RegCloseKey(key);
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_TRUE(id == saver.adapters[0]->identifier.DeviceIdentifier);
        saver.ReleaseDevices();
    }
    {
        // The next start reads the stored mode and uses it at once.
        RecordingSaver saver;
        // Stored screen records are read only when this is on; the other two savers in this test
        // leave it alone.
        saver.readScreenSettings = true;
        std::vector<UINT> tried;
        saver.acceptDevice = [&](IDirect3DDevice9*) {
            // Only the number of calls matters here, the value pushed does not.
            tried.push_back(0);
            return true;
        };
        saver.Create(nullptr);
        saver.CreateDevices();
        ASSERT_EQ(saver.devices.size(), 1u);
        EXPECT_EQ(tried.size(), 1u);
        EXPECT_EQ(saver.devices[0].presentParameters.BackBufferWidth, 800u);
        saver.ReleaseDevices();
    }
    {
        // A device that works at once writes nothing.
        std::filesystem::remove(platform::registry::StorePath());
        // With the store just removed, neither the 800x600 record nor the antialiasing setting of
        // the first block is left.
        RecordingSaver saver;
        saver.Create(nullptr);
        saver.CreateDevices();
        ASSERT_EQ(saver.devices.size(), 1u);
        EXPECT_EQ(saver.devices[0].presentParameters.BackBufferWidth, 1024u);
        // StoredDword gives -1 for a value that is not there.
        EXPECT_EQ(StoredDword(u"Screen 1", u"Width"), -1);
        saver.ReleaseDevices();
    }
}

TEST_F(Devices, DisplaySettingsFromTheRegistry) {
    UseMonitors(3, 800, 600);
    SetCommandLine({"saver.scr", "/s"});
    // Monitor 1: another adapter's record keeps only its "Leave Black".
    StoreDword(u"Screen 1", u"Leave Black", 0);
    // If this record were honoured, the monitor would lose its hardware device and prefer 640x480;
    // the checks below expect neither.
    StoreDword(u"Screen 1", u"Disable Hardware", 1);
    StoreDword(u"Screen 1", u"Width", 640);
    StoreDword(u"Screen 1", u"Height", 480);
    StoreDword(u"Screen 1", u"Format", D3DFMT_X8R8G8B8);
    {
        HKEY key = nullptr;
        // Opens the key that the calls above have already made and keeps its values; only the
        // identity is added.
        RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(SettingsKeyPath) + u"Screen 1").c_str(),
                        0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // An arbitrary identity that must differ from the adapter's own, so that the record counts
        // as another adapter's.
        GUID other{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        RegSetValueExW(key, u"Adapter ID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&other),
                       sizeof other);
        RegCloseKey(key);
    }
    // Monitor 2: hardware disabled and no software device: left black whatever is stored.
    StoreDword(u"Screen 2", u"Leave Black", 0);
    StoreDword(u"Screen 2", u"Disable Hardware", 1);
    // Monitor 3: a stored mode outside any display's range means automatic.
    StoreDword(u"Screen 3", u"Width", 0xFFFFFFFFu);
    // The height alone would be plausible, but one value out of range is enough to drop the whole
    // mode.
    StoreDword(u"Screen 3", u"Height", 480);
    StoreDword(u"Screen 3", u"Format", 12345);

    RecordingSaver saver;
    saver.readScreenSettings = true;
    saver.Create(nullptr);
    ASSERT_EQ(saver.adapters.size(), 3u);
    EXPECT_FALSE(saver.adapters[0]->disableHardware);
    EXPECT_EQ(saver.adapters[0]->preferredWidth, 0u);
    // This record has no "Adapter ID" at all and still applies: only an identity that differs
    // makes a record foreign.
    EXPECT_TRUE(saver.adapters[1]->disableHardware);
    EXPECT_EQ(saver.adapters[2]->preferredWidth, 0u);
    // Width 0 together with D3DFMT_UNKNOWN is how an automatic mode is held.
    EXPECT_EQ(saver.adapters[2]->preferredFormat, D3DFMT_UNKNOWN);
    saver.CreateDevices();
    EXPECT_FALSE(saver.errorMode);
    // The black monitor gets no device, so an index into devices is not a monitor number:
    // devices[1] belongs to monitor 2.
    ASSERT_EQ(saver.devices.size(), 2u);
    EXPECT_EQ(saver.devices[0].monitorIndex, 0);
    EXPECT_EQ(saver.devices[1].monitorIndex, 2);
    // Set although 0 was stored, since no device can draw on this monitor.
    EXPECT_TRUE(saver.adapters[1]->leaveBlack);
    EXPECT_EQ(saver.devices[1].presentParameters.BackBufferWidth, 800u);
    saver.ReleaseDevices();

    // Written back, every monitor carries its adapter's identity.
    RecordingSaver writer;
    // This saver does not read the records, so writing replaces them with its own defaults: the
    // width of "Screen 3" goes from 0xFFFFFFFF to 0 and "Disable Hardware" of "Screen 1" from 1 to
    // 0.
    writer.Create(nullptr);
    writer.allScreensSame = 1;
    HKEY key = OpenSettingsKey();
    writer.WriteScreenSettings(key);
    RegCloseKey(key);
    EXPECT_EQ(StoredDword(u"", AllScreensSameValue), 1);
    EXPECT_EQ(StoredDword(u"Screen 3", u"Width"), 0);
    EXPECT_EQ(StoredDword(u"Screen 1", u"Disable Hardware"), 0);
}

TEST_F(Devices, WindowedDevicesForTestAndPreview) {
    UseMonitors(2, 800, 600);
    SetCommandLine({"saver.scr", "/t"});
    RecordingSaver saver;
    saver.Create(nullptr);
    saver.CreateDevices();
    ASSERT_FALSE(saver.errorMode);
    // A window needs a single device, however many monitors there are.
    ASSERT_EQ(saver.devices.size(), 1u);
    const D3DPRESENT_PARAMETERS& pp = saver.devices[0].presentParameters;
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 600u);  // filled in from the window's client area
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.hDeviceWindow, saver.mainWindow);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_TRUE(saver.windowed);
    saver.SelectMonitorDevice(0);
    // The size of the window's client area, not of the 800x600 desktop.
    EXPECT_EQ(saver.backBufferDesc.Width, 600u);
    EXPECT_EQ(saver.backBufferDesc.Height, 400u);
    saver.ReleaseDevices();

    // No device type that can draw in a window.
    SetCommandLine({"saver.scr", "/t"});
    RecordingSaver rejected;
    rejected.Create(nullptr);
    // Changed between Create, which lists the adapters, and CreateDevices, which chooses among
    // them. Both adapters have to lose windowed drawing so that no candidate remains.
    rejected.adapters[0]->devices[0].canDoWindowed = false;
    rejected.adapters[1]->devices[0].canDoWindowed = false;
    rejected.CreateDevices();
    EXPECT_TRUE(rejected.errorMode);
    EXPECT_EQ(rejected.errorCode, saver_error::CreateDeviceFailed);
    // The choice fails before any device exists, so no resource hook may have run.
    EXPECT_TRUE(rejected.Calls("CreateDeviceResources").empty());
}

TEST_F(Devices, ALostDeviceOnTheSecondMonitorEndsTheFrameBeforeAnyPresent) {
    UseMonitors(2, 800, 600);
    SetCommandLine({"saver.scr", "/s"});
    RecordingSaver saver;
    std::vector<std::vector<std::uint64_t>> presents;
    saver.onFrame = [&](RecordingSaver& s) {
        // Taken at the start of a frame, so presents[n] holds what frames 1 to n have presented,
        // whereas index n of the split calls is frame n itself. Equal counts in presents[2] and
        // presents[3] therefore mean that frame 3 presented nothing.
        presents.push_back(
            {PresentCount(s.devices[0].device.Get()), PresentCount(s.devices[1].device.Get())});
        // The loss lasts through frames 3 and 4, and the device can be reset only from frame 5 on.
        if (s.frame == 3) platform::d3d9::SimulateDeviceLost(s.devices[1].device.Get());
        if (s.frame == 5) platform::d3d9::SimulateDeviceNotReset(s.devices[1].device.Get());
        if (s.frame == 7) PostQuitMessage(0);
    };
    saver.Create(nullptr);
    ASSERT_EQ(saver.RunSaverLoop(), S_OK);
    auto frames = ByFrame(saver.calls);
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[2], (Calls{"RenderScene 0", "RenderScene 1"}));
    // Lost: the first monitor rendered, the second did not, and neither presented.
    EXPECT_EQ(frames[3], (Calls{"RenderScene 0"}));
    EXPECT_EQ(frames[4], (Calls{"RenderScene 0"}));
    EXPECT_EQ(presents[3], presents[2]);
    EXPECT_EQ(presents[4], presents[3]);
    // Ready to reset: released once, reset, restored once, then drawn and presented.
    EXPECT_EQ(frames[5], (Calls{"RenderScene 0", "ReleaseDeviceResources 1",
                                "RestoreDeviceResources 1", "RenderScene 1"}));
    EXPECT_EQ(frames[6], (Calls{"RenderScene 0", "RenderScene 1"}));
    // One more present on both monitors: the first had been held back as well while the second was
    // lost.
    EXPECT_EQ(presents[5], (std::vector<std::uint64_t>{presents[4][0] + 1, presents[4][1] + 1}));
    EXPECT_FALSE(saver.errorMode);
    // A posted quit message leaves the loop with the devices still held, unlike a key press, which
    // tears them down.
    saver.ReleaseDevices();
    // One for each device, from the final release alone: a reset releases and restores resources
    // but never destroys them.
    EXPECT_EQ(saver.Calls("DestroyDeviceResources").size(), 2u);
}

TEST_F(Devices, AFailedResetStopsRenderingAndShowsTheError) {
    UseMonitors(2, 800, 600);
    SetCommandLine({"saver.scr", "/s"});
    RecordingSaver saver;
    int restores = 0;
    // The first two restores belong to the creation of the two devices; the third, after the
    // reset, is the one that fails.
    saver.restoreResult = [&]() { return ++restores > 2 ? E_FAIL : S_OK; };
    std::vector<std::uint64_t> presentsAtLoss;
    saver.onFrame = [&](RecordingSaver& s) {
        if (s.frame == 2) {
            for (const MonitorDevice& d : s.devices)
                presentsAtLoss.push_back(PresentCount(d.device.Get()));
            platform::d3d9::SimulateDeviceNotReset(s.devices[0].device.Get());
            // The error box runs from now on; a key ends it once the box has shown its text
            // (on a loaded machine the timer may come before the box's first step).
            static RecordingSaver* running = nullptr;
            // A timer callback must be a lambda without captures, so it reaches the saver through
            // a static pointer. The saver outlives the loop that runs the timer.
            running = &s;
            SetTimer(s.mainWindow, 9, 100, [](HWND w, UINT, UINT_PTR id, DWORD) {
                // Returning without killing the timer lets it fire again 100 ms later, until the
                // text is there.
                if (running->errorText.empty()) return;
                KillTimer(w, id);
                platform::window::InjectKey(w, VK_SPACE, true);
            });
        }
    };
    saver.Create(nullptr);
    ASSERT_EQ(saver.RunSaverLoop(), S_OK);
    auto frames = ByFrame(saver.calls);
    // No frame starts after the failure, so the whole teardown falls into group 2. Device 0 is
    // destroyed without a second release, because its restore failed and left nothing to release;
    // device 1 still goes through both steps.
    ASSERT_EQ(frames.size(), 3u);
    // The failed restore ends the frame: nothing more is drawn on either monitor.
    EXPECT_EQ(frames[2], (Calls{"ReleaseDeviceResources 0", "RestoreDeviceResources 0",
                                "DestroyDeviceResources 0", "ReleaseDeviceResources 1",
                                "DestroyDeviceResources 1", "CleanupScene"}));
    EXPECT_TRUE(saver.errorMode);
    // The hook's E_FAIL has no text of its own, so the general one appears.
    EXPECT_EQ(saver.errorText, u"There was an unspecified problem with this screen saver.");
}

// Device loss every 100 frames for 10,000 frames: every loss releases what it restored, and
// the device holds as many objects at the end as after the first loss.
TEST_F(Devices, RepeatedLossLeavesNoObjectsBehind) {
    UseMonitors(1, 800, 600);
    SetCommandLine({"saver.scr", "/t"});
    StoreDword(u"", AntialiasingValue, 0);  // a plain back buffer keeps the run short
    RecordingSaver saver;
    // Keeps the list of calls from growing over 10,000 frames; the release and restore counters
    // run all the same.
    saver.record = false;
    std::size_t afterFirstLoss = 0, atEnd = 0;
    saver.onFrame = [&](RecordingSaver& s) {
        IDirect3DDevice9* d = s.devices[0].device.Get();
        if (s.frame == 10000) {
            atEnd = ObjectCount(d);
            PostQuitMessage(0);
            // Leaves before the loss check below, which frame 10000 would otherwise meet as a
            // hundredth loss.
            return;
        }
        if (s.frame % 100 == 0) platform::d3d9::SimulateDeviceLost(d);
        // One frame after each loss the device becomes ready to reset. Frame 1 also leaves a
        // remainder of 1, but no loss has come before it.
        if (s.frame % 100 == 1 && s.frame > 100) platform::d3d9::SimulateDeviceNotReset(d);
        // Frame 101 resets and restores the device, so its objects are complete again when frame
        // 102 begins.
        if (s.frame == 102) afterFirstLoss = ObjectCount(d);
    };
    saver.Create(nullptr);
    ASSERT_EQ(saver.RunSaverLoop(), S_OK);
    EXPECT_FALSE(saver.errorMode);
    // Losses fall on frames 100, 200 and so on to 9900, which makes 99. Restores are one higher
    // because of the first one at creation, and the final release has not run yet.
    EXPECT_EQ(saver.releases, 99);
    EXPECT_EQ(saver.restores, 100);
    // Without this, two counts of zero would satisfy the comparison below.
    EXPECT_GT(afterFirstLoss, 0u);
    EXPECT_EQ(atEnd, afterFirstLoss);
    // Puts both counts into the test report, where they can be read even when the test passes.
    RecordProperty("objects_after_first_loss", int(afterFirstLoss));
    RecordProperty("objects_at_end", int(atEnd));
}

}  // namespace
