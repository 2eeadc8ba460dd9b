// The glass-ball layer: its generated textures (every gradient level written), its own turn
// clock, the archive, and the frame drawn offscreen inside the ball with the environment
// around it, still or scrolling.
#include "layers/VX_GlassBallLight.h"

#include <cmath>

#include "tests/layers/fixed_support.h"
#include "tests/support/PixelFixture.h"
#include "tools/ArchiveWriter.h"

namespace test_support {
namespace {

constexpr COLORREF Red = 0x000000FFu;  // COLORREF: red in the lowest byte
constexpr COLORREF Blue = 0x00FF0000u;

TEST(GlassBallTextures, BumpIsASphereOfRadius128AndTheMaskCoversOutsideTheDisc) {
    const std::vector<std::uint32_t> bump = VX_GlassBallLight::BumpTexels();
    ASSERT_EQ(bump.size(), 65536u);
    auto du = [&](int r, int c) { return std::int16_t(bump[std::size_t(r) * 256 + c] & 0xFFFF); };
    auto dv = [&](int r, int c) { return std::int16_t(bump[std::size_t(r) * 256 + c] >> 16); };
    int outside = 0;
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            const int d = (r - 128) * (r - 128) + (c - 128) * (c - 128);
            if (d > 130 * 130) {
                ++outside;
                EXPECT_EQ(bump[std::size_t(r) * 256 + c], 0u) << r << ", " << c;
            }
        }
    EXPECT_GT(outside, 10000);
    for (int r = 0; r < 256; ++r) EXPECT_EQ(bump[std::size_t(r) * 256 + 255], 0u);
    // The slope points outwards: left of the centre the height rises to the right.
    EXPECT_LT(du(128, 60), 0);
    EXPECT_GT(du(128, 200), 0);
    EXPECT_LT(dv(60, 128), 0);
    EXPECT_GT(dv(200, 128), 0);
    EXPECT_EQ(du(128, 128),
              std::int16_t(std::trunc(std::atan(128.0 - std::sqrt(16383.0)) * 16297.466)));

