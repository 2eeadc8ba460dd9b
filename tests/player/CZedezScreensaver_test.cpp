// The saver application with the program's own resources (the built-in scene among them) on
// simulated monitors: the splash, load and scene frames read back from the devices, the music
// started once for all monitors, a scene that cannot be loaded, and the settings dialogs
// driven as a user would.
#include "player/CZedezScreensaver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/win32/dialog.h"
#include "player/FilterGraph.h"
#include "player/SettingsDialogs.h"
#include "player/VX_AudioFile.h"
#include "player/VX_Sound_Ctrl.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/player/saver_fixture.h"

namespace {

using saver_test::SetCommandLine;
using saver_test::UseMonitors;

// D3DCOLOR packs alpha, red, green and blue from the top byte down, so 0xFF204080 gives 32, 64 and
// 128. The three helpers return signed int, which keeps sums such as Red(sky) + 40 in plain
// integer arithmetic.
int Red(D3DCOLOR c) { return int((c >> 16) & 0xFF); }
int Green(D3DCOLOR c) { return int((c >> 8) & 0xFF); }
int Blue(D3DCOLOR c) { return int(c & 0xFF); }

// The application, keeping a copy of every device's back buffer after each RenderScene.
class TestApp : public CZedezScreensaver {
public:
    // The copy is taken after the base class has drawn and whatever it returned, so a pass that
    // draws nothing still adds a frame. The tests count on this to match frame numbers with
    // RenderFrame calls. Without a current device there is nothing to read and no frame is added.
    HRESULT RenderScene() override {
        HRESULT hr = CZedezScreensaver::RenderScene();
        if (device) frames.push_back(d3d9_test::ReadBackBuffer(device));
        return hr;
    }
    // Frames in call order across all devices, each a row-by-row array in which pixel (x, y) is at
    // y * width + x.
    std::vector<std::vector<D3DCOLOR>> frames;
};

// The settings store, the playlist, the dialog hook, the resource pack and the display list
// outlive a single test, so the fixture resets them around each one.
class Application : public ::testing::Test {
protected:
    void SetUp() override {
        // The store file goes first and the caches after it, so that the next read finds neither
        // stored nor remembered values.
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        // The tests expect the playlist cursor to be exactly 1 after a start, which holds only
        // from an empty playlist.
        MusicPlaylist::Get().Clear();
        saver_test::PumpMessages();
    }
    void TearDown() override {
        // The hook's function captures locals of the test body by reference, so it must not stay
        // set once that body has returned.
        platform::dialog::SetShownHookForTesting(nullptr);
        // Drops a pack set by a test, so that the next one finds the program's own resources, the
        // built-in scene among them.
        platform::resources::SetProgramPackForTesting(nullptr, 0);
        saver_test::PumpMessages();
        platform::display::ConfigureHeadless({});
        MusicPlaylist::Get().Clear();
    }

