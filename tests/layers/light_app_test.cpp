// Scenes with the light, blur, fire, day-to-night, heat-distortion and bump effects and a
// flame-layer slide, played by the saver application in its test window: the scene is the
// program's own scene resource, the effects' files and images come from common_res.dll beside
// the test, and the scene frame read back from the device is compared with the same scene
// without the effect.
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
#include "tests/layers/light_scenes.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/player/saver_fixture.h"

namespace {

using namespace light_scenes;
namespace objects = tools::scene_objects;

class TestApp : public CZedezScreensaver {
public:
    HRESULT RenderScene() override {
        HRESULT hr = CZedezScreensaver::RenderScene();
        if (device) frames.push_back(d3d9_test::ReadBackBuffer(device));
        return hr;
    }
    std::vector<std::vector<D3DCOLOR>> frames;
};

// The last frame of the test window for the scene (splash, load, then scene frames for a
// little over the objects' half-second fade-in).
std::vector<D3DCOLOR> SceneFrame(const std::vector<std::uint8_t>& scene, UINT& w) {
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

struct Change {
    double mean;        // mean absolute channel difference
    double brightness;  // mean signed difference
};

// How the frame differs from the plain one over the rows [top, bottom) of the picture's
// height (fractions), in the middle third across.
Change Compare(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b, UINT w,
               double top = 0.25, double bottom = 0.75) {
    const UINT h = UINT(a.size() / w);
    double sum = 0, signedSum = 0;
    int n = 0;
    for (UINT y = UINT(top * h); y < UINT(bottom * h); y += 3)
        for (UINT x = w / 3; x < 2 * w / 3; x += 3)
            for (int s : {0, 8, 16}) {
                const int d = Channel(a[y * w + x], s) - Channel(b[y * w + x], s);
                sum += std::abs(d);
                signedSum += d;
                ++n;
            }
    return {sum / n, signedSum / n};
}

class LightApplication : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        MusicPlaylist::Get().Clear();
        saver_test::PumpMessages();
        plain = SceneFrame(Scene(-1, {}), w);
        ASSERT_FALSE(plain.empty());
    }
    void TearDown() override {
        saver_test::PumpMessages();
        platform::display::ConfigureHeadless({});
        MusicPlaylist::Get().Clear();
    }
    UINT w = 0;
    std::vector<D3DCOLOR> plain;
};

TEST_F(LightApplication, EachEffectChangesTheSceneAsItShould) {
    enum Sign { Any, Brighter, Darker };
    struct Case {
        const char* what;
        Writer object;
        double least, most;  // bounds of the mean difference from the plain scene
        Sign sign;
    };
    const Case cases[] = {
        {"light", objects::LightFX(), 5, 120, Brighter},
        {"light blended on screen", objects::LightFX_II(true), 10, 200, Brighter},
        {"light blended from a version-1 record: the sum", objects::LightFX_II(false), 10, 200, Darker},
        {"light wave", objects::LightWaveFX(), 3, 200, Brighter},
        {"blur", objects::BlureFX(), 0.2, 30, Any},
        {"fire", objects::FireFX(), 3, 200, Any},
        {"day to night", objects::DayToNight(), 10, 200, Darker},
        {"heat distortion", objects::HeatDistortion(), 0.2, 30, Any},
        {"bump", objects::BumpFX(), 1, 100, Any},
    };
    for (const Case& c : cases) {
        const std::vector<D3DCOLOR> px = SceneFrame(Scene(-1, {c.object}), w);
        ASSERT_EQ(px.size(), plain.size()) << c.what;
        const Change d = Compare(px, plain, w);
        EXPECT_GT(d.mean, c.least) << c.what;
        EXPECT_LT(d.mean, c.most) << c.what << ": the scene is still seen through the effect";
        if (c.sign == Brighter) EXPECT_GT(d.brightness, 0.0) << c.what;
        if (c.sign == Darker) EXPECT_LT(d.brightness, 0.0) << c.what;
    }
}

TEST_F(LightApplication, AFlameSlideBurnsAlongTheBottomAndShimmers) {
    // Without its shimmer the flame layer shows the picture untouched above its band.
    const std::vector<D3DCOLOR> flame = SceneFrame(Scene(0, {}), w);
    ASSERT_EQ(flame.size(), plain.size());
    EXPECT_LT(Compare(flame, plain, w, 0.0, 0.3).mean, 0.5) << "above the band";
    EXPECT_GT(Compare(flame, plain, w, 0.6, 1.0).mean, 3.0) << "the fire in the band";
    // With it, the whole frame shimmers a little, the picture still seen.
    const std::vector<D3DCOLOR> shimmer = SceneFrame(Scene(1, {}), w);
    ASSERT_EQ(shimmer.size(), plain.size());
    const Change above = Compare(shimmer, plain, w, 0.0, 0.3);
    EXPECT_GT(above.mean, 0.05) << "the shimmer moves the picture";
    EXPECT_LT(above.mean, 20.0);
    EXPECT_GT(Compare(shimmer, plain, w, 0.6, 1.0).mean, 3.0);
}

}  // namespace
