// Pixels drawn through the real device on Mesa's software rasteriser, checked against
// values worked out by hand from the Direct3D 9 rules.
#include <algorithm>
#include <cmath>

#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9_test {
namespace {

// Draws small scenes through a Direct3D 9 device, reads the back buffer into system memory and
// compares chosen pixels with values derived in the tests. The fixture supplies `dev` and the
// target's Width and Height, which the 16 x 12 pixel texels of a 4 x 4 texture put at 64 by 48. A
// test sets the render, stage and transform states it needs, clears, draws, and only then reads
// back. States are not restored at the end and many are left at the Direct3D initial values, so a
// test needs a device in its initial state when it starts.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Left-handed off-centre orthographic projection, as D3DX builds it.
D3DMATRIX OrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
    // Laid out for row vectors, so the offsets sit in row 4. Passing b = Height and t = 0 makes
    // _22 negative and _42 equal to 1, which sends y = 0 to the top edge and lets vertices use
    // pixel-like, y-down coordinates. Depth maps zn to 0 and zf to 1: with -5000 and 5000, z = 10
    // becomes 0.0001 * 10 + 0.5 = 0.501.
    D3DMATRIX m{};
    m._11 = 2.0f / (r - l);
    m._22 = 2.0f / (t - b);
    m._33 = 1.0f / (zf - zn);
    m._41 = (l + r) / (l - r);
    m._42 = (t + b) / (b - t);
    m._43 = zn / (zn - zf);
    m._44 = 1.0f;
    return m;
}

// Gives neighbouring texels clearly different channels, alpha included, so a shifted, flipped or
// blended lookup changes the result. Pattern(1, 2) is alpha 0xF8, red 37 + 22 = 0x3B, green 106 +
// 17 = 0x7B, blue 10 + 3 = 0x0D. Alpha falls by 7 per column and stays positive for x up to 36;
// the 16 columns used here end at 150.
D3DCOLOR Pattern(UINT x, UINT y) {
    return D3DCOLOR_ARGB(0xFF - x * 7, (x * 37 + y * 11) & 0xFF, (y * 53 + 17) & 0xFF,
                         (x * y * 5 + 3) & 0xFF);
}

using DrawTest = DeviceTest;

// Checks the whole target, not just the quad, so a texel drawn one pixel outside the 16 x 16
// square fails as surely as a wrong one inside it. The comparison is exact and includes alpha.
TEST_F(DrawTest, PretransformedQuadMapsTexelsToPixelsOneToOne) {
    constexpr UINT T = 16;
    std::vector<D3DCOLOR> texels(T * T);
    for (UINT y = 0; y < T; ++y)
        for (UINT x = 0; x < T; ++x) texels[y * T + x] = Pattern(x, y);
    auto tex = MakeTexture(dev.get(), T, T, texels);
    // Linear filtering shows any half-pixel error as a blend of neighbours.
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        SCOPED_TRACE(filter);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        dev->SetTexture(0, tex.get());
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        DrawRhwTexQuad(dev.get(), 10, 20, 10 + T, 20 + T);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        auto px = ReadBackBuffer(dev.get());
        for (UINT y = 0; y < Height; ++y) {
            for (UINT x = 0; x < Width; ++x) {
                // The right and bottom edges are exclusive: the quad from (10, 20) to (26, 36)
                // owns columns 10 to 25 and rows 20 to 35, so pixel (26, 20) must still hold the
                // clear colour.
                bool inside = x >= 10 && x < 10 + T && y >= 20 && y < 20 + T;
                D3DCOLOR want = inside ? texels[(y - 20) * T + (x - 10)] : 0xFF000000;
                ASSERT_EQ(px[y * Width + x], want) << "pixel " << x << "," << y;
            }
        }
    }
}

// One row of the blend table: the enable flag, the two factors and the stored result, alpha
// included, because the same factors apply to all four channels.
struct BlendCase {
    DWORD enable, src, dst;
    D3DCOLOR expected;  // source 0x80FF4000 over destination 0xFF2060A0
};