    // The result is wider than a DWORD so that -1 can mean "no such value" without clashing with a
    // stored number. An empty sub addresses the settings key itself.
    static long long Stored(const std::u16string& sub, LPCWSTR name) {
        return saver_test::SettingsDword(sub, name);
    }
    static void Store(const std::u16string& sub, LPCWSTR name, DWORD value) {
        saver_test::SetSettingsDword(sub, name, value);
    }
};

TEST_F(Application, TestModeShowsTheSplashThenLoadsThenDrawsTheBuiltInScene) {
    UseMonitors(1, 1024, 768);
    SetCommandLine({"lumen-reel", "/t"});
    TestApp app;
    EXPECT_EQ(app.windowTitle, u"Lumen Reel");
    ASSERT_EQ(app.Create(nullptr), S_OK);
    ASSERT_FALSE(app.errorMode) << std::hex << app.errorCode;
    // Run is not used here: the test creates the devices and steps the frames itself, so it can
    // look at the state between them.
    app.CreateDevices();
    ASSERT_EQ(app.devices.size(), 1u);
    for (int i = 0; i < 3; ++i) app.RenderFrame();
    ASSERT_EQ(app.frames.size(), 3u);
    const UINT w = app.backBufferDesc.Width, h = app.backBufferDesc.Height;
    // The size comes from the 600 by 400 client area of the test window, not from the 1024 by 768
    // monitor.
    ASSERT_EQ(w, 600u);
    ASSERT_EQ(h, 400u);
    auto at = [&](const std::vector<D3DCOLOR>& f, UINT x, UINT y) { return f[y * w + x]; };

    // Frame 1: the splash, a centred square of side 2h/3 on black; its hub is near white.
    const auto& splash = app.frames[0];
    // The mask drops the alpha byte, which says nothing about the visible colour.
    EXPECT_EQ(at(splash, 5, 5) & 0xFFFFFF, 0u);
    // With w = 600 and h = 400 the square reaches h / 3 = 133 pixels to each side of x = 300, so
    // its left edge is at 167. This probe is at x = 163, outside it; the one at + 6 below is at x
    // = 173, inside it.
    EXPECT_EQ(at(splash, w / 2 - h / 3 - 4, h / 2) & 0xFFFFFF, 0u);  // just left of the square
    D3DCOLOR hub = at(splash, w / 2 + 10, h / 2);
    EXPECT_GT(Red(hub), 200);
    EXPECT_GT(Blue(hub), 220);
    EXPECT_GT(Blue(at(splash, w / 2 - h / 3 + 6, h / 2)),
              Red(at(splash, w / 2 - h / 3 + 6, h / 2)));
    // Frame 2 loads the scene and draws nothing: the splash stays.
    EXPECT_EQ(app.frames[1], splash);
    ASSERT_TRUE(app.scenes[0].document);
    EXPECT_TRUE(app.scenes[0].sceneLoaded);
    // Frame 3: the scene fills the window (picture position Fill): sky above, hills below.
    const auto& scene = app.frames[2];
    D3DCOLOR sky = at(scene, w / 2, 8), ground = at(scene, w / 2, h - 8);
    // The colour checks compare channels with a margin instead of exact values, so small
    // differences in filtering or rounding do not matter.
    EXPECT_GT(Blue(sky), Red(sky) + 40);
    EXPECT_GT(Green(ground), Red(ground) + 20);
    EXPECT_GT(Green(ground), Blue(ground));
    // The music started with the first track.
    EXPECT_TRUE(MusicPlaylist::Get().Adopted());
    // The cursor moves on when a track is started, so 1 stands for one start.
    EXPECT_EQ(MusicPlaylist::Get().Cursor(), 1u);
    EXPECT_TRUE(MusicGraph().Exists());
    app.ShutdownSaver();
    EXPECT_FALSE(MusicGraph().Exists());
}

TEST_F(Application, EveryMonitorPlaysItsOwnCopyAndTheMusicStartsOnce) {
    UseMonitors(2, 800, 600);
    SetCommandLine({"lumen-reel", "/s"});
    TestApp app;
    ASSERT_EQ(app.Create(nullptr), S_OK);
    app.CreateDevices();
    ASSERT_EQ(app.devices.size(), 2u);
    for (int i = 0; i < 3; ++i) app.RenderFrame();
    ASSERT_TRUE(app.scenes[0].document && app.scenes[1].document);
    // Separate resource managers show that the monitors do not share one loaded scene.
    EXPECT_NE(app.scenes[0].resourceManager, app.scenes[1].resourceManager);
    EXPECT_EQ(MusicPlaylist::Get().Cursor(), 1u);  // the second load did not restart it
    // Three rounds over two devices give six frames. Indexes 4 and 5 belong to the third round,
    // the first one that shows the scene.
    ASSERT_EQ(app.frames.size(), 6u);
    for (std::size_t d = 4; d < 6; ++d) {
        // Row 8, column 400: the middle of the top edge on an 800 pixel wide monitor.
        D3DCOLOR sky = app.frames[d][8 * 800 + 400];
        EXPECT_GT(Blue(sky), Red(sky) + 40) << d;
    }
    // A reset of the first device keeps its scene: released, then restored on the next frame,
    // with the master volume (and a mute stored meanwhile) set again on a playing buffer.
    app.SelectMonitorDevice(0);
    // This acts on the device selected just before. It also stops the primary sound buffer, which
    // the status check below relies on.
    app.ReleaseDeviceResources();
    EXPECT_FALSE(app.scenes[0].sceneLoaded);
    IDirectSoundBuffer* primary = GetPrimarySoundBuffer();
    ASSERT_TRUE(primary);
    DWORD status = 0;
    primary->GetStatus(&status);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);
    // Stored while the resources are released, so the value can reach playback only if the restore
    // reads the settings again.
    Store(u"", MuteSoundValue, 1);
    app.RestoreDeviceResources();
    // The scene is checked after a frame because restoring the device resources does not by itself
    // finish the reload.
    app.RenderFrame();
    EXPECT_TRUE(app.scenes[0].sceneLoaded);
    primary->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    EXPECT_EQ(PlaybackSoundValues().mute, 1u);
    EXPECT_EQ(MusicPlaylist::Get().Cursor(), 1u);
}

