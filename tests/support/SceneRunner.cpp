#include "tests/support/SceneRunner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "player/CZedezScreensaver.h"
#include "player/FrameClock.h"
#include "player/SaverSettings.h"
#include "player/VX_AudioFile.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/player/saver_fixture.h"

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- headless -------------------------------------------------------------------------------

namespace {

// The saver application, reading its back buffer after the frames it is asked to keep.
class CapturingApp : public CZedezScreensaver {
public:
    HRESULT RenderScene() override {
        HRESULT hr = CZedezScreensaver::RenderScene();
        if (capture && device) {
            frame.width = int(backBufferDesc.Width);
            frame.height = int(backBufferDesc.Height);
            frame.pixels = d3d9_test::ReadBackBuffer(device);
        }
        return hr;
    }
    bool capture = false;
    Picture frame;
};

void Advance(double seconds) {
    platform::clock::AdvanceSimulatedClockForTesting(std::int64_t(std::llround(seconds * 1e9)));
}

}  // namespace

std::vector<Picture> PlayHeadless(const std::vector<std::uint8_t>& scene,
                                  const PlayOptions& options) {
    using platform::resources::PackItem;
    using platform::resources::ResourceKey;
    // Every play starts from the default settings and an empty playlist.
    std::filesystem::remove(platform::registry::StorePath());
    ResetSettingsCachesForTesting();
    MusicPlaylist::Get().Clear();
    saver_test::PumpMessages();
    std::vector<PackItem> items = options.resources;
    items.push_back({ResourceKey::Name(u"DDS"), ResourceKey::Number(107),
                     std::vector<BYTE>(scene.begin(), scene.end())});
    const std::vector<BYTE> pack = platform::resources::WritePack(items);
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
    saver_test::UseMonitors(1, DWORD(options.width), DWORD(options.height));
    saver_test::SetCommandLine({"lumen-reel", "/t"});
    platform::clock::UseSimulatedClockForTesting(true);

    std::vector<Picture> frames;
    {
        CapturingApp app;
        EXPECT_EQ(app.Create(nullptr), S_OK);
        QueryFrameClock(TimerStart);
        app.CreateDevices();
        app.RenderFrame();  // the splash
        app.RenderFrame();  // the scene loads
        double now = 0;
        for (double t : options.times) {
            while (!app.errorMode && now + options.frameInterval < t - 1e-9) {
                Advance(options.frameInterval);
                now += options.frameInterval;
                app.RenderFrame();
            }
            Advance(t > now ? t - now : 0);
            now = t > now ? t : now;
            app.capture = true;
            app.frame = {};
            if (!app.errorMode) app.RenderFrame();
            app.capture = false;
            frames.push_back(app.errorMode ? Picture{} : app.frame);
        }
        EXPECT_FALSE(app.errorMode) << "the saver shows error 0x" << std::hex << app.errorCode;
        app.ShutdownSaver();
    }

    platform::clock::UseSimulatedClockForTesting(false);
    platform::resources::SetProgramPackForTesting(nullptr, 0);
    MusicPlaylist::Get().Clear();
    saver_test::PumpMessages();
    platform::display::ConfigureHeadless({});
    return frames;
}

// ---- through the program under X ------------------------------------------------------------

RunningProgram::RunningProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
}

bool RunningProgram::WaitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return pid <= 0;
}

double ResidentMegabytes(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

bool HoldsFiles(const std::string& folder) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) return true;
    return false;
}

RunningProgram::~RunningProgram() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string ProgramWithScene(const std::string& name, const std::vector<std::uint8_t>& scene) {
    // A folder per test binary: binaries run side by side in one working folder.
    const fs::path dir = fs::absolute(std::string("program-copies-") + program_invocation_short_name);
    fs::create_directories(dir);
    const fs::path copy = dir / name;
    // Made under a new name and renamed over the copy: a copy that is still running (a start
    // being tried again) keeps its own file, where writing into it would fail as busy.
    const fs::path fresh = dir / (name + ".new");
    // Without the debug information, most of the program's size in a build that has it: a
    // test run makes a hundred copies. Stripping drops the resources attached after the
    // program's image, so they are attached again.
    const std::string strip = std::string(VX_OBJCOPY) + " --strip-debug " + VX_PROGRAM + " " +
                              fresh.string() + " && " + VX_PACK_TOOL + " embed " +
                              fresh.string() + " " + VX_PROGRAM_PACK;
    EXPECT_EQ(std::system(strip.c_str()), 0) << strip;
    fs::copy_file(fs::path(VX_PROGRAM).parent_path() / "common_res.dll", dir / "common_res.dll",
                  fs::copy_options::overwrite_existing);
    const fs::path file = dir / (name + ".lrx");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(scene.data()), std::streamsize(scene.size()));
    const std::string command =
        std::string(VX_PACK_TOOL) + " put " + fresh.string() + " '\"DDS\"' 107 " + file.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    fs::rename(fresh, copy);
    return copy.string();
}

