// The fake-lake layer: its geometry from the lake fraction (raw 100 and out-of-range sizes
// included), the turning bump matrix, the archive, and the lake drawn offscreen mirroring the
// picture above it and rippling over time.
#include "layers/FakeLake2D.h"

#include <cmath>

#include "tests/support/PixelFixture.h"
#include "tests/scene/RecordingStream.h"
#include "tools/ArchiveWriter.h"

namespace test_support {
namespace {

class FakeLakeTest : public PixelFixture {
protected:
    FakeLake2D& Lake() { return static_cast<FakeLake2D&>(*layer); }
    void StartLake(std::function<void(FakeLake2D&)> set = nullptr, UINT w = W, UINT h = H,
                   std::function<D3DCOLOR(UINT, UINT)> pixel = GradientPixel) {
        auto made = std::make_unique<FakeLake2D>();
        if (set) set(*made);
        StartLayer(w, h, std::move(made), std::move(pixel));
    }
    // A V8U8 map of diagonal waves kept by the document under the lake's key.
    void StoreBumpMap(FakeLake2D& lake) {
        Ref<IDirect3DTexture9> t;
        ASSERT_EQ(
            device->CreateTexture(32, 32, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, t.out(), nullptr),
            D3D_OK);
        D3DLOCKED_RECT r{};
        ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                auto* p = static_cast<std::int8_t*>(r.pBits) + y * r.Pitch + 2 * x;
                p[0] = std::int8_t(std::lround(120 * std::sin((x + y) * 0.6)));
                p[1] = std::int8_t(std::lround(120 * std::cos((x - y) * 0.6)));
            }
        t->UnlockRect(0);
        t->AddRef();
        document.texturesByKey[lake.bumpKey].Attach(t.get());
    }
};

TEST_F(FakeLakeTest, GeometryFollowsTheLakeFraction) {
    StartLake(nullptr, 1024, 768);
    const QuadGeometry q = Lake().LakeQuad();
    EXPECT_FLOAT_EQ(q.Top(), 480.0f);
    EXPECT_FLOAT_EQ(q.Bottom(), 768.0f);
    EXPECT_FLOAT_EQ(q.corners[QuadGeometry::TopLeft].v, 0.625f);
    EXPECT_FLOAT_EQ(q.corners[QuadGeometry::BottomLeft].v, 0.25f);
    struct Case {
        unsigned int raw;
        float f;
    };
    // Raw 0 gives half the picture, raw 100 no lake; past 100 the lake stays empty.
    for (const Case c :
         {Case{0, 0.5f}, Case{25, 0.375f}, Case{60, 0.2f}, Case{100, 0.0f}, Case{400, 0.0f}}) {
        Lake().lakeFraction.SetValue(c.raw);
        EXPECT_FLOAT_EQ(Lake().LakeFraction(), c.f) << c.raw;
        // The shore band is 7 picture pixels high whatever the fraction.
        EXPECT_FLOAT_EQ(Lake().ShoreHeight(), -7.0f) << c.raw;
        Lake().SetupLakeGeometry();
    }
    for (const int n : {-4, 0, 3, 6, 24, 1000}) {
        Lake().reflectionSize.value = n;
        EXPECT_EQ(Lake().ReflectionSize(), std::clamp(n, 0, 6)) << n;
    }
}

// The reflection's copy, made at the first draw, is 128 << reflection size texels square, but
// no larger than the largest target the lake is drawn on needs (the 64 x 48 back buffer, or
// three times it when the slide reads the frame), for the picture placed to fill it.
TEST_F(FakeLakeTest, TheReflectionCopyIsNoLargerThanTheTargetNeeds) {
    struct Case {
        UINT pictureW, pictureH;
        int reflectionSize;
        bool readers;
        UINT side;
    };
    const Case cases[] = {
        {1024, 768, 2, false, 128},  // 64 x 48 filled: 64 / 0.8 = 80 texels
        {1024, 768, 2, true, 256},   // 192 x 144: 240 texels
        {1024, 768, 0, true, 128},   // the smallest copy as it was
        {64, 480, 6, false, 1024},   // tall: filled 64 x 480, 600 texels (not 8192)
        {64, 480, 2, false, 512},    // below the cap the reflection size as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictureW << "x" << c.pictureH << " n "
                                        << c.reflectionSize << " readers " << c.readers);
        StartLake(
            [&](FakeLake2D& l) {
                l.reflectionSize.value = c.reflectionSize;
                l.SetFrameReaders(c.readers);
            },
            c.pictureW, c.pictureH);
        DrawFrame();
        ASSERT_TRUE(Lake().reflection.texture);
        D3DSURFACE_DESC desc{};
        Lake().reflection.texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.side);
        EXPECT_EQ(desc.Height, c.side);
    }
}

