#include <gtest/gtest.h>

#include "player/ScreenQuad.h"
#include "player_fixture.h"

namespace {

using player_test::ReadVertices;

class SplashTest : public d3d9_test::DeviceTest {
protected:
    void TearDown() override { MakeDeviceCurrent(nullptr); }
};

TEST_F(SplashTest, SplashIsACentredSquareOfTwoThirdsTheHeight) {
    struct Case {
        UINT w, h;
        float left, top, side;
    };
    for (const Case& c : {Case{1920, 1080, 600, 180, 720}, Case{1280, 1024, 299, 171, 682},
                          Case{96, 72, 24, 12, 48}}) {
        auto device = d3d9_test::MakeDevice(d3d.get(), c.w, c.h);
        MakeDeviceCurrent(device.get());
        TexturedScreenQuad splash;
        splash.SetSplashImage();
        ASSERT_TRUE(splash.texture);
        const auto v = ReadVertices<RhwTexturedVertex>(splash.vertices, 4);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Half a pixel up and left: the square's edges lie on pixel boundaries.
        EXPECT_EQ(v[1].x, c.left - 0.5f);
        EXPECT_EQ(v[1].y, c.top - 0.5f);
        EXPECT_EQ(v[2].x, c.left + c.side - 0.5f);
        EXPECT_EQ(v[2].y, c.top + c.side - 0.5f);
        EXPECT_EQ(v[0].u, 0.0f);
        EXPECT_EQ(v[0].v, 1.0f);
        EXPECT_EQ(v[3].u, 1.0f);
        EXPECT_EQ(v[3].color, 0xFFFFFFFFu);
        MakeDeviceCurrent(nullptr);
    }
}

// The splash drawn as the first frame draws it, with the device's default sampling, on a
// single-sampled and on an antialiased back buffer: the picture's four quadrants fill the
// square up to its edge pixels, each covered whole, and nothing is drawn around it.
TEST_F(SplashTest, SplashDrawsThePictureOnBlack) {
    for (bool multisampled : {false, true}) {
        SCOPED_TRACE(multisampled ? "multisampled" : "single-sampled");
        auto device = multisampled ? d3d9_test::MakeMultisampledDevice(d3d.get(), 96, 72)
                                   : d3d9_test::MakeDevice(d3d.get(), 96, 72);
        ASSERT_TRUE(device);
        MakeDeviceCurrent(device.get());
        TexturedScreenQuad splash;
        splash.SetSplashImage();
        splash.SetAlpha(1.0f);
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetTexture(0, splash.texture.Get());
        device->SetFVF(TexturedScreenQuad::Fvf);
        device->SetStreamSource(0, splash.vertices.buffer.Get(), 0, TexturedScreenQuad::Stride);
        ASSERT_EQ(device->DrawPrimitive(splash.primitiveType, 0, splash.primitiveCount), D3D_OK);
        device->EndScene();
        const auto pixels = d3d9_test::ReadBackBuffer(device.get());
        // The square is (24, 12) to (72, 60): quadrants red, green / blue, white; around it
        // the clear colour 0 stays.
        auto expected = [](int x, int y) -> D3DCOLOR {
            if (x < 24 || x >= 72 || y < 12 || y >= 60) return 0x00000000u;
            static constexpr D3DCOLOR quadrants[2][2] = {{0xFFFF0000u, 0xFF00FF00u},
                                                         {0xFF0000FFu, 0xFFFFFFFFu}};
            return quadrants[y >= 36][x >= 48];
        };
        int wrong = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x) {
                const D3DCOLOR c = pixels[std::size_t(y) * 96 + std::size_t(x)];
                if (!d3d9_test::ColorNear(c, expected(x, y), 2) && ++wrong <= 4)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << c;
            }
        EXPECT_EQ(wrong, 0);
        MakeDeviceCurrent(nullptr);
    }
}

TEST_F(SplashTest, UntexturedQuadHasNoTexture) {
    MakeDeviceCurrent(dev.get());
    TexturedScreenQuad quad;
    quad.SetSplashImage();
    ASSERT_TRUE(quad.texture);
    QuadGeometry geometry;
    geometry.SetFullScreen();
    quad.SetGeometryUntextured(geometry);
    EXPECT_FALSE(quad.texture);
    const auto v = ReadVertices<RhwTexturedVertex>(quad.vertices, 4);
    EXPECT_EQ(v[2].x, float(Width));
    EXPECT_EQ(v[2].color, 0xFFFFFFFFu);
}

}  // namespace