// Each result is source * srcFactor + destination * dstFactor, clamped to 1. For SRCALPHA with
// INVSRCALPHA, red is 0.502 * 255 + 0.498 * 32 = 143.9 and alpha is 0.502 * 128 + 0.498 * 255 =
// 191.3; the tolerance of 1 absorbs the rounding to 0x8F and 0xC0. The first row keeps real blend
// factors while blending is off, to show that they are then ignored.
TEST_F(DrawTest, BlendModesCombineSourceAndDestination) {
    // Source (a 0x80 = 0.502, r 0xFF, g 0x40, b 0); destination (r 0x20, g 0x60, b 0xA0, a 0xFF).
    const BlendCase cases[] = {
        {FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FF4000},
        {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCOLOR_ARGB(0xC0, 0x8F, 0x50, 0x50)},
        {TRUE, D3DBLEND_ONE, D3DBLEND_ZERO, 0x80FF4000},
        {TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DCOLOR_ARGB(0xFF, 0xFF, 0xA0, 0xA0)},
        {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DCOLOR_ARGB(0xFF, 0xA0, 0x80, 0xA0)},
        {TRUE, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DCOLOR_ARGB(0xFF, 0xFF, 0x70, 0x50)},
    };
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The initial alpha operation of stage 0 selects argument 1, which starts out as the texture.
    // Pointing it at the diffuse colour is what makes 0x80 the source alpha that the blend factors
    // read.
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enable << " " << c.src << " " << c.dst);
        // The destination has to be laid down again for each case, since the previous draw covered
        // the whole target and blending reads what is stored there.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2060A0, 1.0f, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, c.enable);
        dev->SetRenderState(D3DRS_SRCBLEND, c.src);
        dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
        DrawRhwColorQuad(dev.get(), 0, 0, Width, Height, 0x80FF4000);
        auto px = ReadBackBuffer(dev.get());
        EXPECT_TRUE(ColorNear(px[5 * Width + 7], c.expected, 1));
    }
}

TEST_F(DrawTest, DefaultCullingDropsCounterClockwiseTrianglesOnTheScreen) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Clockwise on the y-down screen: top-left, top-right, bottom-left.
    RhwColorVertex cw[3] = {
        {0, 0, 0, 1, 0xFFFF0000}, {60, 0, 0, 1, 0xFFFF0000}, {0, 40, 0, 1, 0xFFFF0000}};
    // Swapping the last two vertices keeps the same area but reverses the winding, so the sample
    // pixel (5, 5) lies inside both triangles: 5/60 + 5/40 is about 0.21, below 1.
    RhwColorVertex ccw[3] = {cw[0], cw[2], cw[1]};
    // A cull value of 0 is no Direct3D cull mode; it marks the case that leaves the state
    // untouched. That case must stay first, because later cases change the mode and nothing sets
    // it back, and its expected results equal those of D3DCULL_CCW, the initial mode.
    struct Case {
        DWORD cull;
        bool cwVisible, ccwVisible;
    } cases[] = {{0, true, false},
                 {D3DCULL_NONE, true, true},
                 {D3DCULL_CW, false, true},
                 {D3DCULL_CCW, true, false}};
    dev->SetFVF(RhwColorFvf);
    for (const Case& c : cases) {
        if (c.cull) dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (int order = 0; order < 2; ++order) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, order ? ccw : cw, sizeof(RhwColorVertex));
            bool visible = ReadBackBuffer(dev.get())[5 * Width + 5] == 0xFFFF0000;
            EXPECT_EQ(visible, order ? c.ccwVisible : c.cwVisible)
                << "cull " << c.cull << " order " << order;
        }
    }
}

