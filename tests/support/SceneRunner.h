// SceneRunner: plays a scene archive in the saver application's test window ("/t") and hands
// back its frames at given times, either headless in this process (the device's back buffer
// read after each frame, the frame clock simulated, so times are exact whatever the load) or
// through the real program under an X server (a copy of the program given the scene by
// `vxpack put`, screenshots of its window's client area).
//
// A table row of a scene test is a scene with an object against the same scene without it:
//
//     const Picture plain = PlayHeadless(WriteScene(OneSlide({})))[0];
//     const Picture with = PlayHeadless(WriteScene(OneSlide({objects::WavesFX()})))[0];
//     EXPECT_GT(Compare(with, plain).mean, 0.5);
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/resource_pack.h"
#include "tests/support/Picture.h"

namespace test_support {

struct PlayOptions {
    // Seconds after the scene's first frame (after the splash and the load) at which frames are
    // handed back, ascending.
    std::vector<double> times = {0.6};
    // Headless: the simulated monitor, and the simulated time between two frames (frames are
    // drawn at this rate up to each time, as the player draws them).
    int width = 1024, height = 768;
    double frameInterval = 0.1;
    // More of the program's own resources besides the scene ("DDS" 107).
    std::vector<platform::resources::PackItem> resources;
    // Under X: when the window shows the scene (the default: the top of the window shows a
    // picture, neither the black around the splash nor an undrawn white window).
    std::function<bool(const Picture& window)> shown;
    // Under X: what the frames must come to show, however slowly the program draws (a layer
    // that has moved by the last frame, a text that has scrolled into it). While it does not
    // hold, the last frame is taken again, for up to `patience` seconds; the frames are then
    // handed back as they are, for the test to judge.
    std::function<bool(const std::vector<Picture>& frames)> until;
    double patience = 20;
};

// Headless, in this process: the frames at the options' times (empty pictures, and a test
// failure, when the saver could not play the scene).
std::vector<Picture> PlayHeadless(const std::vector<std::uint8_t>& scene,
                                  const PlayOptions& options = {});

// The test window's client area on the X server's screen: 600 x 400 at (50, 50).
inline constexpr int WindowLeft = 50, WindowTop = 50, WindowWidth = 600, WindowHeight = 400;

// Under X (the test runs under xvfb-run): a copy of the program named `name` plays the scene;
// the window's client area at the options' times (real seconds after the scene first shows).
// A start that fails (the program then shows its error) is tried once more. Screenshots are
// kept as <name>-<i>.png in the working folder.
std::vector<Picture> PlayOnX(const std::string& name, const std::vector<std::uint8_t>& scene,
                             const PlayOptions& options = {});

// The pieces PlayOnX is made of, for tests that drive the program themselves.

// A copy of the program without its debug information (with common_res.dll beside it) in the
// folder "program-copies-<test binary>" whose built-in scene is `scene`; its path.
std::string ProgramWithScene(const std::string& name, const std::vector<std::uint8_t>& scene);

// The X server's whole screen (also written to `png` when it is not empty).
Picture Screenshot(const std::string& png = "");

// Whether a file is left anywhere below the folder (empty subfolders do not count).
bool HoldsFiles(const std::string& folder);

// The process's resident memory in megabytes (0 once it is gone).
double ResidentMegabytes(pid_t pid);

// A process of the program, ended (SIGTERM, then SIGKILL) when this goes.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& args);
    // A process the test started itself.
    explicit RunningProgram(pid_t started) : pid(started) {}
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    pid_t Pid() const { return pid; }
    // True when the program ended within the time.
    bool WaitForExit(std::chrono::milliseconds limit);
    // The wait status once it has ended (-1 before).
    int ExitStatus() const { return status; }

private:
    pid_t pid = -1;
    int status = -1;
};

// Where a scene test's table plays: headless in this process, or by the program under X.
enum class Player { Headless, OnX };

// A scene test's table played through: the plain scene, then each row's scene (a row has a
// `name` and a `scene`), each handing back two frames at the options' two times; `check(row,
// plain, first, second)` judges a row's frames against the plain scene's first frame, and
// `checkPlain`, when given, the plain scene's own two frames. Under X the copies of the program
// are named `prefix` + the row's name and `prefix` + "plain".
template <typename Rows, typename Check>
void PlayEachRow(Player player, const std::string& prefix,
                 const std::vector<std::uint8_t>& plainScene, const Rows& rows,
                 const PlayOptions& options, Check check,
                 const std::function<void(const std::vector<Picture>&)>& checkPlain = nullptr) {
    const auto play = [&](const std::string& name, const std::vector<std::uint8_t>& scene) {
        return player == Player::OnX ? PlayOnX(prefix + name, scene, options)
                                     : PlayHeadless(scene, options);
    };
    const std::vector<Picture> plain = play("plain", plainScene);
    ASSERT_EQ(plain.size(), 2u);
    if (checkPlain) checkPlain(plain);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Picture> frames = play(row.name, row.scene);
        ASSERT_EQ(frames.size(), 2u);
        check(row, plain[0], frames[0], frames[1]);
    }
}

}  // namespace test_support
