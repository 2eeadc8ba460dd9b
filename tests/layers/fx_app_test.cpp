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
#include "tests/layers/fx_support.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/player/resources_support.h"
#include "tests/player/saver_fixture.h"

namespace {

using fx_test::ArchiveWriter;
using fx_test::FxFields;
using fx_test::FxSection;

class TestApp : public CZedezScreensaver {
public:
    HRESULT RenderScene() override {
        HRESULT hr = CZedezScreensaver::RenderScene();
        if (device) frames.push_back(d3d9_test::ReadBackBuffer(device));
        return hr;
    }
    std::vector<std::vector<D3DCOLOR>> frames;
};

using Writer = std::function<void(ArchiveWriter&)>;

constexpr char16_t TilePath[] = u"C:\\Scenes\\tile.png";

// A 16 x 16 tile of four coloured quadrants, as the scene stores it.
std::vector<std::uint8_t> Tile() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8, low = y >= 8;
            rgba.insert(rgba.end(), {std::uint8_t(right ? 255 : 0), std::uint8_t(low ? 255 : 0),
                                     std::uint8_t(right && low ? 0 : 255), 255});
        }
    return resources_test::EncodePng(16, 16, rgba);
}

// A show of one slide whose layer shows common_res.dll's picture 6, with the given objects;
// the document carries the tile under TilePath.
std::vector<BYTE> Scene(bool underwater, const std::vector<Writer>& objects) {
    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", 2).Int(1);
    w.Header("VX_SlideContainer", 6).Int(1).Float(1.0f).Float(1.0f).Float(10.0f);
    w.Int(0).WString(u"Slide 0");
    if (underwater) {
        w.Header("FakeUndervater", 2).Header("VX_UnderwaterFX", 1).UInt(400).UInt(20);
        FxFields f;
        f.speedRaw = 25;
        f.effectValue = 88;
        FxSection(w, 4, f);
    }
    w.Header("VX_2D_Light", 2).WString(u"common_res.dll").Int64(6);
    w.Int(int(objects.size()));
    for (const Writer& object : objects) object(w);
    w.Int(0);
    w.Int(0);   // no playlist
    w.Long(1);  // the show's value
    w.Header("VX_DocResManager", 4).Int(1).WString(TilePath).Int64(1);
    w.Int(1).EmbeddedFile(0, u"", Tile(), u"tile.png");
    w.Int(0).Int(0).Int(0).Int(0);
    w.Int(1).Int(0);
    return w.Data();
}

FxFields Mode(int drawMode, int effectId) {
    FxFields f;
    f.drawMode = drawMode;
    f.effectValue = effectId;
    return f;
}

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
    const std::vector<D3DCOLOR> px =
        SceneFrame(Scene(false, {[](ArchiveWriter& w) {
                             w.Header("VX_BackgroundCopy", 1);
                             w.Int(0).Int(0).Int(0).Int(0).Int(0).Int(32);
                             w.Long(0).Long(0);
                             FxSection(w, 4, Mode(1, 75));
                         }}),
                   w);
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
        {"waves", false,
         [](ArchiveWriter& w) {
             w.Header("VX_WavesFX", 1).UInt(400).UInt(100).UInt(30).Long(0);
             FxSection(w, 4, Mode(1, 77));
         },
         0.5, 40},
        {"water", false,
         [](ArchiveWriter& w) {
             w.Header("VX_WaterFX", 1).UInt(20).UInt(20).UInt(20).UInt(20).UInt(40).UInt(30);
             w.UInt(5).Int(0xFFFFFF).WString(u"common_res.dll").Int64(89);
             FxSection(w, 4, Mode(1, 90));
         },
         0.5, 40},
        {"pattern of the scene's tile", false,
         [](ArchiveWriter& w) {
             w.Header("VX_PatternBrush", 1).WString(TilePath).Int64(1);
             w.Long(0).Long(0).UInt(0).UInt(100).UInt(0).UInt(0);
             FxSection(w, 4, Mode(0, 78));
         },
         20, 255},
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