// Combines a world translation, a projection and the depth buffer. After the shift the near quad
// covers x 32 to 48 and y 0 to 20, the far one x 32 to 56 and y 0 to 40. The four sampled pixels
// lie in both quads, in the far one only, and to the left and right of both.
TEST_F(DrawTest, TransformedQuadUsesRowVectorMatricesAndDepthTest) {
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    D3DMATRIX proj = OrthoOffCenterLH(0, float(Width), float(Height), 0, -5000, 5000);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    // World moves everything right by 32 pixels: row vectors put the translation in row 4.
    D3DMATRIX world = Identity();
    world._41 = 32;
    dev->SetTransform(D3DTS_WORLD, &world);
    // Depth is cleared to 1, the far end, so the first quad passes. Depth testing is not switched
    // on here: the test counts on it being on in the device's starting state.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    V nearQuad[4] = {{0, 20, 10, 0xFF00FF00},
                     {0, 0, 10, 0xFF00FF00},
                     {16, 20, 10, 0xFF00FF00},
                     {16, 0, 10, 0xFF00FF00}};
    V farQuad[4] = {{0, 40, 100, 0xFFFF0000},
                    {0, 0, 100, 0xFFFF0000},
                    {24, 40, 100, 0xFFFF0000},
                    {24, 0, 100, 0xFFFF0000}};
    // The nearer quad goes first on purpose. Its depth is 0.501 and the far quad's is 0.51, so
    // without a depth test the later red quad would overwrite the green one at (40, 10) and the
    // check would fail.
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nearQuad, sizeof(V));
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, farQuad,
                         sizeof(V));  // behind: hidden where they overlap
    auto px = ReadBackBuffer(dev.get());
    EXPECT_EQ(px[10 * Width + 40], 0xFF00FF00u);  // near quad wins the depth test
    EXPECT_EQ(px[30 * Width + 40], 0xFFFF0000u);  // far quad below the near one
    EXPECT_EQ(px[10 * Width + 20], 0xFF000000u);  // left of the translated quads
    EXPECT_EQ(px[10 * Width + 60], 0xFF000000u);
}

// Recomputes the fixed-function lighting sum on the CPU and compares it at the centre pixel. The
// first case covers emissive, ambient and diffuse, the second the specular highlight alone. In the
// first, green is 0.5 * 64 + 1 * 0.5 * 0.8 * 255 = 134 and blue is 0.25 * 0.8 * 255 = 51.
TEST_F(DrawTest, DirectionalLightWithMaterialAndSpecularMatchesHandComputedColour) {
    struct V {
        float x, y, z, nx, ny, nz;
    };
    // Camera space equals world space; the quad faces the camera (normal -z) far away, so
    // the local viewer direction is (0, 0, -1) to within 1e-6.
    D3DMATRIX proj = OrthoOffCenterLH(-2, 2, -2, 2, 0, 2000);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Both cases draw at the same depth and only the colour target is cleared between them, so
    // depth is taken out of the picture.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(0x40, 0x40, 0x40));
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Zero initialisation leaves the light's own ambient colour black, so the ambient term in the
    // expected value comes from D3DRS_AMBIENT alone.
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.5f, 0.25f, 0.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.6f, 0.0f, 0.8f};  // light travels into the screen, tilted
    ASSERT_EQ(dev->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(dev->LightEnable(0, TRUE), D3D_OK);
    V quad[4] = {{-1, -1, 1000, 0, 0, -1},
                 {-1, 1, 1000, 0, 0, -1},
                 {1, -1, 1000, 0, 0, -1},
                 {1, 1, 1000, 0, 0, -1}};
    const float nl = 0.8f;                             // N . -dir
    // L is the reversed direction, (-0.6, 0, -0.8). Adding the viewer direction gives (-0.6, 0,
    // -1.8) with squared length 0.36 + 3.24, so nh is about 0.949. Raised to the power 8 this is
    // 0.656, and with a specular of 0.5 the highlight comes to about 84.
    const float nh = 1.8f / std::sqrt(0.36f + 3.24f);  // N . normalize((0,0,-1) + L)
    struct Case {
        D3DMATERIAL9 material;
        bool specular;
    } cases[] = {
        {{{0.5f, 1.0f, 1.0f, 1.0f},
          {1.0f, 0.5f, 0.0f, 1.0f},
          {0, 0, 0, 0},
          {0.1f, 0.0f, 0.0f, 0},
          0},
         false},
        // Black diffuse, white specular: only the highlight shows (the water ring's material).
        {{{0, 0, 0, 1}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0}, 8.0f}, true},
    };
    // The vertices carry no colours, so lighting takes its diffuse and specular reflectance from
    // the material.
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    for (const Case& c : cases) {
        dev->SetMaterial(&c.material);
        dev->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        const D3DMATERIAL9& m = c.material;
        float ld[3] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b};
        float md[3] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b},
              ma[3] = {m.Ambient.r, m.Ambient.g, m.Ambient.b};
        float me[3] = {m.Emissive.r, m.Emissive.g, m.Emissive.b},
              ms[3] = {m.Specular.r, m.Specular.g, m.Specular.b};
        int expected[3];
        for (int i = 0; i < 3; ++i) {
            // Terms are summed unclamped and limited to 1 only at the end. The light's specular
            // colour is white, so it needs no factor in the specular term.
            float v = me[i] + ma[i] * (64.0f / 255.0f) + md[i] * ld[i] * nl;
            if (c.specular) v += ms[i] * std::pow(nh, m.Power);
            expected[i] = int(std::lround(std::min(v, 1.0f) * 255.0f));
        }
        D3DCOLOR want = D3DCOLOR_ARGB(0xFF, expected[0], expected[1], expected[2]);
        D3DCOLOR got = ReadBackBuffer(dev.get())[24 * Width + 32];
        // Alpha is masked off on both sides; only the lit colour is under test.
        EXPECT_TRUE(ColorNear(got & 0x00FFFFFF, want & 0x00FFFFFF, 2));
    }
}

