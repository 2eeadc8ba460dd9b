// The program on an X server (run under xvfb-run) given scenes of many objects, each at the
// highest rate or count it stores (tests/player/hostile_scenes.h): 300 and 50 of the built-in
// scene's particle paths, 20 particle trees of 6 nested stems, a mix of paths, trees, fireflies
// with tracers and rays of light, 100 butterfly objects, 100 arrays of 3D copies and 300
// radial-ray fans, 100 slides of the finest matrix code, 100 slides of the layers of their own
// textures and buffers (lakes, water rings, glass balls, flames, the underwater wobble), 300
// lightning bolts of the highest detail, branch counts and widths, 300 discharge glows at their
// written values and 300 at the highest sprite size; and scenes of objects of long stored paths
// (particle paths, engine line emitters and growing lines of 200,000 to 1,000,000 B-spline
// points), on their own test. Each plays in the test window while a
// thread samples its resident memory every 50 ms; the test takes screenshots to see when the window
// first shows the scene (the layer's picture at the top of the window, not the splash's black), and
// counts the frames the program presents after that (a library loaded into it logs each present).
// The plain scene over the same sky, played first in the same run, gives the time the program
// takes to start and to end on this machine at this moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/hostile_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using test_support::Picture;

// A scene that grows past this is ended there, to spare the machine (it has failed by then).
constexpr double GiveUpMegabytes = 3072;

// Samples the process's resident memory every 50 ms on a thread of its own (screenshots block
// the test's thread for a tenth of a second and more); keeps the peak, and ends the process
// with SIGKILL once it holds GiveUpMegabytes.
class MemorySampler {
public:
    explicit MemorySampler(pid_t pid)
        : thread([this, pid] {
              while (!stop) {
                  const double mb = test_support::ResidentMegabytes(pid);
                  if (mb > peak) peak = mb;
                  if (mb > GiveUpMegabytes && !gaveUp.exchange(true)) kill(pid, SIGKILL);
                  std::this_thread::sleep_for(50ms);
              }
          }) {}
    ~MemorySampler() { Stop(); }
    void Stop() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    double Peak() const { return peak; }
    bool GaveUp() const { return gaveUp; }

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> gaveUp{false};
    std::atomic<double> peak{0};
    std::thread thread;
};

// The test window's client area (the whole screen also written to `png` when it is named).
Picture Window(const std::string& png = "") {
    return test_support::Screenshot(png).Crop(test_support::WindowLeft, test_support::WindowTop,
                                              test_support::WindowWidth,
                                              test_support::WindowHeight);
}

// The top of the window shows the layer's picture: the scene, not the splash (black around
// its picture) nor a window not yet drawn (white). Of ten points along the top, none is black
// and most show a picture: an added particle may cover a point or two with white. A scene whose
// objects each cover the stage with light (`washedOut`) may wash the top out to white: then some
// point of a grid over the whole window still shows the picture, where a window not yet drawn
// is white all over.
bool ShowsScene(const Picture& w, bool washedOut) {
    if (w.Empty()) return false;
    const auto pictured = [&w](int x, int y) { return w.R(x, y) + w.G(x, y) + w.B(x, y) < 3 * 250; };
    int top = 0;
    for (int i = 0; i < 10; ++i) {
        const int x = 10 + i * (test_support::WindowWidth - 20) / 9, y = 12;
        if (w.R(x, y) + w.G(x, y) + w.B(x, y) < 12) return false;
        top += pictured(x, y);
    }
    if (top >= 7) return true;
    if (!washedOut) return false;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            if (pictured(10 + i * (test_support::WindowWidth - 20) / 9,
                         12 + j * (test_support::WindowHeight - 24) / 9))
                return true;
    return false;
}

