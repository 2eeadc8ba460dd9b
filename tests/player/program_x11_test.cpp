// The program on an X server (run under xvfb-run): the test window's splash and scene, with
// the music reaching SDL's disk audio driver; the full-screen saver covering the screen and
// ending on a key and on mouse moves; the preview inside a window of ours, ending with it; the
// settings dialog on screen, driven by pointer clicks, and its values read by the next start;
// a copy of the program given another scene by `vxpack put`, and one given a broken scene,
// which shows the error text; input and end signals while a large scene loads.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/dialog.h"
#include "platform/win32/registry.h"
#include "player/CZedezScreensaver.h"
#include "player/SaverSettings.h"
#include "player/VX_AudioFile.h"
#include "tests/player/saver_fixture.h"
#include "tools/ArchiveWriter.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"
#include "tests/support/SolidPng.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include "tests/support/x_screen_fixture.h"

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using test_support::Picture;
using test_support::ProgramWithScene;
using Program = test_support::RunningProgram;

// The built-in scene's sky and ground.
bool Sky(const Picture& s, int x, int y) {
    return s.B(x, y) > s.R(x, y) + 40 && s.B(x, y) > 120;
}
bool Ground(const Picture& s, int x, int y) {
    return s.G(x, y) > s.R(x, y) + 20 && s.G(x, y) > s.B(x, y);
}

class ProgramOnX : public test_support::XScreenTest {
protected:
    void SetUp() override {
        XScreenTest::SetUp();
        if (HasFatalFailure()) return;
        fs::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        MusicPlaylist::Get().Clear();
    }
    void TearDown() override {
        platform::dialog::SetShownHookForTesting(nullptr);
        MusicPlaylist::Get().Clear();
        XScreenTest::TearDown();
    }

    // Screenshots until `ready` holds for one (at most 15 s); the last one taken.
    Picture WaitFor(const std::string& png, const std::function<bool(const Picture&)>& ready) {
        Picture s;
        for (int i = 0; i < 150; ++i) {
            s = test_support::Screenshot(png);
            if (!s.Empty() && ready(s)) break;
            std::this_thread::sleep_for(100ms);
        }
        return s;
    }
};

// ---- the test window, in this process -------------------------------------------------

class ShotApp : public CZedezScreensaver {};

RECT ClientOnScreen(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

TEST_F(ProgramOnX, TestWindowShowsTheSplashThenTheSceneWithItsMusic) {
    saver_test::SetCommandLine({"lumen-reel", "/t"});
    {
        ShotApp app;
        ASSERT_EQ(app.Create(nullptr), S_OK);
        ASSERT_FALSE(app.errorMode);
        app.CreateDevices();
        ASSERT_EQ(app.devices.size(), 1u);
        RECT r = ClientOnScreen(app.mainWindow);
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        int side = 2 * (r.bottom - r.top) / 3;
        app.RenderFrame();
        Picture splash = WaitFor("program-splash.png", [&](const Picture& s) {
            return !s.Black(cx + 10, cy);  // the reel's hub
        });
        ASSERT_FALSE(splash.Empty());
        EXPECT_TRUE(splash.Black(r.left + 4, r.top + 4));
        EXPECT_TRUE(splash.Black(cx - side / 2 - 4, cy));
        EXPECT_GT(splash.R(cx + 10, cy), 200);
        EXPECT_GT(splash.B(cx - side / 2 + 6, cy), splash.R(cx - side / 2 + 6, cy));
        // Load, then the scene; music frames run for a second and a half.
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < 1500ms) app.RenderFrame();
        Picture scene =
            WaitFor("program-scene.png", [&](const Picture& s) { return Sky(s, cx, r.top + 8); });
        EXPECT_TRUE(Sky(scene, cx, r.top + 8));
        EXPECT_TRUE(Ground(scene, cx, r.bottom - 8));
        EXPECT_TRUE(scene.Black(r.right + 20, cy));  // outside the window
        app.ShutdownSaver();
    }
    // The music reached the audio device: the disk driver's file holds sound.
    std::ifstream in(getenv("SDL_DISKAUDIOFILE"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::int16_t v = std::int16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8));
        if (v > 2000 || v < -2000) ++loud;
    }
    EXPECT_GT(loud, 10000u) << bytes.size() << " bytes";
}