TEST_F(Application, ASceneThatCannotBeLoadedShowsItsErrorText) {
    using platform::resources::PackItem;
    using platform::resources::ResourceKey;
    const std::u16string text = u"Could not load required media.";
    // This pack has just two entries: a scene of six bytes that fails to load, and the message to
    // show for it. Type 6 is RT_STRING. The text is stored as its 30 UTF-16 units, 60 bytes,
    // without a terminator.
    std::vector<PackItem> items = {
        {ResourceKey::Name(u"DDS"), ResourceKey::Number(107), {0xFF, 0xFE, 0xFF, 0x40, 'L', 0}},
        {ResourceKey::Number(6), ResourceKey::Number(2108),
         std::vector<BYTE>(reinterpret_cast<const BYTE*>(text.data()),
                           reinterpret_cast<const BYTE*>(text.data()) + text.size() * 2)}};
    std::vector<BYTE> pack = platform::resources::WritePack(items);
    // The pack is handed over as a pointer and a size; the vector is declared before app and so
    // outlives it.
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
    UseMonitors(1);
    SetCommandLine({"lumen-reel", "/t"});
    TestApp app;
    ASSERT_EQ(app.Create(nullptr), S_OK);
    app.CreateDevices();
    // The first frame shows the splash and the second loads the scene, so the error must be there
    // after two. The loop stops as soon as it is set.
    for (int i = 0; i < 2 && !app.errorMode; ++i) app.RenderFrame();
    ASSERT_TRUE(app.errorMode);
    EXPECT_EQ(app.errorCode, saver_error::MediaNotFound);
    // The error text is checked after this call, since drawing the error box is the step that
    // needs it.
    app.AnimateErrorBox();
    EXPECT_EQ(app.errorText, text);
    EXPECT_TRUE(app.devices.empty());
}

// ---- dialogs ------------------------------------------------------------------------------

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
// Both tests that open a second dialog use this to tell the dialogs apart, by a control that just
// one of them has.
bool Is(HWND dialog, int id) { return GetDlgItem(dialog, id) != nullptr; }
// Returns a snapshot: a later click or choice does not change it, so read the state again after
// acting on the control.
platform::dialog::ControlState State(HWND control) {
    platform::dialog::ControlState s;
    platform::dialog::ReadControlState(control, &s);
    return s;
}

// Runs settings mode with `drive` acting on each dialog as it is shown.
void RunSettings(std::function<void(HWND)> drive) {
    SetCommandLine({"lumen-reel", "/c"});
    CZedezScreensaver app;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(app.Create(nullptr), S_OK);
    // Run returns when the settings dialog closes, so drive must end by clicking OK or Cancel. It
    // is called for nested dialogs too and has to recognise which one it was given.
    platform::dialog::SetShownHookForTesting(drive);
    app.Run();
    platform::dialog::SetShownHookForTesting(nullptr);
}