// The frames presented between the two times of the steady clock, as the present log has them
// (one time in seconds a line).
int PresentsBetween(const fs::path& log, Clock::time_point from, Clock::time_point to) {
    const double a = Seconds(from.time_since_epoch()).count();
    const double b = Seconds(to.time_since_epoch()).count();
    std::ifstream in(log);
    int n = 0;
    for (double t; in >> t;) n += t >= a && t < b;
    return n;
}

struct Played {
    double peakMegabytes = 0;
    bool gaveUp = false;
    // From the program's start to the first screenshot that shows the scene (infinity when
    // none did within the play).
    double firstSceneSeconds = std::numeric_limits<double>::infinity();
    // The frames presented while the test watched after the first frame, and for how long.
    int presents = 0;
    double watchedSeconds = 0;
    double FramesPerSecond() const { return watchedSeconds > 0 ? presents / watchedSeconds : 0; }
    double endSeconds = 0;
    int status = -1;
    bool ended = false;
    bool filesLeft = true;
};

// Plays the scene in the test window for `seconds` from the program's start: screenshots until
// the window shows the scene, then the frames it presents over `watch` seconds (screenshots of
// the window handed to `watching` all the while, when given); then the rest of the time with
// the memory sampled, SIGTERM and the wait for the exit. The program's temporary folder is one
// of the test's.
Played Play(const std::string& name, const std::vector<std::uint8_t>& scene, double seconds,
            double watch, bool washedOut = false,
            const std::function<void(const Picture&)>& watching = nullptr) {
    const std::string program = test_support::ProgramWithScene(name, scene);
    const fs::path temp = fs::absolute("heavy-temp-" + name);
    fs::remove_all(temp);
    fs::create_directories(temp);
    const fs::path presentLog = fs::absolute("heavy-presents-" + name);
    fs::remove(presentLog);
    setenv("TMPDIR", temp.c_str(), 1);
    setenv("LD_PRELOAD", VX_PRESENT_COUNTER, 1);
    setenv("VX_PRESENT_LOG", presentLog.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    const auto start = Clock::now();
    test_support::RunningProgram saver({program, "/t"});
    unsetenv("TMPDIR");
    unsetenv("LD_PRELOAD");
    unsetenv("VX_PRESENT_LOG");
    Played played;
    if (saver.Pid() <= 0) return played;
    MemorySampler sampler(saver.Pid());
    const auto until = start + Seconds(seconds);
    while (Clock::now() < until && !sampler.GaveUp()) {
        if (ShowsScene(Window(), washedOut)) {
            played.firstSceneSeconds = Seconds(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (std::isfinite(played.firstSceneSeconds)) {
        Window(name + "-shown.png");
        const auto watched = Clock::now();
        while (Clock::now() - watched < Seconds(watch) && !sampler.GaveUp()) {
            if (watching)
                watching(Window());
            else
                std::this_thread::sleep_for(50ms);
        }
        const auto end = Clock::now();
        played.watchedSeconds = Seconds(end - watched).count();
        played.presents = PresentsBetween(presentLog, watched, end);
    }
    while (Clock::now() < until && !sampler.GaveUp()) std::this_thread::sleep_for(50ms);
    const auto asked = Clock::now();
    kill(saver.Pid(), SIGTERM);
    played.ended = saver.WaitForExit(20s);
    played.endSeconds = Seconds(Clock::now() - asked).count();
    sampler.Stop();
    played.peakMegabytes = sampler.Peak();
    played.gaveUp = sampler.GaveUp();
    played.status = saver.ExitStatus();
    played.filesLeft = test_support::HoldsFiles(temp);
    return played;
}

// Scenes of many objects at their highest rates and counts stay under 400 MB, show their picture
// within two seconds of the start (or three times the plain scene's start in the same run,
// when the machine is slower than that now), keep presenting frames, and end promptly on an
// end signal with status 0 and nothing left in the temporary folder.
TEST(HeavyScenesOnX, ShowTheirPictureSoonKeepPresentingAndEndPromptly) {
    // Twice: the first start in a fresh settings folder and with cold caches is slower than
    // those after it; the faster of the two is the plain start.
    const std::vector<std::uint8_t> plainScene = hostile_scenes::PlainSkyScene();
    Played plain = Play("heavy-plain", plainScene, 3.0, 0.0);
    ASSERT_TRUE(plain.ended);
    const Played again = Play("heavy-plain", plainScene, 3.0, 0.0);
    ASSERT_TRUE(again.ended);
    plain.firstSceneSeconds = std::min(plain.firstSceneSeconds, again.firstSceneSeconds);
    plain.endSeconds = std::min(plain.endSeconds, again.endSeconds);
    ASSERT_LT(plain.firstSceneSeconds, 3.0) << "the plain scene never showed its picture";
    std::printf(
        "plain scene: %.0f MB, first frame %.2f s after the start, ends %.3f s after "
        "SIGTERM\n",
        plain.peakMegabytes, plain.firstSceneSeconds, plain.endSeconds);
    // The built-in scene's two streams at their own rate: the count sees the frames of a
    // scene that draws at the display's rate.
    const hostile_scenes::HostileScene light = hostile_scenes::BuiltInPaths(2, 12);
    const Played streams = Play(light.name, light.scene, 5.0, 3.0);
    std::printf("%s: %.1f frames a second\n", light.name.c_str(), streams.FramesPerSecond());
    ASSERT_GT(streams.FramesPerSecond(), 20.0) << "the two streams' frames were not counted";
    const double firstBound = std::max(2.0, 3.0 * plain.firstSceneSeconds);
    const double machine = std::min(1.0, streams.FramesPerSecond() / 60.0);
    const double endBound = std::max(0.5, 3.0 * plain.endSeconds);
    // Each scene with the frames a second it keeps presenting on a machine that draws the two
    // streams at the display's 60 (fewer as far as the machine is slower now): two for most;
    // one for the butterflies, whose allowance holds what one butterfly object alone at its
    // ceiling draws, ten thousand instances of five draw calls each.
    // The glowing sprites play 20 s: their memory is watched over a longer show.
    struct Case {
        hostile_scenes::HostileScene scene;
        double framesPerSecond;
        double seconds = 9.0;
        // Stage-sized light over the whole picture (ShowsScene).
        bool washedOut = false;
    };
    using namespace hostile_scenes;
    const Case cases[] = {
        {BuiltInPaths(300), 2.0},
        {HeavyMix(), 2.0},
        {ManyTrees(20), 2.0},
        {BuiltInPaths(50), 2.0},
        {ManyOf("butterfly-objects", 100, CountlessButterflies), 1.0},
        {ManyOf("copy-arrays", 100, CountlessCopies), 2.0},
        {ManyOf("ray-fans", 300, CountlessRayFan), 2.0},
        {MatrixCodeSlides(100), 2.0},
        {LayerSlides(100), 2.0},
        {ManyOf("lightning-bolts", 300, CountlessLightning), 2.0},
        {ManyOf("discharge-glows", 300, WrittenDischargeGlow), 2.0, 20.0},
        {ManyOf("top-size-discharge-glows", 300, TopSizeDischargeGlow), 2.0, 20.0, true},
    };
    for (const Case& c : cases) {
        const HostileScene& s = c.scene;
        SCOPED_TRACE(s.name);
        const Played played = Play(s.name, s.scene, c.seconds, 3.0, c.washedOut);
        std::printf(
            "%s (%zu KB): peak %.0f MB%s, first frame %.2f s after the start, %.1f "
            "frames a second, ends %.3f s after SIGTERM\n",
            s.name.c_str(), s.scene.size() / 1024, played.peakMegabytes,
            played.gaveUp ? " (ended at the ceiling)" : "", played.firstSceneSeconds,
            played.FramesPerSecond(), played.endSeconds);
        EXPECT_FALSE(played.gaveUp) << "ended at " << GiveUpMegabytes << " MB";
        EXPECT_LT(played.peakMegabytes, 400.0);
        EXPECT_LT(played.firstSceneSeconds, firstBound) << "the window showed the splash";
        if (std::isfinite(played.firstSceneSeconds)) {
            EXPECT_GE(played.FramesPerSecond(), c.framesPerSecond * machine) << "the frames stopped";
        }
        if (played.gaveUp) continue;
        ASSERT_TRUE(played.ended);
        EXPECT_LT(played.endSeconds, endBound);
        EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 0) << played.status;
        EXPECT_FALSE(played.filesLeft) << "files left in the temporary folder";
    }
}

// Scenes of long stored paths: one particle path and one engine line emitter of 1,000,000
// B-spline points, and ten particle paths, ten line emitters and ten growing lines of 200,000
// points each. Each stays under its ceiling of resident memory over 20 s of play (700 MB for
// the single objects, 1,200 MB for the ten), shows its picture within 8 s of the start, and
// ends within half a second of an end signal with status 0 and nothing left in the temporary
// folder. Writing a scene of a million points takes a few seconds at most.
TEST(LongPathScenesOnX, StayUnderTheirCeilingShowTheirPictureAndEndPromptly) {
    using namespace hostile_scenes;
    struct Case {
        PathKind kind;
        int count, points;
        double peakMegabytes;
    };
    const Case cases[] = {
        {PathKind::ParticlePath, 1, 1000000, 700.0},
        {PathKind::LineEmitter, 1, 1000000, 700.0},
        {PathKind::ParticlePath, 10, 200000, 1200.0},
        {PathKind::LineEmitter, 10, 200000, 1200.0},
        {PathKind::GrowingLine, 10, 200000, 1200.0},
    };
    for (const Case& c : cases) {
        const auto writeStart = Clock::now();
        const HostileScene s = LongPaths(c.kind, c.count, c.points);
        const double written = Seconds(Clock::now() - writeStart).count();
        SCOPED_TRACE(s.name);
        EXPECT_LT(written, 5.0) << "writing the scene took " << written << " s";
        const Played played = Play(s.name, s.scene, 20.0, 0.0);
        std::printf(
            "%s (%zu KB, written in %.2f s): peak %.0f MB%s, first frame %.2f s after the "
            "start, ends %.3f s after SIGTERM\n",
            s.name.c_str(), s.scene.size() / 1024, written, played.peakMegabytes,
            played.gaveUp ? " (ended at the ceiling)" : "", played.firstSceneSeconds,
            played.endSeconds);
        EXPECT_FALSE(played.gaveUp) << "ended at " << GiveUpMegabytes << " MB";
        EXPECT_LT(played.peakMegabytes, c.peakMegabytes);
        EXPECT_LT(played.firstSceneSeconds, 8.0) << "the window showed the splash";
        if (played.gaveUp) continue;
        ASSERT_TRUE(played.ended);
        EXPECT_LT(played.endSeconds, 0.5);
        EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 0) << played.status;
        EXPECT_FALSE(played.filesLeft) << "files left in the temporary folder";
    }
}

// Lines of long stored paths in the test window against their twins of 1,000 points along the
// same wave: a growing line and a sliding line of 200,000 points, and ten shooting lines of
// 50,000. Each scene plays 12 s, screenshots taken over 6 s of it; the pixels a line draws are
// those that differ from the plain sky's. The growing line (grown in full, standing still)
// covers at least 0.85 of its twin's pixels; the sliding line's segment at its longest (wholly
// on the path), and the shooting lines' tails on average over the screenshots, cover at least
// 0.85 of as many pixels as their twins'. Each stays under 400 MB and ends within half a second
// of an end signal.
TEST(LongLinesOnX, DrawWhatTheirTwinsOfAThousandPointsDraw) {
    using namespace hostile_scenes;
    Picture skyPicture;
    const Played plain =
        Play("long-lines-plain", PlainSkyScene(), 4.0, 1.0, false, [&](const Picture& w) {
            if (skyPicture.Empty()) skyPicture = w;
        });
    ASSERT_TRUE(plain.ended);
    ASSERT_FALSE(skyPicture.Empty()) << "the plain sky never showed";
    // The pixels of a screenshot that differ from the sky's.
    const auto drawn = [&skyPicture](const Picture& w) {
        std::vector<bool> mask(std::size_t(w.width) * std::size_t(w.height));
        for (int y = 0; y < w.height && y < skyPicture.height; ++y)
            for (int x = 0; x < w.width && x < skyPicture.width; ++x)
                mask[std::size_t(y) * std::size_t(w.width) + std::size_t(x)] =
                    std::abs(w.R(x, y) - skyPicture.R(x, y)) +
                        std::abs(w.G(x, y) - skyPicture.G(x, y)) +
                        std::abs(w.B(x, y) - skyPicture.B(x, y)) >
                    48;
        return mask;
    };
    struct Seen {
        Played played;
        std::vector<std::vector<bool>> frames;
        std::size_t Most() const {
            std::size_t most = 0;
            for (const auto& f : frames)
                most = std::max<std::size_t>(most, std::count(f.begin(), f.end(), true));
            return most;
        }
        double Mean() const {
            double sum = 0;
            for (const auto& f : frames) sum += double(std::count(f.begin(), f.end(), true));
            return frames.empty() ? 0 : sum / double(frames.size());
        }
    };
    const auto play = [&](PathKind kind, int count, int points) {
        const HostileScene s = LongPaths(kind, count, points);
        Seen seen;
        seen.played = Play(s.name, s.scene, 12.0, 6.0, false,
                           [&](const Picture& w) { seen.frames.push_back(drawn(w)); });
        std::printf(
            "%s: peak %.0f MB, ends %.3f s after SIGTERM, %zu screenshots: %.0f pixels drawn on "
            "average, %zu at most\n",
            s.name.c_str(), seen.played.peakMegabytes, seen.played.endSeconds, seen.frames.size(),
            seen.Mean(), seen.Most());
        return seen;
    };
    enum class Measure { Overlap, Most, Mean };
    const struct {
        PathKind kind;
        int count, points;
        Measure measure;
    } cases[] = {
        {PathKind::GrowingLine, 1, 200000, Measure::Overlap},
        {PathKind::SlidingLine, 1, 200000, Measure::Most},
        {PathKind::ShootingLine, 10, 50000, Measure::Mean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PathKindName(c.kind));
        const Seen twin = play(c.kind, c.count, 1000);
        const Seen seen = play(c.kind, c.count, c.points);
        ASSERT_FALSE(twin.frames.empty());
        ASSERT_FALSE(seen.frames.empty());
        ASSERT_GT(twin.Most(), 500u) << "the twin draws its ribbons";
        double share = 0;
        if (c.measure == Measure::Overlap) {
            const std::vector<bool>& a = twin.frames.back();
            const std::vector<bool>& b = seen.frames.back();
            std::size_t inA = 0, inBoth = 0;
            for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
                inA += a[k];
                inBoth += a[k] && b[k];
            }
            share = double(inBoth) / double(inA);
        } else if (c.measure == Measure::Most) {
            share = double(seen.Most()) / double(twin.Most());
        } else {
            share = seen.Mean() / twin.Mean();
        }
        std::printf("%s of %d points: %.3f of the twin's pixels\n", PathKindName(c.kind).c_str(),
                    c.points, share);
        EXPECT_GE(share, 0.85);
        for (const Seen* p : {&twin, &seen}) {
            EXPECT_FALSE(p->played.gaveUp);
            EXPECT_LT(p->played.peakMegabytes, 400.0);
            ASSERT_TRUE(p->played.ended);
            EXPECT_LT(p->played.endSeconds, 0.5);
            EXPECT_TRUE(WIFEXITED(p->played.status) && WEXITSTATUS(p->played.status) == 0);
        }
    }
}

}  // namespace