// ---- the settings dialog, in this process ---------------------------------------------

TEST_F(ProgramOnX, SettingsDialogOnScreenStoresWhatIsClickedForTheNextStart) {
    saver_test::SetCommandLine({"lumen-reel", "/c"});
    // Per dialog id (1021 marks 2214, else 106): the controls' screen rectangles, the window.
    std::map<int, std::map<int, RECT>> rects;
    std::map<int, HWND> dialogs;
    std::mutex seen;
    std::promise<void> settingsShown, soundShown;
    std::atomic<int> shown{0};
    platform::dialog::SetShownHookForTesting([&](HWND dialog) {
        std::map<int, RECT> controls;
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT rc;
            GetWindowRect(c, &rc);
            controls[GetDlgCtrlID(c)] = rc;
        }
        controls[0] = ClientOnScreen(dialog);
        std::lock_guard lock(seen);
        const int id = controls.count(1021) ? 2214 : 106;
        rects[id] = controls;
        dialogs[id] = dialog;
        ++shown;
        (id == 2214 ? soundShown : settingsShown).set_value();
    });
    auto rect = [&](int dialog, int control) {
        std::lock_guard lock(seen);
        return rects[dialog][control];
    };
    Picture settings, sound;
    std::thread user([&] {
        // A loaded machine (the sanitizer builds run many tests at once) can take long to show
        // a dialog or to act on a click: wait generously, and click again what did not open.
        // Whatever goes wrong, the dialogs are cancelled, so the test fails rather than hangs.
        auto cancelOpenDialogs = [&] {
            std::lock_guard lock(seen);
            for (int id : {2214, 106}) {
                if (dialogs.count(id))
                    PostMessageW(dialogs[id], WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        };
        std::future<void> settingsFuture = settingsShown.get_future();
        std::future<void> soundFuture = soundShown.get_future();
        if (settingsFuture.wait_for(120s) != std::future_status::ready) return;
        RECT client = rect(106, 0);
        settings = WaitFor("program-settings.png", [&](const Picture& s) {
            return s.R(client.left + 3, client.top + 3) > 180;  // the dialog's light background
        });
        for (int i = 0; i < 30 && soundFuture.wait_for(0s) != std::future_status::ready; ++i) {
            ClickAt(rect(106, 1007));  // "Sound Settings..."
            soundFuture.wait_for(4s);
        }
        if (soundFuture.wait_for(0s) != std::future_status::ready) {
            cancelOpenDialogs();
            return;
        }
        // The sound dialog paints itself once shown, without being moved (it opens from a
        // click in the settings dialog, inside that dialog's own message loop).
        RECT soundClient = rect(2214, 0), soundOk = rect(2214, IDOK);
        auto drawn = [&](const Picture& s) {
            int text = 0;
            for (int y = soundOk.top; y < soundOk.bottom; ++y)
                for (int x = soundOk.left; x < soundOk.right; ++x) text += s.R(x, y) < 110;
            return s.R(soundClient.left + 3, soundClient.top + 3) > 180 && text > 5;
        };
        auto deadline = std::chrono::steady_clock::now() + 5s;
        do {
            sound = test_support::Screenshot("program-sound.png");
        } while (!sound.Empty() && !drawn(sound) &&
                 std::chrono::steady_clock::now() < deadline);
        ClickAt(rect(2214, 1022));  // Mute
        std::this_thread::sleep_for(1s);
        ClickAt(rect(2214, IDOK));
        std::this_thread::sleep_for(2s);
        ClickAt(rect(106, IDOK));
    });
    // Should a click have gone astray, the dialogs are cancelled after a long wait.
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 2400 && !ended; ++i) std::this_thread::sleep_for(100ms);
        if (ended) return;
        std::lock_guard lock(seen);
        for (int id : {2214, 106}) {
            if (dialogs.count(id))
                PostMessageW(dialogs[id], WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    {
        CZedezScreensaver app;
        ASSERT_EQ(app.Create(nullptr), S_OK);
        app.Run();
    }
    ended = true;
    user.join();
    watchdog.join();
    platform::dialog::SetShownHookForTesting(nullptr);
    ASSERT_FALSE(settings.Empty());
    RECT client = rects[106][0];
    // The dialog's texts are drawn: dark pixels on the OK button and in the information box.
    auto dark = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += settings.R(x, y) < 110 ? 1 : 0;
        return n;
    };
    EXPECT_GT(dark(rects[106][IDOK]), 5);
    EXPECT_GT(dark(rects[106][1028]), 20);
    EXPECT_GT(settings.R(client.left + 3, client.top + 3), 180);
    EXPECT_EQ(shown.load(), 2);

    // The sound dialog drawn: its light background, the slider's trough and the OK button's text.
    ASSERT_FALSE(sound.Empty());
    RECT soundClient = rects[2214][0];
    EXPECT_GT(sound.R(soundClient.left + 3, soundClient.top + 3), 180);
    auto darkIn = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += sound.R(x, y) < 110 ? 1 : 0;
        return n;
    };
    auto lightIn = [&](const RECT& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += sound.R(x, y) > 180 ? 1 : 0;
        return n;
    };
    for (int control : {1021, IDOK, IDCANCEL}) {
        const RECT& r = rects[2214][control];
        const int area = (r.right - r.left) * (r.bottom - r.top);
        EXPECT_GT(lightIn(r), area / 4) << "control " << control;
    }
    EXPECT_GT(darkIn(rects[2214][IDOK]), 5);

    // The next start reads the stored values as the scene load does for its master volume.
    ResetSettingsCachesForTesting();
    ApplyMasterVolume();
    EXPECT_EQ(PlaybackSoundValues().mute, 1u);
    EXPECT_EQ(PlaybackSoundValues().volume, 100u);
}

