// A scene per fixed-function layer played by the saver application in its test window, its
// images taken from common_res.dll beside the test: two scene frames a second apart differ
// where the layer moves (the water rings, the falling glyphs, the lake, the swaying ball).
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
#include "tests/player/resources_support.h"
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

namespace objects = tools::scene_objects;

// A show of one slide whose layer is the derived layer `layer` over common_res.dll's picture 6.
std::vector<BYTE> Scene(const tools::ObjectWriter& layer) {
    tools::SceneLayer l;
    l.derived = layer;
    return tools::WriteScene(tools::OneSlide({}, l));
}

struct Played {
    std::vector<D3DCOLOR> before, after;
    UINT width = 0;
};

constexpr int Frames = 24;

using platform::resources::PackItem;
using platform::resources::ResourceKey;

// The program's fallback picture (built-in image 2), the height image a lake without a stored
// bump map computes its map from: rings of rising and falling grey.
PackItem FallbackPicture() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r = std::sqrt(double((x - 32) * (x - 32) + (y - 32) * (y - 32)));
            const auto v = std::uint8_t(127.5 + 127.5 * std::sin(r * 0.8));
            rgba.insert(rgba.end(), {v, v, v, 255});
        }
    const std::vector<std::uint8_t> png = resources_test::EncodePng(64, 64, rgba);
    return {ResourceKey::Name(u"DDS"), ResourceKey::Number(2),
            std::vector<BYTE>(png.begin(), png.end())};
}

// The first scene frames of the test window, then one more a second later.
Played Play(const std::vector<BYTE>& scene, std::vector<PackItem> items = {}) {
    items.push_back({ResourceKey::Name(u"DDS"), ResourceKey::Number(107), scene});
    std::vector<BYTE> pack = platform::resources::WritePack(items);
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
    saver_test::UseMonitors(1, 640, 480);
    saver_test::SetCommandLine({"lumen-reel", "/t"});
    Played out;
    {
        TestApp app;
        EXPECT_EQ(app.Create(nullptr), S_OK);
        app.CreateDevices();
        // Splash, load, then scene frames enough for the rain to fill the columns.
        for (int i = 0; i < Frames - 1 && !app.errorMode; ++i) app.RenderFrame();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!app.errorMode) app.RenderFrame();
        EXPECT_FALSE(app.errorMode) << std::hex << app.errorCode;
        EXPECT_EQ(app.frames.size(), std::size_t(Frames));
        if (app.frames.size() == std::size_t(Frames)) {
            out.before = app.frames[Frames - 2];
            out.after = app.frames[Frames - 1];
        }
        out.width = app.backBufferDesc.Width;
        app.ShutdownSaver();
    }
    platform::resources::SetProgramPackForTesting(nullptr, 0);
    MusicPlaylist::Get().Clear();
    saver_test::PumpMessages();
    return out;
}

// Pixels whose channels differ by more than 8, in the rows from `top` to `bottom` (fractions).
int Moved(const Played& p, float top = 0.0f, float bottom = 1.0f) {
    if (p.before.empty() || p.width == 0) return 0;
    const UINT h = UINT(p.before.size() / p.width);
    int n = 0;
    for (UINT y = UINT(top * float(h)); y < UINT(bottom * float(h)); ++y)
        for (UINT x = 0; x < p.width; ++x) {
            const std::size_t i = std::size_t(y) * p.width + x;
            if (!d3d9_test::ColorNear(p.before[i], p.after[i], 8)) ++n;
        }
    return n;
}

class FixedLayerApplication : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        MusicPlaylist::Get().Clear();
        saver_test::PumpMessages();
    }
    void TearDown() override {
        saver_test::PumpMessages();
        platform::display::ConfigureHeadless({});
        MusicPlaylist::Get().Clear();
    }
};

TEST_F(FixedLayerApplication, WaterRingsSpread) {
    const Played p = Play(Scene(objects::WaterRingLight()));
    EXPECT_GT(Moved(p), 500);
}

TEST_F(FixedLayerApplication, GlyphsFall) {
    const Played p = Play(Scene(objects::MatrixCodeLight()));
    int green = 0;
    for (D3DCOLOR c : p.after)
        if (((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 60) ++green;
    EXPECT_GT(green, 500);
    EXPECT_GT(Moved(p), 500);
}

TEST_F(FixedLayerApplication, TheLakeRipplesAndThePictureAboveStaysStill) {
    const Played p = Play(Scene(objects::FakeLake2D()), {FallbackPicture()});
    // The picture fills the window's height; the lake is its lower 37.5 %.
    EXPECT_EQ(Moved(p, 0.0f, 0.6f), 0);
    EXPECT_GT(Moved(p, 0.64f, 1.0f), 500);
}

TEST_F(FixedLayerApplication, TheGlassBallSways) {
    const Played p = Play(Scene(objects::GlassBallLight()));
    EXPECT_GT(Moved(p), 500);
}

}  // namespace