// The capped copy of a photograph-like (smooth) picture shows the same lake as a larger copy
// (four times the side here).
TEST_F(FakeLakeTest, TheCappedReflectionShowsTheSameLakeAsALargerCopy) {
    const auto smooth = [](UINT x, UINT y) {
        return D3DCOLOR_ARGB(255, x * 255 / 511, y * 255 / 383, 128);
    };
    StartLake(
        [&](FakeLake2D& l) {
            StoreBumpMap(l);
            l.reflectionSize.value = 6;
            l.SetFrameReaders(false);
        },
        512, 384, smooth);
    DrawFrame();
    ASSERT_TRUE(Lake().reflection.texture);
    D3DSURFACE_DESC desc{};
    Lake().reflection.texture->GetLevelDesc(0, &desc);
    ASSERT_EQ(desc.Width, 128u);
    layer->Update(0.0f);
    layer->Update(0.2f);
    DrawFrame();
    const std::vector<D3DCOLOR> capped = BackBuffer();
    Lake().reflection.SetResampledTexture(Lake().GetBackgroundTexture(), 2);  // 512 texels
    DrawFrame();
    const std::vector<D3DCOLOR> larger = BackBuffer();
    const UINT shore = UINT(H * (1.0f - 0.375f));
    int differ = 0;
    for (UINT y = shore; y < H; ++y)
        for (UINT x = 0; x < W; ++x)
            if (!ColorNear(At(capped, x, y), At(larger, x, y), 2)) ++differ;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(std::vector<D3DCOLOR>(capped.begin(), capped.begin() + shore * W),
              std::vector<D3DCOLOR>(larger.begin(), larger.begin() + shore * W));
}

TEST_F(FakeLakeTest, BumpMatrixTurnsWithTheClock) {
    StartLake();
    EXPECT_FLOAT_EQ(Lake().bumpMatrix._11, 0.04f);
    EXPECT_FLOAT_EQ(Lake().bumpMatrix._12, 0.0f);
    layer->Update(0.0f);
    layer->Update(0.1f);
    const float theta = 0.1f * 1.0f * 4.5f;
    EXPECT_NEAR(Lake().bumpMatrix._11, 0.04f * std::cos(theta), 1e-6f);
    EXPECT_NEAR(Lake().bumpMatrix._12, -0.04f * std::sin(theta), 1e-6f);
    layer->Update(5.0f);  // a jump is stepped by at most 0.2 s
    EXPECT_NEAR(Lake().clockTime, 0.3f, 1e-6f);
    layer->Update(1.0f);  // backwards: no step
    EXPECT_NEAR(Lake().clockTime, 0.3f, 1e-6f);
}

TEST_F(FakeLakeTest, TheLakeMirrorsThePictureAboveItAndRipples) {
    // The first restore takes the document's map; the lake then mirrors and moves.
    StartLake([&](FakeLake2D& l) { StoreBumpMap(l); });
    ASSERT_TRUE(Lake().bumpMap);
    ObjectList objects;
    TestObject& reader = Add(objects);
    reader.readsFrame = true;  // the frame goes off-screen, where no depth surface is bound
    reader.swapsItself = false;
    layer->Update(0.0f);
    DrawFrame(objects);
    const std::vector<D3DCOLOR> first = BackBuffer();
    const UINT shore = UINT(H * (1.0f - 0.375f));  // 30
    // Above the shore the picture; green grows downwards there and shrinks in the mirror.
    EXPECT_TRUE(ColorNear(At(first, 20, 10), GradientPixel(20, 10), 8));
    auto green = [&](UINT y) {
        int sum = 0;
        for (UINT x = 4; x < W - 4; ++x) sum += d3d9_test::Channel(At(first, x, y), 8);
        return sum / int(W - 8);
    };
    EXPECT_LT(green(shore - 8), green(shore - 2));
    EXPECT_GT(green(shore + 2), green(H - 2));
    // Tinted: the lake carries more of the tint's green than blue at its near edge.
    std::vector<D3DCOLOR> later;
    for (float t = 0.05f; t < 0.5f; t += 0.05f) {
        layer->Update(t);
        DrawFrame(objects);
    }
    later = BackBuffer();
    int lake = 0, above = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x)
            if (!ColorNear(At(first, x, y), At(later, x, y), 2)) (y >= shore ? lake : above)++;
    EXPECT_GT(lake, 30);
    EXPECT_EQ(above, 0);
}