TEST_F(Application, SettingsDialogKeepsPicturePositionAndAntialiasingApart) {
    UseMonitors(1);
    struct Case {
        long long picPos, antialiasing;  // stored before; -1: no value
        int shownPosition, shownAntialiasing;
        int choosePosition, chooseAntialiasing;  // -1: left as shown
        int positionAfter, antialiasingAfter;
    };
    // The fourth case stores 0 and 2 and then chooses 2 and 0, so a mix-up of the two values would
    // show both on reading and on writing.
    const Case cases[] = {
        {-1, -1, 2, 2, 1, 1, 1, 1},   // nothing stored: the saver's own 4xAA is shown
        {-1, -1, 2, 2, 2, 1, 2, 1},   // Fill and 2xAA: both kept
        {1, -1, 1, 1, -1, -1, 1, 1},  // an older file: its one value shown in both lists
        {0, 2, 0, 2, 2, 0, 2, 0},
        {7, 9, 2, 2, -1, -1, 2, 2},   // out of range: what the saver uses instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picPos << " " << c.antialiasing << " "
                                        << c.choosePosition << " " << c.chooseAntialiasing);
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        if (c.picPos >= 0) Store(u"", PicPosValue, DWORD(c.picPos));
        if (c.antialiasing >= 0) Store(u"", AntialiasingValue, DWORD(c.antialiasing));
        // -9 matches no expected selection, so the checks fail if the hook never runs.
        int shownPosition = -9, shownAntialiasing = -9;
        WString title, information;
        RunSettings([&](HWND d) {
            shownPosition = State(Item(d, 1023)).selection;
            shownAntialiasing = State(Item(d, 1024)).selection;
            WCHAR text[300];
            GetWindowTextW(d, text, 300);
            title = text;
            GetDlgItemTextW(d, 1028, text, 300);
            information = text;
            // The order matters: the index in this list is the number stored, 0 for Stretch, 1 for
            // Fit and 2 for Fill.
            EXPECT_EQ(State(Item(d, 1023)).items,
                      (std::vector<WString>{u"Stretch", u"Fit", u"Fill"}));
            if (c.choosePosition >= 0)
                platform::dialog::ChooseItem(Item(d, 1023), c.choosePosition);
            if (c.chooseAntialiasing >= 0)
                platform::dialog::ChooseItem(Item(d, 1024), c.chooseAntialiasing);
            // OK writes both lists, even those left as shown. In the third case the antialiasing
            // had no value before and is stored as 1 afterwards.
            platform::dialog::Click(Item(d, IDOK));
        });
        EXPECT_EQ(shownPosition, c.shownPosition);
        EXPECT_EQ(shownAntialiasing, c.shownAntialiasing);
        EXPECT_EQ(title, u"Lumen Reel");
        EXPECT_FALSE(information.empty());
        EXPECT_EQ(Stored(u"", PicPosValue), c.positionAfter);
        EXPECT_EQ(Stored(u"", AntialiasingValue), c.antialiasingAfter);
        // The next start reads each from its own value.
        ResetSettingsCachesForTesting();
        EXPECT_EQ(ReadPicturePosition(), c.positionAfter);
        EXPECT_EQ(ReadAntialiasing(), c.antialiasingAfter);
    }
}

TEST_F(Application, SoundDialogWritesOnlyWhatItShows) {
    UseMonitors(1);
    Store(u"", SoundVolumeValue, 30);
    Store(u"", SoundBalanceValue, 77);
    Store(u"", MuteSoundValue, 0);
    platform::dialog::ControlState trackbar;
    RunSettings([&](HWND d) {
        // The hook runs first for the settings dialog, whose button 1007 opens the sound dialog,
        // and then again for that one.
        if (Is(d, 1021)) {  // the sound dialog
            trackbar = State(Item(d, 1021));
            platform::dialog::MoveTrackbar(Item(d, 1021), 20);
            platform::dialog::Click(Item(d, 1022));
            platform::dialog::Click(Item(d, IDOK));
            return;
        }
        platform::dialog::Click(Item(d, 1007));
        // Cancelling the settings dialog does not undo the sound changes: the sound dialog's own
        // OK has already stored them.
        platform::dialog::Click(Item(d, IDCANCEL));
    });
    // The trackbar runs opposite to the volume: position = 100 - volume, so the stored 30 is shown
    // at 70.
    EXPECT_EQ(trackbar.position, 70);  // the top is loudest
    EXPECT_EQ(trackbar.tickFrequency, 10);
    EXPECT_EQ(trackbar.rangeMin, 0);
    EXPECT_EQ(trackbar.rangeMax, 100);
    // Moved to position 20, which is volume 100 - 20 = 80.
    EXPECT_EQ(Stored(u"", SoundVolumeValue), 80);
    EXPECT_EQ(Stored(u"", MuteSoundValue), 1);
    // The dialog must leave the balance alone; 77 would be lost if it wrote a default along with
    // the volume and mute.
    EXPECT_EQ(Stored(u"", SoundBalanceValue), 77);
}

