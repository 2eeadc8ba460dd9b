// The built-in scene as the saver shows it with the default settings (picture position Fill):
// full screen on screens of five shapes and in the test window, each text with its panel,
// glow and shadow lies inside the screen and its letters inside their panel; over a minute in
// the test window a text's panel never shows without the text, and the texts fade rather than
// cut. A text's pixels are found by drawing the same moment once more without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "player/CZedezScreensaver.h"
#include "player/FrameClock.h"
#include "player/VX_AudioFile.h"
#include "player/VX_SlideShow_Light.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/player/saver_fixture.h"
#include "text3d/KVI_2DTex.h"

namespace {

using saver_test::SetCommandLine;
using saver_test::UseMonitors;

const char16_t* const TextNames[] = {u"Title", u"Subtitle"};
constexpr int Texts = 2;

struct Frame {
    int width = 0, height = 0;
    std::vector<D3DCOLOR> pixels;
    D3DCOLOR At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

int Channel(D3DCOLOR c, int shift) { return int((c >> shift) & 0xFF); }
int Sum(D3DCOLOR c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0); }
bool Differs(D3DCOLOR a, D3DCOLOR b) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 6) return true;
    return false;
}

// The saver application that, on the frames it is asked for, draws the same moment again
// without the title and without the subtitle, or once without both; the objects do not move
// between the drawings. Such a frame's objects are first updated to their time and then twice
// more by no time: a path particle's sideways swing takes effect an update or two late, and
// the streams are to stand still across the drawings.
class TextFramesApp : public CZedezScreensaver {
public:
    HRESULT RenderScene() override {
        const bool take = capture && currentScene && currentScene->sceneLoaded;
        if (take)
            for (int i = 0; i < 3; ++i) currentScene->document->root->Update(appTime);
        const HRESULT hr = CZedezScreensaver::RenderScene();
        if (!take) return hr;
        whole = Read();
        auto& objects = currentScene->document->root->slides.front()->firstObjects;
        const std::vector<VX_SafePtr<KVI_RenderObj>> all = objects;
        for (int i = 0; i < (eachText ? Texts : 1); ++i) {
            objects.clear();
            for (const auto& object : all)
                if (!IsText(object.Get(), i) && (eachText || !IsText(object.Get(), 1)))
                    objects.push_back(object);
            EXPECT_EQ(objects.size() + (eachText ? 1 : Texts), all.size()) << "the texts";
            CZedezScreensaver::RenderScene();
            without[i] = Read();
        }
        objects = all;
        return hr;
    }
    bool capture = false;
    // Each text left out in a drawing of its own, else both in one (`without[0]`).
    bool eachText = true;
    Frame whole, without[Texts];

private:
    static bool IsText(KVI_RenderObj* object, int i) {
        auto* t = dynamic_cast<KVI_TextObj*>(object);
        return t && dynamic_cast<KVI_2DTex*>(t->Text()) && t->Text()->name == TextNames[i];
    }
    Frame Read() {
        return {int(backBufferDesc.Width), int(backBufferDesc.Height),
                d3d9_test::ReadBackBuffer(device)};
    }
};

// Plays the built-in scene from its first frame, a frame every `frameStep` seconds of simulated
// time, and calls `seen` (application, time) after each frame from `from` up to `to`, until it
// returns false.
template <typename Seen>
void Play(const std::vector<std::string>& commandLine, double frameStep, double from, double to,
          Seen seen) {
    // Every play starts from the default settings (no stored picture position: Fill) and an
    // empty playlist.
    std::filesystem::remove(platform::registry::StorePath());
    ResetSettingsCachesForTesting();
    MusicPlaylist::Get().Clear();
    saver_test::PumpMessages();
    platform::clock::UseSimulatedClockForTesting(true);
    {
        SetCommandLine(commandLine);
        TextFramesApp app;
        ASSERT_EQ(app.Create(nullptr), S_OK);
        QueryFrameClock(TimerStart);
        app.CreateDevices();
        app.RenderFrame();  // the splash
        app.RenderFrame();  // the scene loads
        ASSERT_FALSE(app.errorMode) << std::hex << app.errorCode;
        const int frames = int(std::lround(to / frameStep));
        for (int i = 1; i <= frames && !app.errorMode; ++i) {
            platform::clock::AdvanceSimulatedClockForTesting(
                std::int64_t(std::llround(frameStep * 1e9)));
            app.capture = i * frameStep >= from - 1e-9;
            app.RenderFrame();
            if (app.capture && !seen(app, i * frameStep)) break;
        }
        EXPECT_FALSE(app.errorMode) << std::hex << app.errorCode;
        app.ShutdownSaver();
    }
    platform::clock::UseSimulatedClockForTesting(false);
    MusicPlaylist::Get().Clear();
    saver_test::PumpMessages();
}

struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    int pixels = 0;
    void Add(int x, int y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ++pixels;
    }
};

// Where one text shows in a frame against the same frame without it: every pixel it changes
// (its footprint: panel, glow, shadow and letters), its letters (much brighter than the scene
// below: the title is gold, the subtitle white) and its panel (darker than the scene below).
struct TextPixels {
    Box footprint, letters, panel;
};
TextPixels Find(const Frame& whole, const Frame& without) {
    TextPixels t;
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < whole.width; ++x) {
            const D3DCOLOR a = whole.At(x, y), b = without.At(x, y);
            if (!Differs(a, b)) continue;
            t.footprint.Add(x, y);
            if (Sum(a) - Sum(b) > 150 && Sum(a) > 450) t.letters.Add(x, y);
            if (Sum(b) - Sum(a) > Sum(b) / 5) t.panel.Add(x, y);
        }
    return t;
}

std::string Name(int i) { return i == 0 ? "title" : "subtitle"; }

class BuiltInSceneView : public ::testing::Test {
protected:
    void TearDown() override { platform::display::ConfigureHeadless({}); }
};

// Three seconds in (both texts have faded in and are shown), full screen at each size and in
// the test window: each text shows whole, clear of the screen's edges, with its letters inside
// its panel.
TEST_F(BuiltInSceneView, EveryTextLiesInsideTheScreenAtEveryShape) {
    struct Screen {
        int width, height;
        const char* mode;
    };
    const Screen screens[] = {{1920, 1080, "/s"}, {1920, 1200, "/s"}, {1600, 1200, "/s"},
                              {1280, 1024, "/s"}, {2560, 1080, "/s"},
                              {1024, 768, "/t"}};  // the test window is 600 x 400
    for (const Screen& s : screens) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " " << s.mode);
        UseMonitors(1, DWORD(s.width), DWORD(s.height));
        bool seen = false;
        Play({"lumen-reel", s.mode}, 0.2, 3.0, 3.0, [&](TextFramesApp& app, double) {
            seen = true;
            const int w = app.whole.width, h = app.whole.height;
            if (app.whole.pixels.empty()) return false;
            if (std::string(s.mode) == "/s") {
                EXPECT_EQ(w, s.width);
                EXPECT_EQ(h, s.height);
            }
            // Clear of every edge by a fiftieth of the screen's height.
            const int margin = h / 50;
            TextPixels found[Texts];
            for (int i = 0; i < Texts; ++i) {
                SCOPED_TRACE(Name(i));
                const TextPixels& t = found[i] = Find(app.whole, app.without[i]);
                EXPECT_GT(t.footprint.pixels, w * h / 400) << "the text shows";
                EXPECT_GE(t.footprint.x0, margin);
                EXPECT_GE(t.footprint.y0, margin);
                EXPECT_LT(t.footprint.x1, w - margin);
                EXPECT_LT(t.footprint.y1, h - margin);
                // The letters show and lie within the panel, clear of its ends.
                EXPECT_GT(t.letters.pixels, t.footprint.pixels / 50) << "the letters show";
                EXPECT_GT(t.panel.pixels, t.footprint.pixels / 4) << "the panel shows";
                const int room = std::max(2, h / 200);
                EXPECT_GE(t.letters.x0, t.panel.x0 + room);
                EXPECT_LE(t.letters.x1, t.panel.x1 - room);
                EXPECT_GE(t.letters.y0, t.panel.y0 + room);
                EXPECT_LE(t.letters.y1, t.panel.y1 - room);
            }
            // The title stands above the subtitle, apart from it.
            EXPECT_LT(found[0].footprint.y1, found[1].footprint.y0);
            return false;
        });
        EXPECT_TRUE(seen);
        if (HasFailure()) return;
    }
}

