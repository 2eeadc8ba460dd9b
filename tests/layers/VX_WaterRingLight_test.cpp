// The water-ring layer drawn offscreen: still water shows the picture, drops move it from
// frame to frame, mode 1 shows the objects under the water; its parameter maps and archive.
#include "layers/VX_WaterRingLight.h"

#include "platform/win32/crt_random.h"
#include "tests/layers/fixed_support.h"
#include "tests/support/PixelFixture.h"
#include "tools/ArchiveWriter.h"

namespace test_support {
namespace {

// The tests run one path: start a layer, reset the water, Update to a time, DrawFrame, then read
// BackBuffer. The water itself lives in the layer's ripple, so a test can set it directly between
// these steps.
class WaterRingTest : public PixelFixture {
protected:
    // The cast is unchecked, so it holds only once a water layer has been started.
    VX_WaterRingLight& Water() { return static_cast<VX_WaterRingLight&>(*layer); }
    // The mode is written before the layer is handed to StartLayer, so the start already sees it.
    void StartWater(int mode = 0) {
        auto made = std::make_unique<VX_WaterRingLight>();
        made->mode.value = mode;
        StartLayer(W, H, std::move(made));
    }
    // Puts every cell of the layer's own grid back to its default value, by reference. The tests
    // take this as flat water and call it after the layer has started, when the grid is there.
    void Still() {
        for (RippleField::Cell& c : Water().ripple.Cells()) c = {};
    }
    // Pixels that differ by more than `tolerance` in a channel.
    static int Differing(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b,
                         int tolerance = 8) {
        int n = 0;
        // Walks the size of a, so b must hold at least as many pixels. The colours are compared
        // whole, without masking off alpha.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!ColorNear(a[i], b[i], tolerance)) ++n;
        return n;
    }
};

TEST_F(WaterRingTest, StillWaterShowsThePicture) {
    StartWater();
    Still();
    // At time 0 no drop is due: the default rate of 0.5 a second needs more than 2 s to pass.
    layer->Update(0.0f);
    DrawFrame();
    const std::vector<D3DCOLOR> pixels = BackBuffer();
    // The picture's gradient, seen through flat water (a small shift away from the centre).
    for (UINT y : {12u, 24u, 36u})
        for (UINT x : {16u, 32u, 48u})
            EXPECT_TRUE(ColorNear(At(pixels, x, y) & 0xFFFFFFu,
                                  GradientPixel(x * 64 / W, y * 48 / H) & 0xFFFFFFu, 24))
                << x << ", " << y;
    // The point (32, 24) is the centre of the 64 x 48 picture, where flat water shifts least,
    // hence 10 here against 24 for the grid of points.
    EXPECT_TRUE(ColorNear(At(pixels, 32, 24) & 0xFFFFFFu, GradientPixel(32, 24) & 0xFFFFFFu, 10));
}

TEST_F(WaterRingTest, DropsMoveTheWaterFromFrameToFrame) {
    StartWater();
    // The strength is changed on a layer that has already started, so its resources are restored
    // before the water is reset.
    Water().dropStrength.value = 100;
    layer->RestoreDeviceResources();
    Still();
    layer->Update(0.0f);
    DrawFrame();
    const std::vector<D3DCOLOR> still = BackBuffer();
    platform::SeedRand(3);
    // Drops are made by hand because the frames below end at 0.2 s, long before the default rate
    // would let one fall.
    for (int i = 0; i < 3; ++i) Water().ripple.Drop();
    std::vector<D3DCOLOR> previous = still;
    for (int frame = 1; frame <= 4; ++frame) {
        layer->Update(0.05f * float(frame));
        DrawFrame();
        const std::vector<D3DCOLOR> now = BackBuffer();
        // Comparing with the frame before, not with the still one, shows that the water keeps
        // moving rather than staying in one disturbed shape.
        EXPECT_GT(Differing(now, previous), 0) << "frame " << frame;
        previous = now;
    }
    EXPECT_GT(Differing(previous, still), 20);
}

TEST_F(WaterRingTest, ModeOneShowsTheObjectsUnderTheWater) {
    StartWater(1);
    EXPECT_TRUE(layer->WantsOffscreen());
    Still();
    layer->Update(0.0f);
    ObjectList objects;
    TestObject& square = Add(objects);
    // A green square over the left half of the picture, drawn off-screen.
    square.draw = [&](VX_ABRender&) {
        // The size is read while drawing, from the target bound at that moment, so the square
        // covers the left half whatever size the off-screen target has.
        const D3DSURFACE_DESC target = GetRenderTargetDesc();
        fixed_test::DrawFlatQuad(device.get(), 0, 0, float(target.Width) / 2, float(target.Height),
                                 0xFF00FF00u);
    };
    DrawFrame(objects);
    // The layer must have left its off-screen state by the end of the frame.
    EXPECT_FALSE(layer->IsOffscreen());
    const std::vector<D3DCOLOR> pixels = BackBuffer();
    // With 64 columns the square ends at x = 32: x = 12 lies under it and x = 52 shows the
    // picture.
    EXPECT_TRUE(ColorNear(At(pixels, 12, 24) & 0xFFFFFFu, 0x00FF00u, 24));
    EXPECT_TRUE(ColorNear(At(pixels, 52, 24) & 0xFFFFFFu, GradientPixel(52, 24) & 0xFFFFFFu, 24));
}

TEST_F(WaterRingTest, AGridAskedBeyondTheCapOnBothSidesStillShowsThePicture) {
    // A square picture; the stored column count 51,100 asks for 65,536 columns and as many
    // rows.
    for (unsigned int columns : {0u, 51100u}) {
        SCOPED_TRACE(testing::Message() << "columns raw " << columns);
        auto made = std::make_unique<VX_WaterRingLight>();
        made->columns.value = columns;
        StartLayer(H, H, std::move(made));
        const RippleField& ripple = Water().ripple;
        EXPECT_GT(ripple.CellCount(), 0u);
        EXPECT_LE(ripple.CellCount(), RippleField::MaxCells);
        // The cap must shrink columns and rows themselves, so that their product still is the
        // number of cells held.
        EXPECT_EQ(ripple.CellCount(), ripple.Columns() * ripple.Rows());
        Still();
        layer->Update(0.0f);
        // Magenta marks a frame in which the layer has drawn nothing.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0);
        DrawFrame();
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        // The picture's middle through flat water, not the cleared frame.
        const D3DCOLOR middle = At(pixels, W / 2, H / 2);
        // The picture is 48 x 48 in a 64 x 48 window, so the window's middle (32, 24) shows
        // picture point (24, 24).
        EXPECT_TRUE(ColorNear(middle & 0xFFFFFFu, GradientPixel(H / 2, H / 2) & 0xFFFFFFu, 24))
            << std::hex << middle;
    }
}

TEST(WaterRingParameters, MapTheRawValues) {
    VX_WaterRingLight l;
    struct Case {
        unsigned int raw;
        float damping;
    };
    // The cases fit two slopes meeting at raw 50: 0.0018 a step below it (49 gives 0.9 + 0.0882)
    // and 0.00018 above it (100 gives 0.99 + 0.009).
    for (const Case c : {Case{0, 0.9f}, Case{49, 0.9882f}, Case{50, 0.99f}, Case{100, 0.999f}}) {
        l.damping.value = c.raw;
        EXPECT_NEAR(l.Damping(), c.damping, 1e-6f) << c.raw;
    }
    EXPECT_FLOAT_EQ(l.dropRate.Derived(), 0.5f);
    // Raw 60 stands for one drop a second, so the default raw 30 gives 0.5.
    l.dropRate.SetValue(60);
    EXPECT_FLOAT_EQ(l.dropRate.Derived(), 1.0f);
    EXPECT_FLOAT_EQ(l.specularPower.Derived(), 40.0f);
    EXPECT_FLOAT_EQ(l.DropStrength(), 0.45f);
    EXPECT_FLOAT_EQ(l.RefractionDepth(), 0.2f);
    // A diverging damping raw reaches the surface held.
    l.damping.value = 4000;
    // Carried on along the upper slope, raw 4000 would be about 1.7, a factor above 1 that makes
    // waves grow at each step; the ripple holds it at MaxDamping.
    l.ripple.SetDamping(l.Damping());
    EXPECT_LE(l.ripple.Damping(), RippleField::MaxDamping);
}

TEST(WaterRingDrops, FallAtTheDropRateAtMostOncePerFrame) {
    struct Case {
        unsigned int rateRaw;
        float frameStep;
        int frames;
        int drops;
    };
    // Default rate (raw 30): one drop after more than 2 s; raw 60: one a second.
    for (const Case c : {Case{30, 0.5f, 9, 1}, Case{60, 0.25f, 9, 1}, Case{60, 0.5f, 9, 3},
                         Case{6000, 0.1f, 10, 10}}) {
        VX_WaterRingLight l;
        l.dropRate.SetValue(c.rateRaw);
        // No device is started here, so the grid is sized by hand before Update works on it.
        l.ripple.Resize(30.0f, 30.0f, 1.0f, 0.25f);
        l.ripple.SetDamping(0.0f);
        int drops = 0;
        for (int i = 1; i <= c.frames; ++i) {
            const float before = l.lastDropTime;
            // Update takes the absolute time, not the step. At raw 60 and 0.5 s frames, 1.0 s is
            // not yet more than one second, so drops fall at 1.5, 3.0 and 4.5 s: three in nine
            // frames.
            l.Update(c.frameStep * float(i));
            if (l.lastDropTime != before) ++drops;
        }
        EXPECT_EQ(drops, c.drops) << c.rateRaw << " at " << c.frameStep;
    }
}

TEST(WaterRingArchive, ReadsBothVersionsAndWritesVersionTwo) {
    {
        tools::ArchiveWriter w;
        // Version 1 stores the mode alone; the other parameters keep their constructor values,
        // such as damping 50.
        w.Header("VX_WaterRingLight", 1).Int(1).Header("VX_2D_Light", 1);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VX_2D_Light> read(archive->Read2DLight());
        auto* l = dynamic_cast<VX_WaterRingLight*>(read.get());
        ASSERT_TRUE(l);
        EXPECT_EQ(l->mode.value, 1);
        EXPECT_EQ(l->damping.value, 50u);
        EXPECT_EQ(archive->Remaining(), 0u);
    }
    tools::ArchiveWriter w;
    // The values all differ, so two fields read in the wrong order would show.
    w.Header("VX_WaterRingLight", 2).UInt(1).UInt(2).UInt(3).UInt(4).UInt(5).UInt(6);
    w.UInt(60).UInt(70).UInt(80).Int(1).Header("VX_2D_Light", 1);
    MemoryArchive archive(w.Data().data(), w.Data().size());
    std::unique_ptr<VX_2D_Light> read(archive->Read2DLight());
    auto* l = dynamic_cast<VX_WaterRingLight*>(read.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->step.value, 1u);
    EXPECT_EQ(l->rows.value, 2u);
    EXPECT_EQ(l->columns.value, 3u);
    EXPECT_EQ(l->dropStrength.value, 4u);
    EXPECT_EQ(l->damping.value, 5u);
    EXPECT_EQ(l->depth.value, 6u);
    EXPECT_EQ(l->dropRate.value, 60u);
    EXPECT_FLOAT_EQ(l->dropRate.Derived(), 1.0f);
    EXPECT_EQ(l->specularLevel.value, 70u);
    EXPECT_FLOAT_EQ(l->specularLevel.Derived(), 0.7f);
    EXPECT_EQ(l->specularPower.value, 80u);
    EXPECT_EQ(l->mode.value, 1);

    // The section written is the record, field by field, up to the base's header.
    tools::ArchiveWriter own;
    own.Header("VX_WaterRingLight", 2).UInt(1).UInt(2).UInt(3).UInt(4).UInt(5).UInt(6);
    own.UInt(60).UInt(70).UInt(80).Int(1);
    const auto m = fixed_test::StoredAndReadBack<VX_WaterRingLight>(*l, own.Data());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->columns.value, 3u);
    EXPECT_EQ(m->specularPower.value, 80u);
    EXPECT_EQ(m->mode.value, 1);

    // Cut short inside the section: no layer.
    tools::ArchiveWriter cut;
    // Two of the nine unsigned values and no mode: the reader must give null rather than a
    // half-filled layer.
    cut.Header("VX_WaterRingLight", 2).UInt(1).UInt(2);
    MemoryArchive short_(cut.Data().data(), cut.Data().size());
    EXPECT_EQ(short_->Read2DLight(), nullptr);
}

}  // namespace
}  // namespace test_support
