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
#include "tests/layers/fx_support.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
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

// A show of one slide whose plain layer shows common_res.dll's picture 6 (256 x 256), with the
// given objects.
std::vector<BYTE> Scene(const std::vector<Writer>& objects) {
    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", 2).Int(1);
    w.Header("VX_SlideContainer", 6).Int(1).Float(1.0f).Float(1.0f).Float(10.0f);
    w.Int(0).WString(u"Slide 0");
    w.Header("VX_2D_Light", 2).WString(u"common_res.dll").Int64(6);
    w.Int(int(objects.size()));
    for (const Writer& object : objects) object(w);
    w.Int(0);
    w.Int(0);   // no playlist
    w.Long(1);  // the show's value
    w.Header("VX_DocResManager", 4).Int(0);
    w.Int(0).Int(0).Int(0).Int(0);
    w.Int(1).Int(0);
    return w.Data();
}

// The "VX_FX_Constructor" section: the draw mode, a link to a compiled effect of the scene's
// own (not our format: the class's file of ours serves it), the whole picture as the quad.
ArchiveWriter& Fx(ArchiveWriter& w, int drawMode, std::uint32_t speedRaw = 1) {
    FxFields f;
    f.drawMode = drawMode;
    f.speedRaw = speedRaw;
    f.effectPath = u"C:\\Scenes\\effect.fxo";
    f.effectValue = 3;
    const float quad[12] = {0, 0, 0, 0, 256, 0, 256, 0, 0, 256, 256, 0};
    std::copy(std::begin(quad), std::end(quad), f.quad);
    return FxSection(w, 4, f);
}

ArchiveWriter& Direction(ArchiveWriter& w, unsigned amplitudeRaw, unsigned angle) {
    return w.Header("VX_DirectionBased", 1).UInt(amplitudeRaw).UInt(angle);
}
ArchiveWriter& Centre(ArchiveWriter& w) {
    return w.Header("VX_CentralBased", 1).Vector3(128, 128, 0);
}
ArchiveWriter& Line(ArchiveWriter& w, unsigned angle) {
    return w.Header("VX_LineBased", 1).UInt(angle).Vector3(128, 128, 0);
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
        {"waterfall",
         [](ArchiveWriter& w) {
             w.Header("VX_WaterfallFX", 1).UInt(0).UInt(4).UInt(30).UInt(0).UInt(0);
             w.WString(u"common_res.dll").Int64(62).Int(0x00402010).Long(0);
             Direction(w, 60, 270);
             Fx(w, 1, 25);
         },
         0.3, 60},
        {"cloud",
         [](ArchiveWriter& w) {
             w.Header("VX_CloudFX", 1).Int(0x00FFFFFF).Int(0x00808080);
             w.WString(u"common_res.dll").Int64(62).WString(u"").Int64(0);
             w.UInt(0).UInt(40).UInt(0).UInt(0).UInt(0).Long(0).UInt(0).UInt(0);
             Direction(w, 0, 0);
             Fx(w, 0);
         },
         2, 200},
        {"radial wave",
         [](ArchiveWriter& w) {
             w.Header("VX_RadialWaveFX", 3).UInt(200).UInt(500).UInt(50).Long(0);
             Centre(w);
             Fx(w, 1, 50);
         },
         0.3, 60},
        {"rotation",
         [](ArchiveWriter& w) {
             w.Header("VX_RotationFX", 1).UInt(1000).UInt(0).Long(0);
             Centre(w);
             Fx(w, 1, 100);  // half a radian a second: well short of a whole turn
         },
         2, 200},
        {"bend",
         [](ArchiveWriter& w) {
             w.Header("VX_BendFX", 2).UInt(200).UInt(0).UInt(50).Long(1);
             Centre(w);
             Fx(w, 1);
         },
         2, 200},
        {"kestrel linear",
         [](ArchiveWriter& w) {
             w.Header("VX_KestrelLinear", 1);
             Direction(w, 100, 90);  // up: the picture changes from top to bottom
             Fx(w, 1, 8);            // 0.8 a second: within the first half cycle for 3 s
         },
         0.3, 200},
        {"kestrel radial",
         [](ArchiveWriter& w) {
             w.Header("VX_KestrelRadial", 2).UInt(100).Long(0);  // on the vertical axis
             Centre(w);
             Fx(w, 1, 8);
         },
         0.3, 200},
        {"kestrel vortical",
         [](ArchiveWriter& w) {
             w.Header("VX_KestrelVortical", 1).UInt(200).UInt(30).Long(0).UInt(200);
             Centre(w);
             Fx(w, 1, 8);
         },
         0.3, 200},
        {"stretch",
         [](ArchiveWriter& w) {
             w.Header("VX_StretchFX", 1).Long(1).UInt(60).UInt(0);
             Line(w, 30);
             Fx(w, 1);
         },
         1, 200},
        {"perspective",
         [](ArchiveWriter& w) {
             w.Header("VX_PerspectiveFX", 3).UInt(400).UInt(1).Long(0).UInt(0);
             Line(w, 0);
             Fx(w, 1);
         },
         1, 200},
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
    const std::vector<D3DCOLOR> px = Play([](ArchiveWriter& w) {
        w.Header("VX_MoveFX", 3).Long(0).UInt(0);
        Direction(w, 625, 270);
        Fx(w, 1, 50);
    });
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
    const std::vector<D3DCOLOR> px = Play([](ArchiveWriter& w) {
        w.Header("VX_ExpandFX", 2).UInt(100).UInt(0).Long(0);  // magnified by 1.5
        Centre(w);
        Fx(w, 1, 50);
    });
    ASSERT_EQ(px.size(), plain.size());
    const double centre = Difference(px, plain, w, 0.49, 0.51, 0.49, 0.51);
    const double outer = Difference(px, plain, w, 0.3, 0.7, 0.2, 0.3);
    EXPECT_LT(centre, 3.0) << "the centre stays";
    EXPECT_GT(outer, 3 * centre + 1) << "further out the picture moves";
}

}  // namespace