TEST_F(Application, DisplaySettingsAreWrittenOnlyByOkAndUndoneByCancel) {
    UseMonitors(1);
    // A mode stored for an adapter that is not this one.
    const GUID other = {0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Storing a value first also creates the "Screen 1" key, which RegOpenKeyExW below opens but
    // would not create.
    Store(u"Screen 1", u"Width", 1024);
    Store(u"Screen 1", u"Leave Black", 0);
    {
        std::u16string path = std::u16string(SettingsKeyPath) + u"Screen 1";
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key), 0);
        // The adapter id is a binary value of 16 bytes, which Store cannot write since it takes a
        // DWORD.
        RegSetValueExW(key, u"Adapter ID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&other),
                       sizeof other);
        RegCloseKey(key);
    }
    std::string chosenMode;
    auto change = [&](int settingsButton) {
        // settingsButton is captured by value because it is a parameter of change and gone when
        // the hook runs; chosenMode is captured by reference to carry the text out to the test.
        return [settingsButton, &chosenMode](HWND d) {
            if (Is(d, 2011)) {              // the display dialog
                EXPECT_FALSE(Is(d, 2000));  // one adapter: dialog 200
                WCHAR text[200];
                GetDlgItemTextW(d, 2003, text, 200);
                EXPECT_EQ(WString(text),
                          u"The screen saver can use hardware 3D rendering on this monitor.");
                platform::dialog::ControlState modes = State(Item(d, 2011));
                // Entry 0 is "Automatic", so at least one real mode must follow for items[1] to
                // exist.
                ASSERT_GT(modes.items.size(), 1u);
                EXPECT_EQ(modes.items.front(), u"Automatic");
                EXPECT_EQ(modes.selection, 0);  // the stored mode belongs to another adapter
                chosenMode = platform::Utf16ToUtf8(modes.items[1]);
                EXPECT_TRUE(platform::dialog::Click(Item(d, 2005)));
                EXPECT_TRUE(platform::dialog::ChooseItem(Item(d, 2011), 1));
                // The display dialog is confirmed in both runs. What differs is the button of the
                // settings dialog, and that one decides whether the changes reach the store.
                platform::dialog::Click(Item(d, IDOK));
                return;
            }
            platform::dialog::Click(Item(d, 1006));
            platform::dialog::Click(Item(d, settingsButton));
        };
    };
    // Cancel comes first, so the second run starts from the same stored values and again expects
    // "Automatic" to be selected.
    RunSettings(change(IDCANCEL));
    EXPECT_EQ(Stored(u"Screen 1", u"Width"), 1024);
    EXPECT_EQ(Stored(u"Screen 1", u"Disable Hardware"), -1);
    RunSettings(change(IDOK));
    EXPECT_EQ(Stored(u"Screen 1", u"Disable Hardware"), 1);
    EXPECT_EQ(Stored(u"Screen 1", u"Leave Black"), 0);
    // "<width> by <height>, <bits> bit color"
    EXPECT_EQ(std::to_string(Stored(u"Screen 1", u"Width")) + " by " +
                  std::to_string(Stored(u"Screen 1", u"Height")),
              chosenMode.substr(0, chosenMode.find(',')));
}

TEST_F(Application, WebsiteButtonOpensTheFixedAddressAsOneArgument) {
    UseMonitors(1);
    // A URL opener of our own in front of PATH records its arguments.
    std::filesystem::path bin = std::filesystem::absolute("fake-bin");
    std::filesystem::create_directories(bin);
    std::filesystem::path record = bin / "arguments";
    // The script appends, so a record from an earlier run would otherwise supply the first line.
    std::filesystem::remove(record);
    {
        std::ofstream script(bin / "xdg-open");
        // Each argument goes on its own line; an address split into several arguments would leave
        // just a part of it on the first.
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << record.string()
               << "'; done\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    std::string path = bin.string() + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    RunSettings([](HWND d) {
        platform::dialog::Click(Item(d, 1017));
        platform::dialog::Click(Item(d, IDCANCEL));
    });
    std::string line;
    // The opener writes its record outside the test's control, so the file is polled for up to 100
    // * 20 ms = 2 seconds. Until it exists, getline leaves the line empty and the loop goes on.
    for (int i = 0; i < 100 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(record);
        std::getline(in, line);
    }
    EXPECT_EQ(line, "https://www.lumenreel.example/");
}

TEST(FormatNumbers, ReplacesEachPatternInOrder) {
    EXPECT_EQ(FormatNumbers(u"%d by %d, %d bit color", {800, 600, 32}),
              u"800 by 600, 32 bit color");
    EXPECT_EQ(FormatNumbers(u"Monitor %d", {2}), u"Monitor 2");
    // With one number for two patterns, the second %d stays as it is. So does %s, while %% becomes
    // a single percent sign.
    EXPECT_EQ(FormatNumbers(u"%s %d %d%%", {1}), u"%s 1 %d%");
}

}  // namespace
