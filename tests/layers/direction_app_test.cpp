// Scenes with the direction, centre and line effects, played by the saver application in its
// test window: the scene is the program's own scene resource, the effects' files come from
// common_res.dll beside the test, and the scene frame read back from the device is compared
// with the same scene without the effect.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/win32/registry.h"
#include "platform/win32/resource_pack.h"
#include "player/CZedezScreensaver.h"
#include "player/SaverSettings.h"
#include "player/VX_AudioFile.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/player/saver_fixture.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace {

class TestApp : public CZedezScreensaver {
public:
    HRESULT RenderScene() override {
        HRESULT hr = CZedezScreensaver::RenderScene();
        if (device) frames.push_back(d3d9_test::ReadBackBuffer(device));
        return hr;
    }
    std::vector<std::vector<D3DCOLOR>> frames;
};

using Writer = tools::ObjectWriter;
namespace objects = tools::scene_objects;

// A show of one slide whose plain layer shows common_res.dll's picture 6 (256 x 256), with the
// given objects.
std::vector<BYTE> Scene(const std::vector<Writer>& objects) {
    return tools::WriteScene(tools::OneSlide(objects));
}

// The last frame of the test window for the scene (splash, load, then scene frames for a
// little over the objects' half-second fade-in).
std::vector<D3DCOLOR> SceneFrame(const std::vector<BYTE>& scene, UINT& w) {
    using platform::resources::PackItem;
    using platform::resources::ResourceKey;
    std::vector<PackItem> items = {{ResourceKey::Name(u"DDS"), ResourceKey::Number(107), scene}};
    std::vector<BYTE> pack = platform::resources::WritePack(items);
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
    saver_test::UseMonitors(1, 1024, 768);
    saver_test::SetCommandLine({"lumen-reel", "/t"});
    std::vector<D3DCOLOR> frame;
    {
        TestApp app;
        EXPECT_EQ(app.Create(nullptr), S_OK);
        app.CreateDevices();
        for (int i = 0; i < 16 && !app.errorMode; ++i) {
            app.RenderFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(app.errorMode) << std::hex << app.errorCode;
        if (app.frames.size() == 16) frame = app.frames.back();
        w = app.backBufferDesc.Width;
        app.ShutdownSaver();
    }
    platform::resources::SetProgramPackForTesting(nullptr, 0);
    MusicPlaylist::Get().Clear();
    saver_test::PumpMessages();
    return frame;
}

int Channel(D3DCOLOR c, int shift) { return int((c >> shift) & 0xFF); }

// The mean absolute channel difference between a at (x, y) and b at (x - dx, y - dy) over
// the rectangle of fractions [x0, x1) x [y0, y1) of the frame.
double Difference(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b, UINT w, double x0,
                  double x1, double y0, double y1, int dx = 0, int dy = 0) {
    const UINT h = UINT(a.size() / w);
    double sum = 0;
    int n = 0;
    for (UINT y = UINT(y0 * h); y < UINT(y1 * h); y += 3)
        for (UINT x = UINT(x0 * w); x < UINT(x1 * w); x += 3) {
            const int sx = int(x) - dx, sy = int(y) - dy;
            if (sx < 0 || sy < 0 || sx >= int(w) || sy >= int(h)) continue;
            for (int s : {0, 8, 16}) {
                sum += std::abs(Channel(a[y * w + x], s) - Channel(b[UINT(sy) * w + UINT(sx)], s));
                ++n;
            }
        }
    return n ? sum / n : 0;
}

class DirectionApplication : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        MusicPlaylist::Get().Clear();
        saver_test::PumpMessages();
        plain = SceneFrame(Scene({}), w);
        ASSERT_FALSE(plain.empty());
    }
    void TearDown() override {
        saver_test::PumpMessages();
        platform::display::ConfigureHeadless({});
        MusicPlaylist::Get().Clear();
    }
    std::vector<D3DCOLOR> Play(const Writer& object) {
        std::vector<D3DCOLOR> px = SceneFrame(Scene({object}), w);
        EXPECT_EQ(px.size(), plain.size());
        return px;
    }
    double Middle(const std::vector<D3DCOLOR>& px) {
        return Difference(px, plain, w, 1.0 / 3, 2.0 / 3, 0.25, 0.75);
    }
    UINT w = 0;
    std::vector<D3DCOLOR> plain;
};

TEST_F(DirectionApplication, EachEffectChangesTheScene) {
    struct Case {
        const char* what;
        Writer object;
        double least, most;  // bounds of the mean difference from the plain scene
    };
    const Case cases[] = {
        {"waterfall", objects::WaterfallFX(), 0.3, 60},
        {"cloud", objects::CloudFX(), 2, 200},
        {"radial wave", objects::RadialWaveFX(), 0.3, 60},
        {"rotation", objects::RotationFX(), 2, 200},
        {"bend", objects::BendFX(), 2, 200},
        {"kestrel linear", objects::KestrelLinear(), 0.3, 200},
        {"kestrel radial", objects::KestrelRadial(), 0.3, 200},
        {"kestrel vortical", objects::KestrelVortical(), 0.3, 200},
        {"stretch", objects::StretchFX(), 1, 200},
        {"perspective", objects::PerspectiveFX(), 1, 200},
    };
    for (const Case& c : cases) {
        const std::vector<D3DCOLOR> px = Play(c.object);
        if (px.size() != plain.size()) continue;
        const double d = Middle(px);
        EXPECT_GT(d, c.least) << c.what;
        EXPECT_LT(d, c.most) << c.what << ": the scene is still seen through the effect";
    }
}

TEST_F(DirectionApplication, MoveShiftsTheSceneAlongItsDirection) {
    // Raw 625 moves the picture by an eighth of its height downwards (angle 270), at full
    // fade. The picture is a sky over a horizon: it changes from top to bottom.
    const std::vector<D3DCOLOR> px = Play(objects::MoveFX(625, 270));
    ASSERT_EQ(px.size(), plain.size());
    int best = 0;
    double least = 1e9;
    for (int dy = -200; dy <= 200; dy += 2) {
        const double d = Difference(px, plain, w, 0.4, 0.6, 0.35, 0.65, 0, dy);
        if (d < least) least = d, best = dy;
    }
    EXPECT_GT(best, 20) << "the picture moves down";
    EXPECT_LT(least, 0.25 * Difference(px, plain, w, 0.4, 0.6, 0.35, 0.65)) << best;
}

TEST_F(DirectionApplication, ExpandZoomsAboutTheCentre) {
    const std::vector<D3DCOLOR> px = Play(objects::ExpandFX());  // magnified by 1.5
    ASSERT_EQ(px.size(), plain.size());
    const double centre = Difference(px, plain, w, 0.49, 0.51, 0.49, 0.51);
    const double outer = Difference(px, plain, w, 0.3, 0.7, 0.2, 0.3);
    EXPECT_LT(centre, 3.0) << "the centre stays";
    EXPECT_GT(outer, 3 * centre + 1) << "further out the picture moves";
}

}  // namespace
