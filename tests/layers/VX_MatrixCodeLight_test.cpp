// The matrix-code layer drawn offscreen: glyphs fall over the picture and move from frame to
// frame, in front of the objects or behind them, masked by the picture's luminance; its batch
// sizes, restore clamps and archive.
#include "layers/VX_MatrixCodeLight.h"

#include <set>

#include "platform/win32/crt_random.h"
#include "tests/layers/fixed_support.h"
#include "tests/support/PixelFixture.h"
#include "tests/support/spent_allowance.h"
#include "tools/ArchiveWriter.h"

namespace test_support {
namespace {

constexpr COLORREF Green = 0x0000FF00u;  // COLORREF: red in the lowest byte

class MatrixCodeTest : public PixelFixture {
protected:
    VX_MatrixCodeLight& Code() { return static_cast<VX_MatrixCodeLight&>(*layer); }
    // A layer of 4-unit glyphs over the picture, its strip w x h of opaque white.
    void StartCode(std::function<void(VX_MatrixCodeLight&)> set = nullptr, UINT stripW = 4,
                   UINT stripH = 16, std::function<D3DCOLOR(UINT, UINT)> pixel = GradientPixel) {
        auto made = std::make_unique<VX_MatrixCodeLight>();
        made->glyphSize.value = 4;
        made->colour.value = Green;
        made->brightColour.value = Green;
        made->density.value = 100;
        made->spinners.value = 0;
        made->insertionMode.value = 0;
        if (set) set(*made);
        if (stripW > 0) {
            SetPicture(made->glyphLink, stripW, stripH,
                       [](UINT, UINT) -> D3DCOLOR { return 0xFFFFFFFFu; });
        }
        StartLayer(W, H, std::move(made), pixel);
    }
    static int GreenPixels(const std::vector<D3DCOLOR>& p) {
        int n = 0;
        for (D3DCOLOR c : p)
            if (ColorNear(c & 0xFFFFFFu, 0x00FF00u, 40)) ++n;
        return n;
    }
    std::vector<D3DCOLOR> Frames(int n, ObjectList& objects) {
        for (int i = 0; i < n; ++i) {
            layer->Update(0.02f * float(i));
            DrawFrame(objects);
        }
        return BackBuffer();
    }
    std::vector<D3DCOLOR> Frames(int n) {
        ObjectList none;
        return Frames(n, none);
    }
};

TEST_F(MatrixCodeTest, RestoreSizesTheGridAndClampsItsParameters) {
    StartCode([](VX_MatrixCodeLight& l) {
        l.density.value = 0;
        l.glyphSize.value = 0;
    });
    EXPECT_EQ(Code().Params().density, 1u);
    EXPECT_EQ(Code().Params().glyphSize, 1u);
    EXPECT_EQ(Code().Params().glyphCount, 6u);  // a 4 x 16 strip: 4 glyphs and 2 mirrored
    EXPECT_EQ(Code().State()->columns, W + 1);
    EXPECT_EQ(Code().Batches().QuadCount(), (W + 1) * (H + 1));
    Code().density.value = 150;
    layer->RestoreDeviceResources();
    EXPECT_EQ(Code().Params().density, 100u);
    // A glyph link whose picture is missing still gives a glyph count to draw with.
    const VX_ImageFileLink& link = Code().glyphLink;
    document.imageFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}].SetSingle(
        TextureInfo{});
    StartCode(nullptr, 0);
    EXPECT_GE(Code().Params().glyphCount, 1u);
    EXPECT_LE(Code().Params().glyphCount, MatrixCodeState::MaxGlyphs);
    Frames(3);
}

TEST_F(MatrixCodeTest, AGridTheShowHasNoRoomForIsMadeCoarser) {
    // Fifteen other objects hold the allowance: half a share has room for the 825 cells of
    // 2-unit glyphs over the 64 x 48 picture, not for a cell per unit.
    {
        const allowance_test::SpentAllowance others(15);
        platform::SeedRand(2);
        StartCode([](VX_MatrixCodeLight& l) { l.glyphSize.value = 1; });
        EXPECT_EQ(Code().Params().glyphSize, 1u) << "the stored size stays";
        EXPECT_EQ(Code().State()->glyphSize, 2u);
        EXPECT_EQ(Code().Batches().QuadCount(), (W / 2 + 1) * (H / 2 + 1));
        EXPECT_EQ(Code().HeldCells(), Code().Batches().QuadCount());
        EXPECT_GT(GreenPixels(Frames(12)), 40) << "the coarser glyphs fall";
        StartCode();
        EXPECT_EQ(Code().State()->glyphSize, 4u) << "a grid within half a share as stored";
    }
    // With the room back, a cell per unit.
    StartCode([](VX_MatrixCodeLight& l) { l.glyphSize.value = 1; });
    EXPECT_EQ(Code().State()->glyphSize, 1u);
    EXPECT_EQ(Code().HeldCells(), std::size_t(W + 1) * (H + 1));
}