// Stage 0 reads a signed offset texture and shifts the coordinates with which stage 1 looks up the
// environment map. The offset is the same in every texel, so the whole 8 x 8 image appears moved
// by a fixed number of texels, wrapping at the edges.
TEST_F(DrawTest, BumpEnvMapStagePerturbsTheNextStagesCoordinates) {
    constexpr UINT T = 8;
    std::vector<D3DCOLOR> env(T * T);
    for (UINT y = 0; y < T; ++y)
        for (UINT x = 0; x < T; ++x) env[y * T + x] = D3DCOLOR_ARGB(0xFF, x * 30, y * 30, 0x55);
    auto envTex = MakeTexture(dev.get(), T, T, env);
    Ref<IDirect3DTexture9> bump;
    ASSERT_EQ(dev->CreateTexture(T, T, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, bump.out(), nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(bump->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < T; ++y) {
        // V8U8 stores two signed bytes per texel, du first. Rows are stepped by Pitch, in bytes,
        // because a locked row may be longer than the 2 * T bytes of its texels.
        auto* row = static_cast<signed char*>(lr.pBits) + y * lr.Pitch;
        for (UINT x = 0; x < T; ++x) {
            row[2 * x] = 127;      // du = 1
            row[2 * x + 1] = -64;  // dv = -64/127
        }
    }
    bump->UnlockRect(0);
    // SetTextureStageState takes a DWORD, but the bump matrix entries are floats, so the float's
    // bit pattern is passed. A plain conversion would turn 0.25 into 0.
    auto bits = [](float f) {
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    };
    dev->SetTexture(0, bump.get());
    dev->SetTexture(1, envTex.get());
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, bits(0.25f));
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, bits(0.0f));
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, bits(0.0f));
    dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, bits(0.25f));
    // Stage 1 is disabled initially and has to be enabled for the shifted lookup to reach the
    // target. Stage 0 contributes only the offset, so selecting the texture here makes the output
    // purely the environment map.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Direct3D 9 puts pixel centres at whole coordinates, so the quad is moved by -0.5 to make
    // pixel x sample u = (x + 0.5) / 8, the centre of texel x.
    struct V {
        float x, y, z, rhw, u0, v0, u1, v1;
    } quad[4] = {{-0.5f, T - 0.5f, 0, 1, 0, 1, 0, 1},
                 {-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
                 {T - 0.5f, T - 0.5f, 0, 1, 1, 1, 1, 1},
                 {T - 0.5f, -0.5f, 0, 1, 1, 0, 1, 0}};
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    auto px = ReadBackBuffer(dev.get());
    // u' = u + 0.25 * 1 (two texels right), v' = v + 0.25 * (-64/127) (just over one texel up).
    for (UINT y = 0; y < T; ++y)
        for (UINT x = 0; x < T; ++x)
            EXPECT_EQ(px[y * Width + x] & 0x00FFFFFF,
                      env[((y + T - 1) % T) * T + (x + 2) % T] & 0x00FFFFFF)
                << x << "," << y;
}

