// The program on an X server (run under xvfb-run) playing scenes with each effect: a copy of
// the program is given the scene by `vxpack put`, started in its test window, and the
// window's screenshot is compared with the same scene without the effect.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/layers/fx_scenes.h"

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using fx_test::Scene;
using fx_test::Writer;

// The test window's client area on the screen: 600 x 400 at (50, 50).
constexpr int Left = 50, Top = 50, Width = 600, Height = 400;

struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    int At(int x, int y, int c) const { return rgb[(std::size_t(y) * width + x) * 3 + c]; }
    bool Black(int x, int y) const { return At(x, y, 0) + At(x, y, 1) + At(x, y, 2) < 12; }
};

// The root window as RGB, also kept as a PNG for whoever looks at a failure.
Shot TakeShot(const std::string& png) {
    Shot s{Left + Width + 50, Top + Height + 50, {}};
    std::string command = "xwd -root -silent | tee fx-shot.xwd | convert xwd:- -crop " +
                          std::to_string(s.width) + "x" + std::to_string(s.height) +
                          "+0+0 -depth 8 rgb:- && convert fx-shot.xwd " + png;
    s.rgb.resize(std::size_t(s.width) * s.height * 3);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    const std::size_t got = std::fread(s.rgb.data(), 1, s.rgb.size(), pipe);
    pclose(pipe);
    if (got != s.rgb.size()) return {};
    return s;
}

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
            kill(pid, SIGTERM);
            for (int i = 0; i < 50; ++i) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) return;
                std::this_thread::sleep_for(20ms);
            }
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A copy of the program (with common_res.dll beside it) whose built-in scene is `scene`.
std::string ProgramWithScene(const std::string& name, const std::vector<std::uint8_t>& scene) {
    fs::path dir = fs::absolute("fx-copies");
    fs::create_directories(dir);
    fs::path copy = dir / name;
    fs::copy_file(VX_PROGRAM, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(VX_PROGRAM).parent_path() / "common_res.dll", dir / "common_res.dll",
                  fs::copy_options::overwrite_existing);
    fs::path file = dir / (name + ".lrx");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(scene.data()), std::streamsize(scene.size()));
    std::string command =
        std::string(VX_PACK_TOOL) + " put " + copy.string() + " '\"DDS\"' 107 " + file.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return copy.string();
}

// The program's test window once it shows the scene (the splash leaves the window's corners
// black; at most 90 s, for sanitizer builds), a second after that.
Shot Played(const std::string& name, const std::vector<std::uint8_t>& scene) {
    Program program({ProgramWithScene(name, scene), "/t"});
    Shot s;
    for (int i = 0; i < 900; ++i) {
        s = TakeShot(name + ".png");
        if (!s.rgb.empty() && !s.Black(Left + 8, Top + 8) &&
            !s.Black(Left + Width - 8, Top + Height - 8))
            break;
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1s);
    return TakeShot(name + ".png");
}

// Mean absolute channel difference over the window's middle, b shifted down by dy.
double Difference(const Shot& a, const Shot& b, int dy) {
    double sum = 0;
    int n = 0;
    for (int y = Top + Height / 4; y < Top + 3 * Height / 4; y += 3)
        for (int x = Left + Width / 4; x < Left + 3 * Width / 4; x += 3)
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(a.At(x, y, c) - b.At(x, y - dy, c));
                ++n;
            }
    return sum / n;
}

TEST(EffectsOnX, EachEffectChangesThePlayedSceneAsItShould) {
    const Shot plain = Played("fx-plain", Scene(false, {}));
    ASSERT_FALSE(plain.rgb.empty()) << "run under xvfb-run with xwd and convert";
    ASSERT_FALSE(plain.Black(Left + Width / 2, Top + 10));

    // The background copy: the scene again, shifted down.
    const Shot copy = Played("fx-background-copy", Scene(false, {fx_test::BackgroundCopyDown(32)}));
    ASSERT_FALSE(copy.rgb.empty());
    int best = 0;
    double least = Difference(copy, plain, 0);
    const double unshifted = least;
    for (int dy = 1; dy < Height / 4; ++dy) {
        const double d = Difference(copy, plain, dy);
        if (d < least) least = d, best = dy;
    }
    EXPECT_GT(best, 20);
    EXPECT_LT(least, 3.0);
    EXPECT_GT(unshifted, 3 * least + 1.0);

    struct Case {
        const char* name;
        bool underwater;
        Writer object;
        double least, most;  // bounds of the mean difference from the plain scene
    };
    const Case cases[] = {
        {"fx-waves", false, fx_test::Waves(), 0.5, 40},
        {"fx-water", false, fx_test::Water(), 0.5, 40},
        {"fx-pattern", false, fx_test::PatternOfTile(), 20, 255},
        {"fx-underwater", true, nullptr, 0.5, 40},
    };
    for (const Case& c : cases) {
        std::vector<Writer> objects;
        if (c.object) objects.push_back(c.object);
        const Shot s = Played(c.name, Scene(c.underwater, objects));
        ASSERT_FALSE(s.rgb.empty()) << c.name;
        const double d = Difference(s, plain, 0);
        EXPECT_GT(d, c.least) << c.name;
        EXPECT_LT(d, c.most) << c.name;
    }
}

}  // namespace