// How much of a text and of its panel a frame shows, each from 0 (gone) to 1 (as in the
// reference frame, where the text is shown whole): the letters' light over the scene below
// them and the panel's shade of it, measured on the pixels where the reference shows each.
struct Shown {
    double letters = 0, panel = 0;
};
class TextPresence {
public:
    TextPresence(const Frame& whole, const Frame& without) : reference(whole) {
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                const int a = Sum(whole.At(x, y)), b = Sum(without.At(x, y));
                if (a - b > 250 && a > 450) letters.push_back({x, y});
                if (b > 90 && b - a > b / 4) panel.push_back({x, y, double(b - a) / b});
            }
    }
    bool Usable() const { return letters.size() > 20 && panel.size() > 200; }
    Shown In(const Frame& whole, const Frame& without) const {
        Shown s;
        double sum = 0;
        int n = 0;
        for (const Spot& p : letters) {
            // The letters' colour is the reference's there: light of the frame over the scene
            // below, against the full light of that colour over the same scene.
            const int below = Sum(without.At(p.x, p.y));
            const int full = Sum(reference.At(p.x, p.y)) - below;
            if (full < 60) continue;
            sum += double(Sum(whole.At(p.x, p.y)) - below) / full;
            ++n;
        }
        s.letters = n ? sum / n : 0;
        sum = 0, n = 0;
        for (const Spot& p : panel) {
            const int below = Sum(without.At(p.x, p.y));
            if (below < 60) continue;
            sum += (double(below - Sum(whole.At(p.x, p.y))) / below) / p.shade;
            ++n;
        }
        s.panel = n ? sum / n : 0;
        return s;
    }

private:
    struct Spot {
        int x, y;
        double shade = 0;  // the panel's share of the light below, in the reference
    };
    Frame reference;
    std::vector<Spot> letters, panel;
};

// A minute in the test window, a frame every fifth of a second (the longest step the objects
// take): whenever a panel shows, its text shows with it; the texts come and go in fades of
// several frames (no frame-to-frame jump), and each goes at least once.
TEST_F(BuiltInSceneView, PanelsComeAndGoWithTheirTextsInFades) {
    UseMonitors(1, 1024, 768);
    std::vector<TextPresence> presence;
    std::vector<Shown> last(Texts);
    std::vector<double> least(Texts, 1.0), most(Texts, 0.0);
    int frames = 0;
    Play({"lumen-reel", "/t"}, 0.2, 3.0, 63.0, [&](TextFramesApp& app, double t) {
        ++frames;
        const bool separate = app.eachText;
        if (presence.empty()) {
            // The reference: three seconds in, both texts are shown whole. Each one's pixels
            // are its own (they lie apart), so the frames after it leave both out at once.
            for (int i = 0; i < Texts; ++i) {
                presence.emplace_back(app.whole, app.without[i]);
                EXPECT_TRUE(presence.back().Usable()) << Name(i);
            }
            app.eachText = false;
            if (HasFailure()) return false;
        }
        for (int i = 0; i < Texts; ++i) {
            const Shown s = presence[std::size_t(i)].In(app.whole, app.without[separate ? i : 0]);
            SCOPED_TRACE(::testing::Message() << Name(i) << " at " << t << " s: letters "
                                              << s.letters << ", panel " << s.panel);
            if (s.panel > 0.15) {
                EXPECT_GT(s.letters, s.panel - 0.25) << "a panel without its text";
            }
            if (frames > 1) {
                EXPECT_LT(std::fabs(s.letters - last[std::size_t(i)].letters), 0.4) << "a cut";
                EXPECT_LT(std::fabs(s.panel - last[std::size_t(i)].panel), 0.4) << "a cut";
            }
            last[std::size_t(i)] = s;
            least[std::size_t(i)] = std::min(least[std::size_t(i)], s.letters);
            most[std::size_t(i)] = std::max(most[std::size_t(i)], s.letters);
        }
        return !HasFailure();  // the first failing frame is enough
    });
    if (HasFailure()) return;
    EXPECT_EQ(frames, 301);
    for (int i = 0; i < Texts; ++i) {
        EXPECT_LT(least[std::size_t(i)], 0.1) << Name(i) << " goes within the minute";
        EXPECT_GT(most[std::size_t(i)], 0.9) << Name(i) << " shows whole";
    }
}

}  // namespace
