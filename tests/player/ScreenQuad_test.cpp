/*
 * Exercises quads given in screen coordinates, from the geometry that places them to the pixels
 * they produce. A QuadGeometry sets the corners, a ScreenQuad or TexturedScreenQuad writes them
 * into its vertex buffer, and a test then either reads the vertices back or draws them and
 * inspects the back buffer. Vertex colour carries the opacity, so the alpha setters change bytes
 * in the buffer and show only when blending is on. The stride and vertex format used for a draw
 * must belong to the class that filled the buffer.
 */
#include "player/ScreenQuad.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player_fixture.h"

namespace {

using player_test::PlayerDeviceTest;
using player_test::ReadVertices;

class ScreenQuadDrawing : public PlayerDeviceTest {
protected:
    // Must be called between BeginScene and EndScene with textures and states already set. The
    // assertion leaves only this helper, so a test goes on to its pixel checks even when the draw
    // fails.
    void DrawQuad(const ScreenQuad& quad, DWORD fvf, UINT stride) {
        dev->SetFVF(fvf);
        dev->SetStreamSource(0, quad.vertices.buffer.Get(), 0, stride);
        ASSERT_EQ(dev->DrawPrimitive(quad.primitiveType, 0, quad.primitiveCount), D3D_OK);
    }
};

// Rectangles at whole-pixel corners cover exactly the pixels [x0, x1) x [y0, y1).
TEST_F(ScreenQuadDrawing, ColouredQuadsCoverExactPixels) {
    struct Rect {
        float x0, y0, x1, y1;
    };
    // An inner block, a row and a column one pixel thick along the borders, and a single pixel: an
    // edge rule off by one would lose or double the thin ones. Direct3D 9 puts pixel centres at
    // whole coordinates and fills left and top edges only, so the first covers x 10 to 19 and y 5
    // to 8, 40 pixels.
    const Rect rects[] = {{10, 5, 20, 9}, {0, 0, 64, 1}, {63, 0, 64, 48}, {30, 30, 31, 31}};
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1);
        QuadGeometry geometry;
        // SetRect takes a size, not a far corner: the first rectangle becomes 10 wide and 4 high.
        geometry.SetRect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        ScreenQuad quad;
        quad.SetGeometryColor(geometry, 0xFF30A050u);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        UntexturedStates();
        DrawQuad(quad, ScreenQuad::Fvf, ScreenQuad::Stride);
        dev->EndScene();
        const auto pixels = d3d9_test::ReadBackBuffer(dev.get());
        int wrong = 0;
        for (int y = 0; y < int(Height); ++y)
            for (int x = 0; x < int(Width); ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                wrong += Pixel(pixels, x, y) != (inside ? 0xFF30A050u : 0xFF000000u);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A 4 x 2 texture drawn 1:1 at half-pixel-shifted corners: every pixel shows its texel, also
// through bilinear filtering.
TEST_F(ScreenQuadDrawing, TexturedQuadMapsTexelsOntoPixels) {
    const std::vector<D3DCOLOR> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                          0xFF808080u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u};
    auto texture = d3d9_test::MakeTexture(dev.get(), 4, 2, texels);
    QuadGeometry geometry;
    // The shift makes the quad run from x 11.5 to 15.5, so the centre of pixel 12 samples u = 0.5
    // / 4 = 0.125, the exact centre of the first texel. Without it, samples would fall on texel
    // borders and bilinear filtering would mix neighbours.
    geometry.SetRect(12 - 0.5f, 7 - 0.5f, 4, 2);
    TexturedScreenQuad quad;
    quad.SetTextureAndGeometry(texture.get(), geometry);
    ASSERT_EQ(quad.texture.Get(), texture.get());
    dev->BeginScene();
    dev->SetTexture(0, quad.texture.Get());
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    DrawQuad(quad, TexturedScreenQuad::Fvf, TexturedScreenQuad::Stride);
    dev->EndScene();
    const auto pixels = d3d9_test::ReadBackBuffer(dev.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(pixels, 12 + x, 7 + y), texels[y * 4 + x]) << x << "," << y;
    // The pixels just left, right and below keep the blue background. Nothing is cleared before
    // this first draw, so the test relies on the target being blue already.
    EXPECT_EQ(Pixel(pixels, 11, 7), 0xFF0000FFu);
    EXPECT_EQ(Pixel(pixels, 16, 8), 0xFF0000FFu);
    EXPECT_EQ(Pixel(pixels, 12, 9), 0xFF0000FFu);

    // Half alpha, blended: each texel over the blue background.
    quad.SetAlpha(0.5f);
    // 0.5 * 255 = 127.5 is cut down to 127, 0x7F.
    const auto v = ReadVertices<RhwTexturedVertex>(quad.vertices, 4);
    for (const RhwTexturedVertex& vertex : v) EXPECT_EQ(vertex.color, 0x7FFFFFFFu);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    dev->BeginScene();
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Multiplies the texel's alpha by the vertex's. With the alpha taken from the texture alone,
    // these opaque texels would hide the background whatever SetAlpha wrote.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    DrawQuad(quad, TexturedScreenQuad::Fvf, TexturedScreenQuad::Stride);
    dev->EndScene();
    // Red at 127/255 over blue: red 127 (0x7F), blue 255 * 128/255 = 128 (0x80), and alpha 127 *
    // 127/255 + 128, about 191 (0xBF). The tolerance of 2 allows for rounding in the blend.
    EXPECT_TRUE(
        d3d9_test::ColorNear(Pixel(d3d9_test::ReadBackBuffer(dev.get()), 12, 7), 0xBF7F0080u, 2));
}

TEST_F(ScreenQuadDrawing, VertexContentsAndAlphaBytes) {
    QuadGeometry geometry;
    // 400 x 300 fits into 800 x 800 at twice its size, 800 x 600; the 200 rows left over are split
    // into 100 above and 100 below.
    geometry.SetFit(400, 300, 800, 800);
    ScreenQuad quad;
    quad.SetGeometryColor(geometry, 0x11223344u);
    auto v = ReadVertices<RhwColorVertex>(quad.vertices, 4);
    // Strip order: bottom left, top left, bottom right, top right. The alpha arguments and texture
    // coordinates below follow the same order.
    const float corners[4][2] = {{0, 700}, {0, 100}, {800, 700}, {800, 100}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]);
        EXPECT_EQ(v[i].y, corners[i][1]);
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].color, 0x11223344u);
    }
    // One alpha for each vertex; only the top byte may change, so 223344 must survive.
    quad.SetCornerAlpha(0.5f, 1.0f, 0.0f, 2.0f);
    v = ReadVertices<RhwColorVertex>(quad.vertices, 4);
    EXPECT_EQ(v[0].color, 0x7F223344u);
    EXPECT_EQ(v[1].color, 0xFF223344u);
    EXPECT_EQ(v[2].color, 0x00223344u);
    EXPECT_EQ(v[3].color, 0xFF223344u);  // clamped
    // NaN needs a defined answer, since converting it to an integer is undefined in C++.
    EXPECT_EQ(AlphaByte(std::nanf("")), 0);
    EXPECT_EQ(AlphaByte(-3.0f), 0);

    TexturedScreenQuad textured;
    // A null texture is accepted, and the vertices are filled all the same.
    textured.SetTextureAndGeometry(nullptr, geometry);
    auto t = ReadVertices<RhwTexturedVertex>(textured.vertices, 4);
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].u, uv[i][0]);
        EXPECT_EQ(t[i].v, uv[i][1]);
        EXPECT_EQ(t[i].color, 0xFFFFFFFFu);
    }
    // The u check after this catches alpha written at the wrong stride, which would land in other
    // fields from the second vertex on.
    textured.SetCornerAlpha(0.5f, 0.5f, 0.5f, 0.5f);  // the 28-byte layout
    t = ReadVertices<RhwTexturedVertex>(textured.vertices, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].color, 0x7FFFFFFFu);
        EXPECT_EQ(t[i].u, uv[i][0]);
    }
}