// Draws one full-screen quad three ways: with no texture bound, with texture coordinates generated
// from the camera-space position, and with the same coordinates scaled by two and divided back.
// The vertices have no texture coordinates, so the picture in the last two can only come from the
// generated ones.
TEST_F(DrawTest, StageWithoutTextureAndCameraSpaceTexGenWithTextureMatrix) {
    constexpr UINT T = 4;
    std::vector<D3DCOLOR> texels(T * T);
    for (UINT i = 0; i < T * T; ++i) texels[i] = D3DCOLOR_ARGB(0xFF, i * 16, 0xFF - i * 16, 0x80);
    auto tex = MakeTexture(dev.get(), T, T, texels);
    struct V {
        float x, y, z;
        D3DCOLOR c;
    } quad[4] = {{0, float(Height), 5, 0xFF336699},
                 {0, 0, 5, 0xFF336699},
                 {float(Width), float(Height), 5, 0xFF336699},
                 {float(Width), 0, 5, 0xFF336699}};
    D3DMATRIX proj = OrthoOffCenterLH(0, float(Width), float(Height), 0, -5000, 5000);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Stage 0 modulates a texture that is not there: the diffuse colour passes through.
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
    EXPECT_EQ(ReadBackBuffer(dev.get())[10 * Width + 10], 0xFF336699u);

    // Camera-space positions through TEXTURE0: u = x / Width, v = y / Height, COUNT2.
    D3DMATRIX tm{};
    tm._11 = 1.0f / Width;
    tm._22 = 1.0f / Height;
    tm._44 = 1.0f;
    dev->SetTexture(0, tex.get());
    dev->SetTransform(D3DTS_TEXTURE0, &tm);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    auto px = ReadBackBuffer(dev.get());
    // Pixel centres inside each texel (not on its edges): texel (tx, ty) covers 16 x 12 pixels.
    for (UINT ty = 0; ty < T; ++ty)
        for (UINT tx = 0; tx < T; ++tx)
            for (UINT dy : {1u, 6u, 10u})
                for (UINT dx : {1u, 8u, 14u}) {
                    UINT x = tx * 16 + dx, y = ty * 12 + dy;
                    EXPECT_EQ(px[y * Width + x], texels[ty * T + tx]) << x << "," << y;
                }

    // Projected: (2x / Width, 2y / Height, 2) divided by its third coordinate gives the same.
    tm._11 = 2.0f / Width;
    tm._22 = 2.0f / Height;
    // The generated position has a fourth component of 1, so _43 adds a constant 2 as the third
    // output; _33 is zero, which keeps depth out of the divisor. At x = 24 this gives 0.75 / 2 =
    // 0.375, as before.
    tm._43 = 2.0f;
    dev->SetTransform(D3DTS_TEXTURE0, &tm);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    px = ReadBackBuffer(dev.get());
    for (UINT ty = 0; ty < T; ++ty)
        for (UINT tx = 0; tx < T; ++tx) {
            UINT x = tx * 16 + 8, y = ty * 12 + 6;
            EXPECT_EQ(px[y * Width + x], texels[ty * T + tx]) << x << "," << y;
        }
}

