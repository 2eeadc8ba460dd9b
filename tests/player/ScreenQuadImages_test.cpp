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
        EXPECT_EQ(v[1].x, c.left);
        EXPECT_EQ(v[1].y, c.top);
        EXPECT_EQ(v[2].x, c.left + c.side);
        EXPECT_EQ(v[2].y, c.top + c.side);
        EXPECT_EQ(v[0].u, 0.0f);
        EXPECT_EQ(v[0].v, 1.0f);
        EXPECT_EQ(v[3].u, 1.0f);
        EXPECT_EQ(v[3].color, 0xFFFFFFFFu);
        MakeDeviceCurrent(nullptr);
    }
}

// The splash drawn as the first frame draws it: the picture's four quadrants inside the
// square, and nothing drawn around it.
TEST_F(SplashTest, SplashDrawsThePictureOnBlack) {
    auto device = d3d9_test::MakeDevice(d3d.get(), 96, 72);
    MakeDeviceCurrent(device.get());
    TexturedScreenQuad splash;
    splash.SetSplashImage();
    splash.SetAlpha(1.0f);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, splash.texture.Get());
    device->SetFVF(TexturedScreenQuad::Fvf);
    device->SetStreamSource(0, splash.vertices.buffer.Get(), 0, TexturedScreenQuad::Stride);
    ASSERT_EQ(device->DrawPrimitive(splash.primitiveType, 0, splash.primitiveCount), D3D_OK);
    device->EndScene();
    const auto pixels = d3d9_test::ReadBackBuffer(device.get());
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * 96 + std::size_t(x)]; };
    // The square is (24, 12) to (72, 60); quadrant centres 12 pixels in from its corners.
    // Around it the clear colour 0 stays.
    EXPECT_TRUE(d3d9_test::ColorNear(at(36, 24), 0xFFFF0000u, 2));
    EXPECT_TRUE(d3d9_test::ColorNear(at(60, 24), 0xFF00FF00u, 2));
    EXPECT_TRUE(d3d9_test::ColorNear(at(36, 48), 0xFF0000FFu, 2));
    EXPECT_TRUE(d3d9_test::ColorNear(at(60, 48), 0xFFFFFFFFu, 2));
    for (auto [x, y] : {std::pair{23, 30}, std::pair{72, 30}, std::pair{40, 11}, std::pair{40, 60},
                        std::pair{0, 0}, std::pair{95, 71}})
        EXPECT_EQ(at(x, y), 0x00000000u) << x << "," << y;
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