// ---- the program itself -----------------------------------------------------------------

TEST_F(ProgramOnX, FullScreenCoversTheScreenAndEndsOnAKeyAndOnMouseMoves) {
    for (int ending = 0; ending < 2; ++ending) {
        SCOPED_TRACE(ending == 0 ? "key" : "mouse");
        MoveTo(width / 2, height / 2);
        Program saver({VX_PROGRAM, "/s"});
        ASSERT_GT(saver.Pid(), 0);
        Picture s = WaitFor("program-fullscreen.png", [&](const Picture& s) {
            return Sky(s, width / 2, 8) && Ground(s, width / 2, height - 8);
        });
        // Picture position Fill: the picture reaches every edge of the screen.
        for (auto [x, y] :
             {std::pair{4, 4}, {width - 4, 4}, {4, height - 4}, {width - 4, height - 4}})
            EXPECT_FALSE(s.Black(x, y)) << x << "," << y;
        std::this_thread::sleep_for(300ms);
        if (ending == 0) {
            PressKey(XK_space);
        } else {
            // A few moves do not end it (the window may also have seen the pointer arrive);
            // moving on past six moves does.
            for (int i = 1; i <= 4; ++i) {
                MoveTo(width / 2 + 40 * i, height / 2);
                std::this_thread::sleep_for(150ms);
            }
            EXPECT_FALSE(saver.WaitForExit(500ms));
            for (int i = 1; i <= 3; ++i) {
                MoveTo(width / 2 - 40 * i, height / 2);
                std::this_thread::sleep_for(150ms);
            }
        }
        EXPECT_TRUE(saver.WaitForExit(10s));
    }
}