    const std::vector<std::uint8_t> mask = VX_GlassBallLight::DiscMaskTexels();
    ASSERT_EQ(mask.size(), 1024u * 1024u);
    EXPECT_EQ(mask[512 * 1024 + 512], 0);
    EXPECT_EQ(mask[512 * 1024 + 512 + 507], 0);
    EXPECT_EQ(mask[512 * 1024 + 512 + 509], 255);
    EXPECT_EQ(mask[0], 255);
}

TEST(GlassBallTextures, GradientRunsTopToBottomWithAlphaZero) {
    struct Case {
        unsigned int side, row;
        D3DCOLOR colour;
    };
    for (const Case c :
         {Case{256, 0, 0x00FF0000u}, Case{256, 255, 0x000000FFu}, Case{256, 51, 0x00CC0033u},
          Case{1, 0, 0x00FF0000u}, Case{2, 1, 0x000000FFu}}) {
        const std::vector<D3DCOLOR> t = VX_GlassBallLight::GradientTexels(Red, Blue, c.side);
        EXPECT_EQ(t[std::size_t(c.row) * c.side], c.colour) << c.side << " row " << c.row;
        EXPECT_EQ(t[std::size_t(c.row) * c.side + c.side - 1], c.colour);
    }
}

TEST(GlassBallClock, IsEachLayersOwnAndStepsAsEveryClock) {
    VX_GlassBallLight a, b;
    a.Update(10.0f);
    a.Update(10.1f);
    // A layer that starts later, or a clock that jumps, does not move the other's angle.
    b.Update(500.0f);
    b.Update(1000.0f);
    EXPECT_NEAR(a.angle, 0.1f * 0.99f * 0.0625f, 1e-6f);
    EXPECT_NEAR(b.angle, 0.2f * 0.99f * 0.0625f, 1e-6f);
    b.Update(2.0f);  // backwards: no step
    EXPECT_NEAR(b.angle, 0.2f * 0.99f * 0.0625f, 1e-6f);

    // Mode 3 sways from 1 to -1 and back over 32 / speed seconds; mode 0 stays still.
    VX_GlassBallLight sway;
    const float period = 32.0f / sway.turnSpeed.Derived();
    EXPECT_NEAR(period, 32.32f, 0.01f);
    float t = 0.0f;
    sway.Update(t);
    EXPECT_FLOAT_EQ(sway.swayValue, 1.0f);
    while (t < period / 2) sway.Update(t += 0.1f);
    EXPECT_NEAR(sway.swayValue, -1.0f, 0.02f);
    while (t < period) sway.Update(t += 0.1f);
    EXPECT_NEAR(sway.swayValue, 1.0f, 0.02f);
    VX_GlassBallLight still;
    still.turnMode.value = 0;
    still.Update(1.0f);
    still.Update(1.1f);
    EXPECT_EQ(still.angle, 0.0f);
    EXPECT_EQ(still.swayValue, 0.0f);
}

TEST(GlassBallArchive, VersionOneTurnSpeedIsConverted) {
    for (int version : {1, 2}) {
        tools::ArchiveWriter w;
        w.Header("VX_GlassBallLight", version);
        for (int i = 0; i < 4; ++i) w.WString("common_res.dll").Int64(58 + i);
        w.UInt(30).Int(-7).Int(9).UInt(80).UInt(40);
        w.Int(4).Int(5).Int(6).Int(7).Int(2).Int(Red).Int(Blue);
        w.Header("VX_2D_Light", 1);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VX_2D_Light> read(archive->Read2DLight());
        auto* l = dynamic_cast<VX_GlassBallLight*>(read.get());
        ASSERT_TRUE(l);
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(l->turnSpeed.value, version == 1 ? 53u : 30u);
        EXPECT_EQ(l->overlayLinkA.GetValue(), 58);
        EXPECT_EQ(l->overlayLinkB.GetValue(), 59);
        EXPECT_EQ(l->standLink.GetValue(), 60);
        EXPECT_EQ(l->environmentLink.GetValue(), 61);
        EXPECT_EQ(l->ballOffset.value.x, -7);
        EXPECT_EQ(l->ballOffset.value.y, 9);
        EXPECT_EQ(l->ballSize.value, 80u);
        EXPECT_EQ(l->lensStrength.value, 40u);
        EXPECT_EQ(l->showOverlayA.value, 4);
        EXPECT_EQ(l->showOverlayB.value, 5);
        EXPECT_EQ(l->showStand.value, 6);
        EXPECT_EQ(l->useEnvironmentPicture.value, 7);
        EXPECT_EQ(l->turnMode.value, 2);
        EXPECT_EQ(l->gradientTop.value, Red);
        EXPECT_EQ(l->gradientBottom.value, Blue);
        if (version != 2) continue;
        // The section written is the record, field by field, up to the base's header.
        const auto m =
            fixed_test::StoredAndReadBack<VX_GlassBallLight>(*l, fixed_test::OwnSection(w));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->turnSpeed.value, 30u);
        EXPECT_EQ(m->ballOffset.value.y, 9);
        EXPECT_EQ(m->lensStrength.value, 40u);
    }
}

class GlassBallTest : public PixelFixture {
protected:
    VX_GlassBallLight& Ball() { return static_cast<VX_GlassBallLight&>(*layer); }
    void StartBall(std::function<void(VX_GlassBallLight&)> set = nullptr, UINT w = W, UINT h = H) {
        auto made = std::make_unique<VX_GlassBallLight>();
        made->gradientTop.value = Red;
        made->gradientBottom.value = Blue;
        made->showOverlayA.value = 0;
        made->showOverlayB.value = 0;
        made->turnMode.value = 0;
        if (set) set(*made);
        StartLayer(w, h, std::move(made));
    }
    std::vector<D3DCOLOR> Frame(float t) {
        layer->Update(t);
        DrawFrame();
        return BackBuffer();
    }
};