TEST_F(MatrixCodeTest, BatchesHoldAtMostTheQuadsSixteenBitIndicesReach) {
    StartCode();
    QuadBatchList list;
    struct Case {
        unsigned int quads;
        std::vector<unsigned int> batches;
    };
    for (const Case& c : {Case{3185, {3185}}, Case{16383, {16383}}, Case{16384, {16383, 1}},
                          Case{0, {0}}, Case{40000, {16383, 16383, 7234}}}) {
        list.SetQuadCount(c.quads);
        std::vector<unsigned int> sizes;
        for (const auto& b : list.Batches()) sizes.push_back(b->quads);
        EXPECT_EQ(sizes, c.batches) << c.quads;
    }
}

TEST_F(MatrixCodeTest, GlyphsFallOverThePictureFrameByFrame) {
    platform::SeedRand(2);
    StartCode();
    const std::vector<D3DCOLOR> early = Frames(3);
    const std::vector<D3DCOLOR> later = Frames(12);
    EXPECT_GT(GreenPixels(later), 40);
    int differing = 0;
    for (std::size_t i = 0; i < early.size(); ++i)
        if (!ColorNear(early[i], later[i], 8)) ++differing;
    EXPECT_GT(differing, 40);
    // Where no glyph is, the picture shows.
    int picture = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x)
            if (ColorNear(At(later, x, y) & 0xFFFFFFu, GradientPixel(x, y) & 0xFFFFFFu, 12))
                ++picture;
    EXPECT_GT(picture, 100);
}

TEST_F(MatrixCodeTest, InFrontDrawsTheGlyphsOverTheObjects) {
    for (int front : {0, 1}) {
        platform::SeedRand(2);
        StartCode([&](VX_MatrixCodeLight& l) { l.inFront.value = front; });
        ObjectList objects;
        TestObject& cover = Add(objects);
        cover.draw = [&](VX_ABRender&) {
            fixed_test::DrawFlatQuad(device.get(), 0, 0, float(W), float(H), 0xFF0000FFu);
        };
        const std::vector<D3DCOLOR> pixels = Frames(12, objects);
        if (front)
            EXPECT_GT(GreenPixels(pixels), 40);
        else
            EXPECT_EQ(GreenPixels(pixels), 0);
    }
}

TEST_F(MatrixCodeTest, LuminanceMaskHidesGlyphsOverTheDarkPicture) {
    platform::SeedRand(4);
    // Left half black, right half white; the picture itself is not drawn.
    StartCode([](VX_MatrixCodeLight& l) { l.backgroundMode.value = 1; }, 4, 16,
              [](UINT x, UINT) { return x < W / 2 ? 0xFF000000u : 0xFFFFFFFFu; });
    ASSERT_EQ(Code().Mask().size(), 65536u);
    EXPECT_NEAR(Code().Mask()[10], 0.0f, 0.02f);
    EXPECT_NEAR(Code().Mask()[250], 1.0f, 0.02f);
    const std::vector<D3DCOLOR> pixels = Frames(14);
    int left = 0, right = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            if (!ColorNear(At(pixels, x, y) & 0xFFFFFFu, 0x00FF00u, 40)) continue;
            (x < W / 2 - 4 ? left : right)++;
        }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 20);
    // Mode 2 draws nothing behind the glyphs: the target keeps what was there.
    StartCode([](VX_MatrixCodeLight& l) { l.backgroundMode.value = 2; });
    EXPECT_TRUE(Code().Mask().empty());
}

TEST(MatrixCodeArchive, ReadsEveryVersionAndWritesVersionThree) {
    struct Case {
        int version;
        bool link, front;
    };
    for (const Case c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        tools::ArchiveWriter w;
        w.Header("VX_MatrixCodeLight", c.version).UInt(8).UInt(30).UInt(5);
        w.Long(1).Long(2).Long(0).Int(0x112233).Int(0x445566).UInt(40);
        if (c.link) w.WString("C:\\glyphs.png").Int64(12);
        if (c.front) w.Long(1);
        w.Header("VX_2D_Light", 1);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VX_2D_Light> read(archive->Read2DLight());
        auto* l = dynamic_cast<VX_MatrixCodeLight*>(read.get());
        ASSERT_TRUE(l) << c.version;
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(l->glyphSize.value, 8u);
        EXPECT_EQ(l->density.value, 30u);
        EXPECT_EQ(l->spinners.value, 5u);
        EXPECT_EQ(l->twinkle.value, 1);
        EXPECT_EQ(l->backgroundMode.value, 2);
        EXPECT_EQ(l->insertionMode.value, 0);
        EXPECT_EQ(l->colour.value, 0x112233u);
        EXPECT_EQ(l->brightColour.value, 0x445566u);
        EXPECT_FLOAT_EQ(l->fade.Derived(), 0.6f);
        EXPECT_EQ(l->glyphLink.GetValue(), c.link ? 12 : 40);
        EXPECT_EQ(l->inFront.value, c.front ? 1 : 0);
        if (c.version != 3) continue;
        // The section written is the record, field by field, up to the base's header.
        const auto m =
            fixed_test::StoredAndReadBack<VX_MatrixCodeLight>(*l, fixed_test::OwnSection(w));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->colour.value, 0x112233u);
        EXPECT_EQ(m->glyphLink.GetPath(), l->glyphLink.GetPath());
        EXPECT_EQ(m->inFront.value, 1);
    }
}

}  // namespace
}  // namespace test_support