// Screensaver front ends end their programs with SIGTERM, terminals with SIGINT, sessions with
// SIGHUP: the saver ends as input ends it, exit status 0, its copies of the scene's sounds
// (the music track's, in a folder of its own in the temporary folder) removed.
TEST_F(ProgramOnX, EndSignalsEndTheSaverAsInputDoesAndLeaveNoSoundCopies) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::path temp = fs::absolute("signal-temp");
        fs::remove_all(temp);
        fs::create_directories(temp);
        setenv("TMPDIR", temp.c_str(), 1);
        Program saver({VX_PROGRAM, "/t"});
        unsetenv("TMPDIR");
        ASSERT_GT(saver.Pid(), 0);
        auto soundFolders = [&] {
            int n = 0;
            for (const auto& e : fs::recursive_directory_iterator(temp))
                n += e.path().filename().string().rfind("sounds-", 0) == 0;
            return n;
        };
        for (int i = 0; i < 200 && soundFolders() == 0; ++i) std::this_thread::sleep_for(100ms);
        ASSERT_EQ(soundFolders(), 1) << "the music track's copy was never made";
        kill(saver.Pid(), signal);
        ASSERT_TRUE(saver.WaitForExit(10s));
        const int status = saver.ExitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(soundFolders(), 0);
    }
}

// Without a sound device (ALSA given a configuration with no device in it), the saver plays
// silently and says so in one line of its own, without ALSA's reports of each device it tried.
TEST_F(ProgramOnX, WithoutASoundDeviceOneLineSaysSoAndALSAKeepsQuiet) {
    std::ofstream("no-devices.conf").close();
    fs::path log = fs::absolute("no-sound.log");
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CONFIG_PATH", fs::absolute("no-devices.conf").c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    std::string program = VX_PROGRAM, mode = "/t";
    char* argv[] = {program.data(), mode.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("ALSA_CONFIG_PATH");
    Program saver(pid);
    // The test window's client area is 600 x 400 at (50, 50): the sky shows at its top.
    Picture shown = WaitFor("program-no-sound.png", [](const Picture& s) { return Sky(s, 350, 58); });
    EXPECT_TRUE(Sky(shown, 350, 58));
    kill(saver.Pid(), SIGTERM);
    ASSERT_TRUE(saver.WaitForExit(10s));
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text, "No sound device could be opened: playing silently.\n");
}