TEST_F(FakeLakeTest, WithoutAStoredMapTheLakeComputesItsOwn) {
    StartLake();  // nothing stored under the key
    ASSERT_TRUE(Lake().bumpMap);
    D3DSURFACE_DESC desc{};
    Lake().bumpMap->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_V8U8);
    // Made from the fallback picture of four flat quadrants: level inside each, sloped only
    // where two meet.
    D3DLOCKED_RECT r{};
    ASSERT_EQ(Lake().bumpMap->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* texel = static_cast<const std::int8_t*>(r.pBits);
    const UINT mid = desc.Width / 2;
    EXPECT_EQ(texel[(mid / 2) * r.Pitch + 2 * (mid / 2)], 0);
    int sloped = 0;
    for (UINT x = 0; x < desc.Width; ++x) sloped += texel[(mid / 4) * r.Pitch + 2 * x] != 0;
    EXPECT_GT(sloped, 0);
    Lake().bumpMap->UnlockRect(0);
    // A later restore makes it again; a stored map, once there, wins.
    StoreBumpMap(Lake());
    layer->RestoreDeviceResources();
    EXPECT_EQ(Lake().bumpMap.Get(), document.texturesByKey[Lake().bumpKey].Get());
}

TEST(FakeLakeArchive, ReadsBothVersionsAndWritesVersionTwo) {
    const char* guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    {
        tools::ArchiveWriter w;
        w.Header("FakeLake2D", 1).WString(guid).WString("bump").Bool(true).Header("VX_2D_Light", 1);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VX_2D_Light> read(archive->Read2DLight());
        auto* l = dynamic_cast<FakeLake2D*>(read.get());
        ASSERT_TRUE(l);
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(l->bumpKey.text, u"bump");
        EXPECT_FLOAT_EQ(l->LakeFraction(), 0.375f);
    }
    tools::ArchiveWriter w;
    w.Header("FakeLake2D", 2).UInt(200).UInt(100).UInt(50).UInt(10).UInt(40).UInt(20);
    w.UInt(30).UInt(9).Long(2).Int(0x00112233).WString(guid).WString("k").Bool(false);
    w.Header("VX_2D_Light", 1);
    MemoryArchive archive(w.Data().data(), w.Data().size());
    std::unique_ptr<VX_2D_Light> read(archive->Read2DLight());
    auto* l = dynamic_cast<FakeLake2D*>(read.get());
    ASSERT_TRUE(l);
    EXPECT_FLOAT_EQ(l->bumpTiling.Derived(), 2.0f);
    EXPECT_FLOAT_EQ(l->speed.Derived(), 2.0f);
    EXPECT_FLOAT_EQ(l->LakeFraction(), 0.25f);
    EXPECT_EQ(l->shoreBand.value, 9u);
    EXPECT_EQ(l->colour.value, 0x00112233u);
    scene_test::Recording out;
    l->Store(out.archive);
    scene_test::Reading back(out.writer);
    std::unique_ptr<VX_2D_Light> again(back->Read2DLight());
    auto* m = dynamic_cast<FakeLake2D*>(again.get());
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->bumpKey == l->bumpKey);
    EXPECT_EQ(m->reflectionSize.value, 2);
    EXPECT_EQ(m->tintFade.value, 20u);
}

}  // namespace
}  // namespace test_support
