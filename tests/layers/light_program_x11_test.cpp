// The program on an X server (run under xvfb-run), given scenes with the light, blur, fire and
// day-to-night effects and a flame-layer slide by `vxpack put`: screenshots of its test window
// compared with the same scene without the effect.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/layers/light_scenes.h"

extern char** environ;

using namespace std::chrono_literals;
using namespace light_scenes;
namespace objects = tools::scene_objects;
namespace fs = std::filesystem;

namespace {

// The X server's screen, as the test's command starts it.
constexpr int ScreenW = 1280, ScreenH = 800;

struct Shot {
    std::vector<std::uint8_t> rgb;
    int At(int x, int y, int c) const { return rgb[(std::size_t(y) * ScreenW + x) * 3 + c]; }
    int Sum(int x, int y) const { return At(x, y, 0) + At(x, y, 1) + At(x, y, 2); }
    // The scene's picture there: neither the black around the splash nor an undrawn window.
    bool Picture(int x, int y) const { return Sum(x, y) >= 12 && Sum(x, y) < 3 * 250; }
};

// The whole screen, also kept as a PNG file for a look afterwards.
Shot TakeShot(const std::string& png) {
    Shot s{std::vector<std::uint8_t>(std::size_t(ScreenW) * ScreenH * 3)};
    const std::string command =
        "xwd -root -silent | tee light-shot.xwd | convert xwd:- -depth 8 rgb:- && convert "
        "light-shot.xwd " +
        png;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    const std::size_t got = std::fread(s.rgb.data(), 1, s.rgb.size(), pipe);
    pclose(pipe);
    if (got != s.rgb.size()) return {};
    return s;
}

// A child process of the program, killed when the test is done with it.
struct Program {
    pid_t pid = -1;
    explicit Program(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A copy of the program (with common_res.dll beside it) whose built-in scene is `scene`.
std::string ProgramWithScene(const std::string& name, const std::vector<std::uint8_t>& scene) {
    const fs::path dir = fs::absolute("light-copies");
    fs::create_directories(dir);
    const fs::path copy = dir / name;
    fs::copy_file(VX_PROGRAM, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(VX_PROGRAM).parent_path() / "common_res.dll", dir / "common_res.dll",
                  fs::copy_options::overwrite_existing);
    const fs::path file = dir / (name + ".lrx");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(scene.data()), std::streamsize(scene.size()));
    const std::string command =
        std::string(VX_PACK_TOOL) + " put " + copy.string() + " '\"DDS\"' 107 " + file.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return copy.string();
}

// The top of the test window (a 600 x 400 client at 50, 50) shows the scene's sky: the
// splash, drawn on black, is gone, and no error box is there.
bool SceneShown(const Shot& s) {
    return !s.rgb.empty() && s.Picture(60, 60) && s.Picture(350, 60) && s.Picture(620, 70);
}

// The test window once the scene plays and its objects have had time to fade in. A loaded
// machine may take a while to start the program; a start that fails (the program then shows
// its error instead of the scene) is tried once more.
Shot PlayedScene(const std::string& name, const std::vector<std::uint8_t>& scene) {
    const std::string program = ProgramWithScene(name, scene);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Program running({program, "/t"});
        const auto end = std::chrono::steady_clock::now() + 60s;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < end) {
            shown = SceneShown(TakeShot(name + ".png"));
            if (!shown) std::this_thread::sleep_for(100ms);
        }
        if (!shown) continue;
        std::this_thread::sleep_for(2500ms);
        Shot s = TakeShot(name + ".png");
        if (SceneShown(s)) return s;
    }
    ADD_FAILURE() << name << ": the scene never showed";
    return {};
}

struct Change {
    double mean, brightness;
};

// Mean absolute and signed channel difference over the window's rows [top, bottom) (fractions
// of its height), in its middle two thirds across.
Change Compare(const Shot& a, const Shot& b, double top, double bottom) {
    double sum = 0, signedSum = 0;
    int n = 0;
    for (int y = 50 + int(top * 400); y < 50 + int(bottom * 400); y += 2)
        for (int x = 150; x < 550; x += 2)
            for (int c = 0; c < 3; ++c) {
                const int d = a.At(x, y, c) - b.At(x, y, c);
                sum += std::abs(d);
                signedSum += d;
                ++n;
            }
    return {sum / n, signedSum / n};
}

TEST(LightProgramOnX, ScenesWithTheEffectsAndAFlameSlide) {
    const Shot plain = PlayedScene("light-plain", Scene(-1, {}));
    ASSERT_FALSE(plain.rgb.empty()) << "no screenshot: run under xvfb-run";
    enum Sign { Any, Brighter, Darker };
    struct Case {
        const char* name;
        int flame;
        Writer object;
        double top, bottom;  // the rows compared
        double least, most;
        Sign sign;
    };
    const Case cases[] = {
        {"light-screen", -1, objects::LightFX_II(true), 0.1, 0.9, 10, 200, Brighter},
        {"light-blur", -1, objects::BlureFX(), 0.1, 0.9, 0.2, 30, Any},
        {"light-fire", -1, objects::FireFX(), 0.55, 0.95, 3, 200, Any},
        {"light-day-to-night", -1, objects::DayToNight(), 0.1, 0.9, 10, 200, Darker},
        {"light-flame-slide", 1, nullptr, 0.6, 0.95, 3, 200, Any},
    };
    for (const Case& c : cases) {
        std::vector<Writer> objects;
        if (c.object) objects.push_back(c.object);
        const Shot shot = PlayedScene(c.name, Scene(c.flame, objects));
        ASSERT_FALSE(shot.rgb.empty()) << c.name;
        const Change d = Compare(shot, plain, c.top, c.bottom);
        EXPECT_GT(d.mean, c.least) << c.name;
        EXPECT_LT(d.mean, c.most) << c.name << ": the scene is still seen through the effect";
        if (c.sign == Brighter) EXPECT_GT(d.brightness, 0.0) << c.name;
        if (c.sign == Darker) EXPECT_LT(d.brightness, 0.0) << c.name;
    }
    // Above its band the flame slide shows the picture, through its shimmer only.
    const Shot flame = PlayedScene("light-flame-top", Scene(1, {}));
    EXPECT_LT(Compare(flame, plain, 0.05, 0.3).mean, 20.0);
}

}  // namespace