TEST_F(GlassBallTest, EveryGradientLevelIsWritten) {
    StartBall();
    IDirect3DTexture9* g = Ball().Gradient();
    ASSERT_TRUE(g);
    ASSERT_GT(g->GetLevelCount(), 1u);
    for (DWORD level = 0; level < g->GetLevelCount(); ++level) {
        D3DLOCKED_RECT rect{};
        ASSERT_EQ(g->LockRect(level, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* top = static_cast<const D3DCOLOR*>(rect.pBits);
        EXPECT_EQ(top[0], 0x00FF0000u) << "level " << level;
        g->UnlockRect(level);
    }
}

TEST_F(GlassBallTest, TheFrameShowsInsideTheBallAndTheEnvironmentAround) {
    StartBall();
    EXPECT_TRUE(layer->WantsOffscreen());
    const std::vector<D3DCOLOR> pixels = Frame(0.0f);
    EXPECT_FALSE(layer->IsOffscreen());
    // The middle of the ball: the picture's middle (barely bent there).
    EXPECT_TRUE(ColorNear(At(pixels, 32, 24) & 0xFFFFFFu, GradientPixel(32, 24) & 0xFFFFFFu, 40));
    // Outside the disc the gradient: red above, blue below.
    const D3DCOLOR top = At(pixels, 1, 1), bottom = At(pixels, 1, H - 2);
    EXPECT_GT(d3d9_test::Channel(top, 16), 150);
    EXPECT_LT(d3d9_test::Channel(top, 0), 60);
    EXPECT_GT(d3d9_test::Channel(bottom, 0), 150);
    EXPECT_LT(d3d9_test::Channel(bottom, 16), 60);
    // The sphere bends the picture: left and right of the middle, the picture's own colours
    // move in opposite directions.
    const int leftRed = d3d9_test::Channel(At(pixels, 22, 24), 16);
    const int rightRed = d3d9_test::Channel(At(pixels, 42, 24), 16);
    EXPECT_LT(leftRed, rightRed);
    // The frame stands upright in the ball: along the middle column the picture's rows run
    // downwards (green grows with y), and the left-to-right order holds on every row.
    int lastGreen = -1;
    for (UINT y = 14; y <= 34; y += 4) {
        const int green = d3d9_test::Channel(At(pixels, 32, y), 8);
        EXPECT_GT(green, lastGreen) << "row " << y;
        lastGreen = green;
        EXPECT_LT(d3d9_test::Channel(At(pixels, 26, y), 16),
                  d3d9_test::Channel(At(pixels, 38, y), 16))
            << "row " << y;
    }
}

TEST_F(GlassBallTest, ScrollingMovesTheFrameAndPortraitPicturesStayDefined) {
    StartBall([](VX_GlassBallLight& l) { l.turnMode.value = 1; });
    std::vector<D3DCOLOR> first = Frame(0.0f);
    std::vector<D3DCOLOR> later;
    for (float t = 0.1f; t < 3.0f; t += 0.1f) later = Frame(t);
    int differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (!ColorNear(first[i], later[i], 10)) ++differing;
    EXPECT_GT(differing, 50);
    const std::array<QuadGeometry, 2>& rolling = Ball().RollingGeometry();
    EXPECT_FLOAT_EQ(rolling[0].Left() - rolling[1].Left(), rolling[0].Right() - rolling[0].Left());

    // A portrait picture and one without height give finite transforms.
    for (UINT h : {200u, 0u}) {
        StartBall([](VX_GlassBallLight& l) { l.turnMode.value = 3; }, 20, 200);
        layer->GetScreenQuad().Picture().SetSize(20, h);
        Frame(0.5f);
        const D3DXMATRIX& m = Ball().TextureMatrix();
        for (float f : {m._11, m._22, m._41, m._42}) EXPECT_TRUE(std::isfinite(f)) << h;
    }
}

}  // namespace
}  // namespace test_support