// The program started with its standard error in a file; when `noDisplay`, without DISPLAY and
// without the tests' choice of SDL's video driver, as a user's shell outside X starts it.
pid_t SpawnLogged(const std::vector<std::string>& args, const fs::path& log, bool noDisplay) {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (!noDisplay || (std::strncmp(*e, "DISPLAY=", 8) != 0 &&
                           std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0))
            env.push_back(*e);
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Without an X display, every mode says so in a line and ends at once with a failure status.
TEST_F(ProgramOnX, WithoutADisplayEveryModeSaysSoAndEnds) {
    for (const char* mode : {"/t", "/s", "/c", "/p", "--help", ""}) {
        SCOPED_TRACE(mode);
        const fs::path log = fs::absolute("no-display.log");
        std::vector<std::string> args = {VX_PROGRAM};
        if (*mode) args.push_back(mode);
        if (std::string(mode) == "/p") args.push_back("0x200006");
        Program saver(SpawnLogged(args, log, true));
        ASSERT_GT(saver.Pid(), 0);
        ASSERT_TRUE(saver.WaitForExit(20s)) << "still running without a display";
        EXPECT_TRUE(WIFEXITED(saver.ExitStatus()) && WEXITSTATUS(saver.ExitStatus()) != 0)
            << saver.ExitStatus();
        EXPECT_NE(ReadText(log).find("No display could be opened (DISPLAY is not set).\n"),
                  std::string::npos)
            << ReadText(log);
    }
}

// A preview given a window id as X11 tools write it (hexadecimal) draws inside that window; an
// id that names no window is named in a line on standard error.
TEST_F(ProgramOnX, PreviewDrawsInsideAnotherWindowAndEndsWithIt) {
    int x = 100, y = 100, w = 320, h = 240;
    Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, w, h, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    {
        const fs::path log = fs::absolute("no-preview-window.log");
        Program lost(SpawnLogged({VX_PROGRAM, "/p", "0x1ffffff0"}, log, false));
        // The line comes at start; the error shown after it stays until the program is ended.
        for (int i = 0; i < 200 && ReadText(log).find('\n') == std::string::npos; ++i)
            if (!lost.WaitForExit(100ms)) continue;
        EXPECT_NE(ReadText(log).find("The preview window 0x1ffffff0 cannot be used"),
                  std::string::npos)
            << ReadText(log);
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(parent));
    Program preview({VX_PROGRAM, "/p", hex});
    ASSERT_GT(preview.Pid(), 0);
    Picture s = WaitFor("program-preview.png", [&](const Picture& s) { return Sky(s, x + w / 2, y + 6); });
    EXPECT_TRUE(Sky(s, x + w / 2, y + 6));
    EXPECT_TRUE(Ground(s, x + w / 2, y + h - 6));
    EXPECT_TRUE(s.Black(x + w + 20, y + h / 2));  // nothing outside the window
    EXPECT_FALSE(preview.WaitForExit(300ms));
    XDestroyWindow(display, parent);
    XSync(display, False);
    EXPECT_TRUE(preview.WaitForExit(10s));
}

// A 4 x 4 BMP of one colour.
std::vector<std::uint8_t> SolidBmp(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    tools::ArchiveWriter w;
    w.Bytes({'B', 'M'}).UInt(54 + 64).UInt(0).UInt(54);
    w.UInt(40).Int(4).Int(4).Short(1).Short(32).UInt(0).UInt(64).Int(2835).Int(2835).UInt(0).UInt(
        0);
    for (int i = 0; i < 16; ++i) w.Bytes({b, g, r, 255});
    return w.Data();
}

// A scene of one slide whose layer shows a picture the manager carries.
std::vector<std::uint8_t> OneSlideScene(const std::vector<std::uint8_t>& picture) {
    const tools::SceneLink link{u"C:\\scenes\\red.bmp", 42};
    tools::SceneLayer layer;
    layer.background = link;
    tools::SceneDescription scene = tools::OneSlide({}, layer);
    scene.slides[0].mode = 0;
    scene.resources.images.push_back({link, {{0, u"", picture, u"red.bmp"}}});
    return tools::WriteScene(scene);
}

TEST_F(ProgramOnX, ACopyGivenAnotherScenePlaysItAndABrokenSceneShowsTheError) {
    // A scene written here, put into a copy: the copy plays it.
    std::string red = ProgramWithScene("red-reel", OneSlideScene(SolidBmp(230, 20, 20)));
    {
        Program copy({red, "/t"});
        Picture s = WaitFor("program-put-scene.png",
                         [&](const Picture& s) { return s.R(350, 250) > 200 && s.G(350, 250) < 60; });
        EXPECT_GT(s.R(350, 250), 200);
        EXPECT_LT(s.G(350, 250), 60);
        EXPECT_LT(s.B(350, 250), 60);
    }
    // A copy whose scene is not an archive: the error text in the drifting box.
    std::string broken = ProgramWithScene("broken-reel", {'n', 'o', ' ', 's', 'c', 'e', 'n', 'e'});
    Program copy({broken, "/t"});
    Picture s = WaitFor("program-error.png", [&](const Picture& s) {
        int light = 0;
        for (int y = 50; y < 450; y += 2)
            for (int x = 50; x < 650; x += 2) light += s.R(x, y) > 200 && s.G(x, y) > 200 ? 1 : 0;
        return light > 3000;  // a 300 x 150 box, sampled every second pixel
    });
    int light = 0, dark = 0;
    for (int y = 50; y < 450; ++y) {
        for (int x = 50; x < 650; ++x) {
            bool isLight = s.R(x, y) > 200 && s.G(x, y) > 200 && s.B(x, y) > 200;
            light += isLight;
            // Text: dark pixels with light ones around them.
            dark += s.R(x, y) < 100 && x > 52 && s.R(x - 3, y) > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(light, 30000);
    EXPECT_LT(light, 300 * 150 + 2000);
    EXPECT_GT(dark, 50);
}

// A scene whose load takes seconds: the largest picture the player takes (8192 x 8192) on a
// fake lake with its largest reflection, on two slides. A key, or an end signal, during the
// load ends the saver within a small part of the time the load takes undisturbed (measured
// first, in the same run), with exit status 0 (an AddressSanitizer build exits otherwise on a
// leak). Keys come early, midway and late in the load: each part of it (pictures decoding,
// a slide's lake copies made and resampled, the next slide) gives way to them.
TEST_F(ProgramOnX, InputOrAnEndSignalWhileALargeSceneLoadsEndsTheSaverPromptly) {
    const tools::SceneLink link{u"C:\\scenes\\large.png", 7};
    tools::SceneDescription scene;
    for (int i = 0; i < 2; ++i) {
        tools::SceneSlide slide;
        slide.mode = 0;
        slide.layer.background = link;
        slide.layer.derived = tools::scene_objects::FakeLake2D(6);
        scene.slides.push_back(std::move(slide));
    }
    scene.resources.images.push_back(
        {link, {{0, u"", test_support::SolidPng(8192, 30, 200, 40), u"large.png"}}});
    const std::string large = ProgramWithScene("large-reel", tools::WriteScene(scene));
    // The splash: something drawn in the middle of the screen, not yet the scene's green.
    auto green = [&](const Picture& s) { return s.G(width / 2, 8) > 150 && s.R(width / 2, 8) < 90; };
    auto splash = [&](const Picture& s) {
        return !green(s) && !s.Black(width / 2, height / 2) && s.Black(width / 2, 8);
    };
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };

    double loadSeconds = 0;
    {
        MoveTo(width / 2, height / 2);
        Program saver({large, "/s"});
        ASSERT_GT(saver.Pid(), 0);
        ASSERT_TRUE(splash(WaitFor("program-large-splash.png", splash)));
        const auto start = Clock::now();
        Picture s;
        for (int i = 0; i < 1800 && !green(s = test_support::Screenshot()); ++i)
            std::this_thread::sleep_for(50ms);
        loadSeconds = seconds(start);
        ASSERT_TRUE(green(s)) << "the large scene never showed";
        PressKey(XK_space);
        ASSERT_TRUE(saver.WaitForExit(20s));
        EXPECT_EQ(saver.ExitStatus(), 0);
    }
    std::printf("the large scene loads in %.1f s\n", loadSeconds);
    ASSERT_GT(loadSeconds, 1.0) << "the scene loads too fast to end the saver meanwhile";

    struct Ending {
        int signal;     // 0: a key
        double within;  // the share of the load after the splash
    };
    for (Ending ending : {Ending{0, 0.1}, Ending{0, 0.4}, Ending{0, 0.7}, Ending{SIGTERM, 0.1}}) {
        SCOPED_TRACE(testing::Message() << (ending.signal == 0 ? "key" : "SIGTERM") << " at "
                                        << ending.within << " of the load");
        MoveTo(width / 2, height / 2);
        Program saver({large, "/s"});
        ASSERT_GT(saver.Pid(), 0);
        ASSERT_TRUE(splash(WaitFor("program-large-splash.png", splash)));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(int(loadSeconds * 1000 * ending.within)));
        const auto asked = Clock::now();
        if (ending.signal == 0)
            PressKey(XK_space);
        else
            kill(saver.Pid(), ending.signal);
        ASSERT_TRUE(saver.WaitForExit(std::chrono::seconds(int(loadSeconds) + 20)));
        const double ended = seconds(asked);
        std::printf("ended %.2f s after being asked (the load takes %.1f s)\n", ended,
                    loadSeconds);
        EXPECT_LT(ended, loadSeconds / 4);
        const int status = saver.ExitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