// Draws the same quad with the plane enabled and then disabled, leaving the plane itself set, to
// show that the enable mask alone decides. Cull mode is not set either: the strip starts
// bottom-left, top-left, bottom-right, which is clockwise on screen and survives the default
// culling.
TEST_F(DrawTest, ClipPlaneCutsWorldSpaceGeometryOnlyWhileEnabled) {
    struct V {
        float x, y, z;
        D3DCOLOR c;
    } quad[4] = {{0, float(Height), 0, 0xFFFFFFFF},
                 {0, 0, 0, 0xFFFFFFFF},
                 {float(Width), float(Height), 0, 0xFFFFFFFF},
                 {float(Width), 0, 0, 0xFFFFFFFF}};
    D3DMATRIX proj = OrthoOffCenterLH(0, float(Width), float(Height), 0, -5000, 5000);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // A point is kept when its dot product with the plane is not negative: x = 10 gives -10 + 20 =
    // 10 and stays, x = 40 gives -20 and is cut.
    const float plane[4] = {-1.0f, 0.0f, 0.0f, 20.0f};  // keeps x <= 20
    ASSERT_EQ(dev->SetClipPlane(0, plane), D3D_OK);
    for (DWORD enable : {D3DCLIPPLANE0, 0u}) {
        dev->SetRenderState(D3DRS_CLIPPLANEENABLE, enable);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        auto px = ReadBackBuffer(dev.get());
        EXPECT_EQ(px[10 * Width + 10], 0xFFFFFFFFu);
        EXPECT_EQ(px[10 * Width + 40], enable ? 0xFF000000u : 0xFFFFFFFFu);
    }
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

// Pairs raw texture bytes with the colour they must decode to. Multi-byte texels are listed low
// byte first, so {0x00, 0xF8} is the 16-bit word 0xF800.
struct FormatCase {
    D3DFORMAT format;
    std::vector<BYTE> texel;  // one texel (or one 4x4 block) in the Direct3D layout
    D3DCOLOR expected;        // as drawn with colour and alpha selected from the texture
    int tolerance;
};

// Uploads each byte sequence unchanged and draws it, which checks channel order, bit expansion and
// the values given to absent channels. In the DXT1 row the first end colour is larger than the
// second, which selects the opaque four-colour mode, and index 0 picks the first end colour.
TEST_F(DrawTest, TextureFormatsReadTheirDirect3DByteLayouts) {
    const FormatCase cases[] = {
        {D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0x40302010, 0},
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0xFF302010, 0},  // alpha reads 1
        {D3DFMT_A8, {0x80}, 0x80000000, 0},                          // colour reads 0
        {D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000, 0},                // red in the top five bits
        {D3DFMT_A1R5G5B5, {0x1F, 0x80}, 0xFF0000FF, 0},              // alpha bit, blue
        {D3DFMT_A4R4G4B4, {0xF0, 0x80}, 0x8800FF00, 0},  // word 0x80F0: A 8, R 0, G F, B 0
        // DXT1 block: colour 0 = pure green (565: 0x07E0), every index 0.
        {D3DFMT_DXT1, {0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0}, 0xFF00FF00, 0},
    };
    // Only the operation needs changing: the initial first arguments are the texture for both
    // colour and alpha, and the initial alpha operation already selects argument 1.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        // DXT1 is stored in 4 x 4 blocks, so its texture must be at least one block in size; the
        // other formats use a single texel.
        bool block = c.format == D3DFMT_DXT1;
        UINT size = block ? 4 : 1;
        Ref<IDirect3DTexture9> tex;
        ASSERT_EQ(
            dev->CreateTexture(size, size, 1, 0, c.format, D3DPOOL_MANAGED, tex.out(), nullptr),
            D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // One copy without regard to Pitch is enough, because the data is a single texel or a
        // single row of blocks.
        std::memcpy(lr.pBits, c.texel.data(), c.texel.size());
        tex->UnlockRect(0);
        dev->SetTexture(0, tex.get());
        // The target is cleared to zero alpha as well, so the A8 case can tell its expected
        // 0x80000000 from a quad that was not drawn.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        DrawRhwTexQuad(dev.get(), 0, 0, 4, 4);
        EXPECT_TRUE(ColorNear(ReadBackBuffer(dev.get())[Width + 1], c.expected, c.tolerance));
    }
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

// Every colour operation on texture (arg 1) and diffuse (arg 2), against the formulas of
// the Direct3D 9 documentation.
TEST_F(DrawTest, TextureStageOperationsFollowTheirFormulas) {
    // These arrays restate the packed colours used for drawing, 0x808040C0 for the texture and
    // 0x40408080 for the vertices, in r, g, b, a order. Both copies must change together.
    const float t[4] = {0x80 / 255.0f, 0x40 / 255.0f, 0xC0 / 255.0f, 0x80 / 255.0f};  // r g b a
    const float d[4] = {0x40 / 255.0f, 0x80 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f};
    auto tex = MakeTexture(dev.get(), 1, 1, {0x8080'40C0u});
    // Each entry holds an operation and its formula for one channel c, with index 3 reading alpha.
    // The lambdas capture nothing, which lets them convert to plain function pointers. At stage 0
    // the current colour is the diffuse colour, so BLENDCURRENTALPHA and BLENDDIFFUSEALPHA share a
    // formula.
    struct Op {
        D3DTEXTUREOP op;
        float (*f)(const float* t, const float* d, int c);
    } ops[] = {
        {D3DTOP_SELECTARG1, [](const float* t, const float*, int c) { return t[c]; }},
        {D3DTOP_SELECTARG2, [](const float*, const float* d, int c) { return d[c]; }},
        {D3DTOP_MODULATE, [](const float* t, const float* d, int c) { return t[c] * d[c]; }},
        {D3DTOP_MODULATE2X, [](const float* t, const float* d, int c) { return 2 * t[c] * d[c]; }},
        {D3DTOP_MODULATE4X, [](const float* t, const float* d, int c) { return 4 * t[c] * d[c]; }},
        {D3DTOP_ADD, [](const float* t, const float* d, int c) { return t[c] + d[c]; }},
        {D3DTOP_ADDSIGNED,
         [](const float* t, const float* d, int c) { return t[c] + d[c] - 0.5f; }},
        {D3DTOP_ADDSIGNED2X,
         [](const float* t, const float* d, int c) { return 2 * (t[c] + d[c] - 0.5f); }},
        {D3DTOP_SUBTRACT, [](const float* t, const float* d, int c) { return t[c] - d[c]; }},
        {D3DTOP_ADDSMOOTH,
         [](const float* t, const float* d, int c) { return t[c] + d[c] - t[c] * d[c]; }},
        {D3DTOP_BLENDDIFFUSEALPHA,
         [](const float* t, const float* d, int c) { return t[c] * d[3] + d[c] * (1 - d[3]); }},
        {D3DTOP_BLENDTEXTUREALPHA,
         [](const float* t, const float* d, int c) { return t[c] * t[3] + d[c] * (1 - t[3]); }},
        {D3DTOP_BLENDCURRENTALPHA,
         [](const float* t, const float* d, int c) { return t[c] * d[3] + d[c] * (1 - d[3]); }},
        {D3DTOP_BLENDTEXTUREALPHAPM,
         [](const float* t, const float* d, int c) { return t[c] + d[c] * (1 - t[3]); }},
        {D3DTOP_MODULATEALPHA_ADDCOLOR,
         [](const float* t, const float* d, int c) { return t[c] + t[3] * d[c]; }},
        {D3DTOP_MODULATECOLOR_ADDALPHA,
         [](const float* t, const float* d, int c) { return t[c] * d[c] + t[3]; }},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR,
         [](const float* t, const float* d, int c) { return (1 - t[3]) * d[c] + t[c]; }},
        {D3DTOP_MODULATEINVCOLOR_ADDALPHA,
         [](const float* t, const float* d, int c) { return (1 - t[c]) * d[c] + t[3]; }},
        {D3DTOP_DOTPRODUCT3,
         [](const float* t, const float* d, int) {
             // The dot product ignores c and yields one value for all three channels. With these
             // inputs it comes to about -0.002, which clamps to 0.
             return 4 * ((t[0] - 0.5f) * (d[0] - 0.5f) + (t[1] - 0.5f) * (d[1] - 0.5f) +
                         (t[2] - 0.5f) * (d[2] - 0.5f));
         }},
    };
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTexture(0, tex.get());
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha is fixed to the diffuse 0x40 for the whole table, so a colour operation that disturbed
    // the alpha channel would show up in the comparison.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    const auto quad = RhwColorTexSquare(4, 0x40408080);
    dev->SetFVF(RhwColorTexFvf);
    for (const Op& op : ops) {
        SCOPED_TRACE(op.op);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, op.op);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(quad[0])),
                  D3D_OK);
        int rgb[3];
        // Formulas may leave the 0 to 1 range, so the clamp matches the stage's saturation.
        // MODULATE4X in blue gives 4 * 0.753 * 0.502 = 1.51 and becomes 255; SUBTRACT in green
        // gives 64 - 128 and becomes 0.
        for (int c = 0; c < 3; ++c)
            rgb[c] = int(std::lround(std::clamp(op.f(t, d, c), 0.0f, 1.0f) * 255.0f));
        D3DCOLOR want = D3DCOLOR_ARGB(0x40, rgb[0], rgb[1], rgb[2]);
        EXPECT_TRUE(ColorNear(ReadBackBuffer(dev.get())[Width + 1], want, 2));
    }
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