// Refilling a quad every frame reuses its buffer.
TEST_F(ScreenQuadDrawing, RefillingKeepsTheBuffer) {
    QuadGeometry geometry;
    geometry.SetFullScreen();
    ScreenQuad quad;
    quad.SetGeometryColor(geometry, 0);
    IDirect3DVertexBuffer9* first = quad.vertices.buffer.Get();
    ASSERT_NE(first, nullptr);
    // The last pass writes colour 2, read back below to show that the kept buffer really was
    // refilled.
    for (int frame = 0; frame < 3; ++frame) quad.SetGeometryColor(geometry, D3DCOLOR(frame));
    EXPECT_EQ(quad.vertices.buffer.Get(), first);
    EXPECT_EQ(ReadVertices<RhwColorVertex>(quad.vertices, 4)[3].color, 2u);
}

TEST_F(ScreenQuadDrawing, ResampledTextureIsASquareCopy) {
    const std::vector<D3DCOLOR> texels(8 * 4, 0xFF40C080u);
    // The holder takes over the reference that detach gives up, so the texture is released once.
    ComHolder<IDirect3DTexture9> source(d3d9_test::MakeTexture(dev.get(), 8, 4, texels).detach());
    TexturedScreenQuad quad;
    // The 8 x 4 source becomes 256 x 256, its proportions dropped. Its single colour lets the
    // centre texel be compared exactly whichever filter does the scaling.
    quad.SetResampledTexture(source, 1);
    ASSERT_TRUE(quad.texture);
    D3DSURFACE_DESC desc{};
    quad.texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(quad.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch counts bytes and may exceed the row's own width, so it is divided by 4 to step in
    // pixels.
    EXPECT_EQ(static_cast<D3DCOLOR*>(locked.pBits)[128 * (locked.Pitch / 4) + 128], 0xFF40C080u);
    quad.texture->UnlockRect(0);
    // An empty source clears the texture left by the earlier call.
    quad.SetResampledTexture(ComHolder<IDirect3DTexture9>(), 0);
    EXPECT_FALSE(quad.texture);
}

}  // namespace
