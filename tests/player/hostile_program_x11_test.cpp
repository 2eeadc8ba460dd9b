// The program on an X server (run under xvfb-run) given scenes whose stored values ask for
// unbounded work (tests/player/hostile_scenes.h): nested particle trees of 6, 8 and 12 emitting
// stems, a tree emitter of 2^31 - 1, the rain on glass at its highest rate, an airbrush of
// 100,000 painted points, 300 slow particle paths and 2^32 - 1 radial rays. Each plays in the
// test window for six seconds with its resident memory sampled, then ends on an end signal; the
// heaviest also play full screen and end on a key. The time to the exit is held against the
// plain scene's end in the same run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/player/hostile_scenes.h"
#include "tests/support/SceneRunner.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Played {
    double peakMegabytes = 0;
    double endSeconds = 0;
    int status = -1;
    bool ended = false;
    bool filesLeft = true;
};

// Plays the scene in the test window (or full screen) for `seconds` (resident memory sampled
// every 50 ms), then ends it (sends the signal, or calls `end`) and waits for the exit. The
// program's temporary folder is one of the test's.
Played Play(const std::string& name, const std::vector<std::uint8_t>& scene, int signal,
            double seconds, const char* mode = "/t", const std::function<void()>& end = {}) {
    const std::string program = test_support::ProgramWithScene(name, scene);
    const fs::path temp = fs::absolute("hostile-temp-" + name);
    fs::remove_all(temp);
    fs::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    test_support::RunningProgram saver({program, mode});
    unsetenv("TMPDIR");
    Played played;
    if (saver.Pid() <= 0) return played;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        played.peakMegabytes =
            std::max(played.peakMegabytes, test_support::ResidentMegabytes(saver.Pid()));
        std::this_thread::sleep_for(50ms);
    }
    const auto asked = Clock::now();
    if (end)
        end();
    else
        kill(saver.Pid(), signal);
    played.ended = saver.WaitForExit(20s);
    played.endSeconds = std::chrono::duration<double>(Clock::now() - asked).count();
    played.status = saver.ExitStatus();
    played.filesLeft = test_support::HoldsFiles(temp);
    return played;
}

TEST(HostileScenesOnX, StayUnderAGigabyteAndEndPromptlyOnASignal) {
    const Played plain = Play("hostile-plain", hostile_scenes::PlainScene(), SIGTERM, 4.0);
    ASSERT_TRUE(plain.ended);
    std::printf("plain scene: %.0f MB, ends %.3f s after SIGTERM\n", plain.peakMegabytes,
                plain.endSeconds);
    // A shared machine may be loaded: the bound is the end's own half second, or three times
    // the plain scene's end in this run when that is longer.
    const double bound = std::max(0.5, 3.0 * plain.endSeconds);
    const std::vector<hostile_scenes::HostileScene> scenes = hostile_scenes::AllScenes();
    int index = 0;
    for (const hostile_scenes::HostileScene& s : scenes) {
        SCOPED_TRACE(s.name);
        const int signal = index++ % 2 ? SIGINT : SIGTERM;
        const Played played = Play(s.name, s.scene, signal, 6.0);
        std::printf("%s: peak %.0f MB, ends %.3f s after %s\n", s.name.c_str(),
                    played.peakMegabytes, played.endSeconds,
                    signal == SIGTERM ? "SIGTERM" : "SIGINT");
        ASSERT_TRUE(played.ended);
        EXPECT_LT(played.peakMegabytes, 1024.0);
        EXPECT_LT(played.endSeconds, bound);
        EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 0) << played.status;
        EXPECT_FALSE(played.filesLeft) << "files left in the temporary folder";
    }
}

// Full screen, where a key ends the saver: the heaviest scenes end on a key as promptly as the
// plain scene does.
TEST(HostileScenesOnX, EndPromptlyOnAKeyInFullScreen) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "run under xvfb-run";
    const auto key = [display] {
        const KeyCode code = XKeysymToKeycode(display, XK_space);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    };
    const Played plain =
        Play("hostile-key-plain", hostile_scenes::PlainScene(), 0, 4.0, "/s", key);
    ASSERT_TRUE(plain.ended);
    std::printf("plain scene: ends %.3f s after a key\n", plain.endSeconds);
    const double bound = std::max(0.5, 3.0 * plain.endSeconds);
    for (const hostile_scenes::HostileScene& s :
         {hostile_scenes::NestedStems(12), hostile_scenes::HugeTreeEmission(),
          hostile_scenes::RainAtHighestRate(), hostile_scenes::ManyParticlePaths()}) {
        SCOPED_TRACE(s.name);
        const Played played = Play("key-" + s.name, s.scene, 0, 6.0, "/s", key);
        std::printf("%s: peak %.0f MB, ends %.3f s after a key\n", s.name.c_str(),
                    played.peakMegabytes, played.endSeconds);
        ASSERT_TRUE(played.ended);
        EXPECT_LT(played.endSeconds, bound);
        EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 0) << played.status;
    }
    XCloseDisplay(display);
}

}  // namespace