// The generated programs of less common state combinations compile and link, and the alpha
// test and a point light give their pixels.
TEST_F(DrawTest, StateCombinationsLinkAndAlphaTestAndPointLightDraw) {
    struct V {
        float x, y, z, nx, ny, nz;
        D3DCOLOR diffuse, specular;
        float u, v;
    } quad[4] = {{-1, -1, 1, 0, 0, -1, 0x80FFFFFF, 0xFF202020, 0, 1},
                 {-1, 1, 1, 0, 0, -1, 0x80FFFFFF, 0xFF202020, 0, 0},
                 {1, -1, 1, 0, 0, -1, 0x80FFFFFF, 0xFF202020, 1, 1},
                 {1, 1, 1, 0, 0, -1, 0x80FFFFFF, 0xFF202020, 1, 0}};
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    // With _44 = 1 and no _34, w stays 1 and there is no perspective: the quad's corners at +-1
    // fill the target, and z = 1 lands at depth 0.5.
    D3DMATRIX proj{};
    proj._11 = 1.0f;
    proj._22 = 1.0f;
    proj._33 = 0.5f;
    proj._44 = 1.0f;
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetFVF(fvf);
    auto tex = MakeTexture(dev.get(), 1, 1, {0xFFFFFFFF});
    dev->SetTexture(0, tex.get());
    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1, 1, 1, 0};
    point.Position = {0, 0, 0};
    point.Range = 100;
    point.Attenuation0 = 1;
    dev->SetLight(1, &point);
    D3DMATERIAL9 white{{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, 4};
    dev->SetMaterial(&white);
    // Zero means the vertex's own coordinate set 0. The two generated modes produce three
    // components, which is why they are paired with a COUNT3 projected transform in the loop.
    const DWORD gens[] = {0, D3DTSS_TCI_CAMERASPACENORMAL, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR};
    for (int lit = 0; lit < 2; ++lit)
        for (DWORD gen : gens)
            for (DWORD shade : {D3DSHADE_GOURAUD, D3DSHADE_FLAT})
                for (DWORD alphaFunc : {0u, DWORD(D3DCMP_GREATER), DWORD(D3DCMP_NEVER)}) {
                    dev->SetRenderState(D3DRS_LIGHTING, lit);
                    dev->LightEnable(1, lit);
                    dev->SetRenderState(D3DRS_SPECULARENABLE, lit);
                    dev->SetRenderState(D3DRS_LOCALVIEWER, gen != 0);
                    dev->SetRenderState(D3DRS_NORMALIZENORMALS, lit);
                    dev->SetRenderState(D3DRS_SHADEMODE, shade);
                    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, lit ? 3 : 0);
                    dev->SetRenderState(D3DRS_ALPHATESTENABLE, alphaFunc != 0);
                    // Zero is not a comparison function, so it stands for the alpha test being
                    // off, and a valid function is still set in its place.
                    dev->SetRenderState(D3DRS_ALPHAFUNC, alphaFunc ? alphaFunc : D3DCMP_ALWAYS);
                    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, gen);
                    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS,
                                              gen ? D3DTTFF_COUNT3 | D3DTTFF_PROJECTED : 0);
                    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK)
                        << lit << " " << gen << " " << shade << " " << alphaFunc;
                }
    // The loop ends with clip planes, generated coordinates, flat shading and specular still
    // switched on. They are reset here because the checks below depend on exact pixels.
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    // Takes alpha straight from the vertex diffuse, so the value under test is 0x80 whatever the
    // texture holds.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);

    // Alpha 0x80 against the reference: GREATER than 0x7F passes, than 0x80 fails.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    for (DWORD ref : {0x7Fu, 0x80u}) {
        dev->SetRenderState(D3DRS_ALPHAREF, ref);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        EXPECT_EQ(ReadBackBuffer(dev.get())[24 * Width + 32],
                  ref == 0x7F ? 0x80FFFFFFu : 0xFF000000u);
    }
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // A point light at the eye; lit per vertex, each corner (+-1, +-1, 1) sees it at
    // N . L = 1 / sqrt(3), attenuation 1.
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Lighting now uses the white material instead of the vertex colours. The light's specular
    // colour is zero and the material's ambient is black, which leaves only the diffuse term.
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    dev->LightEnable(1, TRUE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
    // 255 / sqrt(3) is 147, or 0x93. All four corners have this value, so interpolation keeps it
    // across the quad; lighting computed per pixel would give nearly full white at the centre,
    // where the light is straight ahead.
    EXPECT_TRUE(ColorNear(ReadBackBuffer(dev.get())[24 * Width + 32] & 0xFFFFFF, 0x939393, 2));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    point.Range = 0.5f;  // out of range: no light
    // The device works from the values given to SetLight, so the changed range has to be passed
    // again. Each corner is sqrt(3), about 1.73, from the light, well past 0.5, and the quad turns
    // black.
    dev->SetLight(1, &point);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
    EXPECT_TRUE(ColorNear(ReadBackBuffer(dev.get())[24 * Width + 32] & 0xFFFFFF, 0, 1));
}

}  // namespace
}  // namespace d3d9_test
