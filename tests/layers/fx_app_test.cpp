// Scenes with each effect played by the saver application in its test window: the scene is
// the program's own scene resource, the effects' files and images come from common_res.dll
// beside the test, and the scene frame read back from the device is compared with the same
// scene without the effect.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/win32/registry.h"
#include "platform/win32/resource_pack.h"
#include "player/CZedezScreensaver.h"
#include "player/SaverSettings.h"
#include "player/VX_AudioFile.h"
#include "tests/layers/fx_scenes.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/player/saver_fixture.h"

namespace {

using fx_test::Scene;
using fx_test::Writer;

class TestApp : public CZedezScreensaver {
public:
    HRESULT RenderScene() override {
        HRESULT hr = CZedezScreensaver::RenderScene();
        if (device) frames.push_back(d3d9_test::ReadBackBuffer(device));
        return hr;
    }
    std::vector<std::vector<D3DCOLOR>> frames;
};

// The third frame of the test window (splash, load, scene) for the scene.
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
        for (int i = 0; i < 4 && !app.errorMode; ++i) app.RenderFrame();
        EXPECT_FALSE(app.errorMode) << std::hex << app.errorCode;
        if (app.frames.size() == 4) frame = app.frames[3];
        w = app.backBufferDesc.Width;
        app.ShutdownSaver();
    }
    platform::resources::SetProgramPackForTesting(nullptr, 0);
    MusicPlaylist::Get().Clear();
    saver_test::PumpMessages();
    return frame;
}

int Channel(D3DCOLOR c, int shift) { return int((c >> shift) & 0xFF); }

// Mean absolute channel difference between a and b shifted down by dy, over the middle.
double Difference(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b, UINT w, int dy) {
    const UINT h = UINT(a.size() / w);
    double sum = 0;
    int n = 0;
    for (UINT y = h / 4; y < 3 * h / 4; y += 3)
        for (UINT x = w / 3; x < 2 * w / 3; x += 3) {
            const D3DCOLOR p = a[y * w + x], q = b[UINT(int(y) - dy) * w + x];
            for (int s : {0, 8, 16}) sum += std::abs(Channel(p, s) - Channel(q, s));
            n += 3;
        }
    return sum / n;
}

class FxApplication : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        MusicPlaylist::Get().Clear();
        saver_test::PumpMessages();
        plain = SceneFrame(Scene(false, {}), w);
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

TEST_F(FxApplication, BackgroundCopyShowsTheSceneShiftedDown) {
    const std::vector<D3DCOLOR> px = SceneFrame(Scene(false, {fx_test::BackgroundCopyDown(32)}), w);
    ASSERT_EQ(px.size(), plain.size());
    int best = 0;
    double least = Difference(px, plain, w, 0);
    const double unshifted = least;
    const int h = int(px.size() / w);
    for (int dy = 1; dy < h / 4; ++dy) {
        const double d = Difference(px, plain, w, dy);
        if (d < least) least = d, best = dy;
    }
    EXPECT_GT(best, 20) << "the copy is shifted down";
    EXPECT_LT(least, 2.0) << "and otherwise the same picture";
    EXPECT_GT(unshifted, 4 * least + 1.0);
}

TEST_F(FxApplication, WavesWaterPatternAndTheUnderwaterLayerChangeTheScene) {
    struct Case {
        const char* what;
        bool underwater;
        Writer object;
        double least, most;  // bounds of the mean difference from the plain scene
    };
    const Case cases[] = {
        {"waves", false, fx_test::Waves(), 0.5, 40},
        {"water", false, fx_test::Water(), 0.5, 40},
        {"pattern of the scene's tile", false, fx_test::PatternOfTile(), 20, 255},
        {"fake-underwater layer", true, nullptr, 0.5, 40},
    };
    for (const Case& c : cases) {
        std::vector<Writer> objects;
        if (c.object) objects.push_back(c.object);
        const std::vector<D3DCOLOR> px = SceneFrame(Scene(c.underwater, objects), w);
        ASSERT_EQ(px.size(), plain.size()) << c.what;
        const double d = Difference(px, plain, w, 0);
        EXPECT_GT(d, c.least) << c.what;
        EXPECT_LT(d, c.most) << c.what << ": the scene is still seen through the effect";
    }
}

}  // namespace