namespace {

// The next number of a PPM header, past white space and comment lines; -1 when there is none.
int HeaderNumber(FILE* in) {
    int c = std::fgetc(in);
    for (;;) {
        while (c == ' ' || c == '\n' || c == '\r' || c == '\t') c = std::fgetc(in);
        if (c != '#') break;
        while (c != '\n' && c != EOF) c = std::fgetc(in);
    }
    if (c < '0' || c > '9') return -1;
    long v = 0;
    while (c >= '0' && c <= '9' && v < 1000000) {
        v = v * 10 + (c - '0');
        c = std::fgetc(in);
    }
    return int(v);  // the one white-space byte after the number is taken
}

}  // namespace

Picture Screenshot(const std::string& png) {
    const std::string xwd = "screenshot-" + std::to_string(getpid()) + ".xwd";
    std::string command = "xwd -root -silent > " + xwd + " && convert " + xwd + " -depth 8 ppm:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    Picture shot;
    int w = 0, h = 0, max = 0;
    if (std::fgetc(pipe) == 'P' && std::fgetc(pipe) == '6' && (w = HeaderNumber(pipe)) > 0 &&
        (h = HeaderNumber(pipe)) > 0 && (max = HeaderNumber(pipe)) == 255) {
        std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), pipe) == rgb.size()) {
            shot.width = w;
            shot.height = h;
            shot.pixels.resize(std::size_t(w) * std::size_t(h));
            for (std::size_t i = 0; i < shot.pixels.size(); ++i)
                shot.pixels[i] = 0xFF000000u | std::uint32_t(rgb[3 * i]) << 16 |
                                 std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        }
    }
    pclose(pipe);
    if (!png.empty() && !shot.Empty()) std::system(("convert " + xwd + " " + png).c_str());
    std::remove(xwd.c_str());
    return shot;
}

namespace {

// A picture there: neither the black around the splash nor a window not yet drawn (white).
bool PictureAt(const Picture& p, int x, int y) {
    const int sum = p.R(x, y) + p.G(x, y) + p.B(x, y);
    return sum >= 12 && sum < 3 * 250;
}

bool TopShowsPicture(const Picture& window) {
    return !window.Empty() && PictureAt(window, 10, 10) && PictureAt(window, 300, 10) &&
           PictureAt(window, WindowWidth - 30, 20);
}

Picture Window(const Picture& screen) {
    return screen.Crop(WindowLeft, WindowTop, WindowWidth, WindowHeight);
}

}  // namespace

std::vector<Picture> PlayOnX(const std::string& name, const std::vector<std::uint8_t>& scene,
                             const PlayOptions& options) {
    const auto shown = options.shown ? options.shown : TopShowsPicture;
    const std::string program = ProgramWithScene(name, scene);
    for (int attempt = 0; attempt < 2; ++attempt) {
        RunningProgram running({program, "/t"});
        // A loaded machine, or a sanitizer build, may take long to start the program.
        const auto end = std::chrono::steady_clock::now() + 90s;
        bool up = false;
        while (!up && std::chrono::steady_clock::now() < end) {
            up = shown(Window(Screenshot()));
            if (!up) std::this_thread::sleep_for(100ms);
        }
        if (!up) continue;
        // Each screenshot at its time after the scene showed, and no sooner after the one
        // before than their times are apart: on a loaded machine a screenshot may itself take
        // seconds.
        using Seconds = std::chrono::duration<double>;
        auto due = std::chrono::steady_clock::now();
        double previous = 0;
        std::vector<Picture> frames;
        for (double t : options.times) {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                Seconds(t - previous));
            previous = t;
            std::this_thread::sleep_until(due);
            due = std::max(due, std::chrono::steady_clock::now());
            Picture w = Window(
                Screenshot(name + "-" + std::to_string(frames.size()) + ".png"));
            if (!shown(w)) break;
            frames.push_back(std::move(w));
        }
        if (frames.size() != options.times.size()) continue;
        if (options.until) {
            const auto giveUp = std::chrono::steady_clock::now() +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    Seconds(options.patience));
            while (!options.until(frames) && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(250ms);
                Picture w = Window(
                    Screenshot(name + "-" + std::to_string(frames.size() - 1) + ".png"));
                if (!shown(w)) break;
                frames.back() = std::move(w);
            }
        }
        return frames;
    }
    ADD_FAILURE() << name << ": the program never showed the scene";
    return std::vector<Picture>(options.times.size());
}

}  // namespace test_support
