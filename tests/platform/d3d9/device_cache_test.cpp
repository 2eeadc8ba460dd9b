// Runs of draws with one thing changed between them: the pattern that the device's caches
// (decoded vertex formats, program keys and variants, GL bindings) make cheap. Every draw
// must still see every change, and Reset must start the caches over.
#include "platform/d3d9/program.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9_test {
namespace {

class CacheTest : public DeviceTest {
protected:
    // Row `row` of pixel column `column` (8 pixels wide) of the back buffer `px`.
    static D3DCOLOR At(const std::vector<D3DCOLOR>& px, int column, int row = 3) {
        return px[std::size_t(row) * Width + std::size_t(column * 8 + 3)];
    }
};

// The clockwise strip over pixel column `column` (8 pixels wide) in rows 0..7, u from 0 to
// `uMax` across it.
void ColumnQuad(int column, D3DCOLOR c, RhwColorVertex out[4]) {
    float x0 = float(column * 8) - 0.5f, x1 = x0 + 8.0f, y0 = -0.5f, y1 = 7.5f;
    RhwColorVertex q[4] = {
        {x0, y1, 0, 1, c}, {x0, y0, 0, 1, c}, {x1, y1, 0, 1, c}, {x1, y0, 0, 1, c}};
    std::copy(q, q + 4, out);
}
void ColumnQuad(int column, D3DCOLOR c, RhwColorTexVertex out[4], float uMax = 1.0f) {
    float x0 = float(column * 8) - 0.5f, x1 = x0 + 8.0f, y0 = -0.5f, y1 = 7.5f;
    RhwColorTexVertex q[4] = {{x0, y1, 0, 1, c, 0, 1},
                           {x0, y0, 0, 1, c, 0, 0},
                           {x1, y1, 0, 1, c, uMax, 1},
                           {x1, y0, 0, 1, c, uMax, 0}};
    std::copy(q, q + 4, out);
}
void ColumnQuad(int column, RhwTexVertex out[4]) {
    float x0 = float(column * 8) - 0.5f, x1 = x0 + 8.0f, y0 = -0.5f, y1 = 7.5f;
    RhwTexVertex q[4] = {
        {x0, y1, 0, 1, 0, 1}, {x0, y0, 0, 1, 0, 0}, {x1, y1, 0, 1, 1, 1}, {x1, y0, 0, 1, 1, 0}};
    std::copy(q, q + 4, out);
}

template <class V>
Ref<IDirect3DVertexBuffer9> VertexBufferOf(IDirect3DDevice9* dev, const V* v, std::size_t n) {
    Ref<IDirect3DVertexBuffer9> vb;
    EXPECT_EQ(dev->CreateVertexBuffer(UINT(n * sizeof(V)), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                      vb.out(), nullptr),
              D3D_OK);
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, v, n * sizeof(V));
    vb->Unlock();
    return vb;
}

// Formats, sources (user memory, two vertex buffers, offsets, strides, indices) and their
// order all change from one draw to the next; each column shows the draw meant for it.
TEST_F(CacheTest, EachDrawTakesTheFormatAndStreamSetForIt) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    auto tex = MakeTexture(dev.get(), 1, 1, {0xFF80FF80});
    dev->SetTexture(0, tex.get());  // modulates every colour below by (0.5, 1, 0.5)
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1.0f, 0);

    RhwColorVertex colour[4];
    RhwColorTexVertex colourTex[4];
    RhwTexVertex texOnly[4];
    dev->SetFVF(RhwColorFvf);
    ColumnQuad(0, 0xFFFF0000, colour);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, colour, sizeof(colour[0])), D3D_OK);
    dev->SetFVF(RhwColorTexFvf);
    ColumnQuad(1, 0xFF0000FF, colourTex);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, colourTex, sizeof(colourTex[0])),
              D3D_OK);
    dev->SetFVF(RhwTexFvf);
    ColumnQuad(2, texOnly);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, texOnly, sizeof(texOnly[0])), D3D_OK);

    // Buffer A: columns 3, 4 and 6 in the colour-only format; buffer B: column 5 with
    // texture coordinates (another stride).
    RhwColorVertex a[12];
    ColumnQuad(3, 0xFF00FF00, a);
    ColumnQuad(4, 0xFFFFFFFF, a + 4);
    ColumnQuad(6, 0xFFFF00FF, a + 8);
    auto bufferA = VertexBufferOf(dev.get(), a, 12);
    RhwColorTexVertex b[4];
    ColumnQuad(5, 0xFFFFFF00, b);
    auto bufferB = VertexBufferOf(dev.get(), b, 4);
    dev->SetFVF(RhwColorFvf);
    dev->SetStreamSource(0, bufferA.get(), 0, sizeof(RhwColorVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    dev->SetStreamSource(0, bufferA.get(), 4 * sizeof(RhwColorVertex), sizeof(RhwColorVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // A user-memory draw unsets stream 0, whatever was drawn from it before.
    ColumnQuad(7, 0xFF000000, colour);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, colour, sizeof(colour[0])), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    dev->SetFVF(RhwColorTexFvf);
    dev->SetStreamSource(0, bufferB.get(), 0, sizeof(RhwColorTexVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    dev->SetFVF(RhwColorFvf);
    dev->SetStreamSource(0, bufferA.get(), 0, sizeof(RhwColorVertex));
    Ref<IDirect3DIndexBuffer9> ib;
    ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                     ib.out(), nullptr),
              D3D_OK);
    void* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, indices, sizeof(indices));
    ib->Unlock();
    dev->SetIndices(ib.get());
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 8, 0, 4, 0, 2), D3D_OK);

    auto px = ReadBackBuffer(dev.get());
    const D3DCOLOR expected[7] = {0xFF800000, 0xFF000080, 0xFF80FF80, 0xFF00FF00,
                                  0xFF80FF80, 0xFF80FF00, 0xFF800080};
    for (int column = 0; column < 7; ++column)
        EXPECT_TRUE(ColorNear(At(px, column), expected[column], 1)) << "column " << column;
    EXPECT_EQ(At(px, 7), 0xFF202020u);  // the draw of no primitives drew nothing
    EXPECT_EQ(At(px, 2, 20), 0xFF202020u);
}

// Stage state, textures and sampler states change between draws of one format: the
// stages a draw reads, and their textures and samplers, follow.
TEST_F(CacheTest, StagesTexturesAndSamplersChangedBetweenDrawsAreSampled) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetFVF(RhwColorTexFvf);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    auto red = MakeTexture(dev.get(), 1, 1, {0xFFFF0000});
    auto redGreen = MakeTexture(dev.get(), 2, 1, {0xFFFF0000, 0xFF00FF00});
    // Stage 1 is off while its texture is set.
    dev->SetTexture(1, red.get());

    // Each step changes what it names (0: nothing) and draws its column.
    struct Step {
        DWORD stage1Op;
        IDirect3DTexture9* stage1Texture;
        DWORD addressU;
        float uMax;
        D3DCOLOR left, middle;  // pixels 1 and 4 of the column
    };
    const Step steps[] = {
        {0, nullptr, 0, 1.0f, 0xFF0000FF, 0xFF0000FF},
        {D3DTOP_SELECTARG1, nullptr, 0, 1.0f, 0xFFFF0000, 0xFFFF0000},
        // Off, the stage gets another texture; on again, it samples that one.
        {D3DTOP_DISABLE, redGreen.get(), 0, 1.0f, 0xFF0000FF, 0xFF0000FF},
        {D3DTOP_SELECTARG1, nullptr, 0, 1.0f, 0xFFFF0000, 0xFF00FF00},
        // u runs to 2: pixel 4 reads u 1.125, texel 0 when it wraps, texel 1 when clamped.
        {0, nullptr, 0, 2.0f, 0xFFFF0000, 0xFFFF0000},
        {0, nullptr, D3DTADDRESS_CLAMP, 2.0f, 0xFFFF0000, 0xFF00FF00},
        {D3DTOP_DISABLE, nullptr, 0, 2.0f, 0xFF0000FF, 0xFF0000FF},
    };
    for (int i = 0; i < int(std::size(steps)); ++i) {
        const Step& s = steps[i];
        if (s.stage1Op) dev->SetTextureStageState(1, D3DTSS_COLOROP, s.stage1Op);
        if (s.stage1Texture) dev->SetTexture(1, s.stage1Texture);
        if (s.addressU) dev->SetSamplerState(1, D3DSAMP_ADDRESSU, s.addressU);
        RhwColorTexVertex q[4];
        ColumnQuad(i, 0xFF0000FF, q, s.uMax);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
    }
    auto px = ReadBackBuffer(dev.get());
    for (int i = 0; i < int(std::size(steps)); ++i) {
        EXPECT_EQ(px[3 * Width + std::size_t(i * 8 + 1)], steps[i].left) << "step " << i;
        EXPECT_EQ(px[3 * Width + std::size_t(i * 8 + 4)], steps[i].middle) << "step " << i;
    }
}

// Effect programs and the fixed-function stages alternate within a frame; a uniform set
// between two draws of one program reaches the second, and reaches a variant linked later
// for another vertex format.
TEST_F(CacheTest, ProgramsUniformsAndFixedFunctionAlternateWithinAFrame) {
    using platform::d3d9::ShaderProgram;
    const char* tint = R"(#version 450 core
uniform vec4 Tint;
layout(location = 0) out vec4 color;
void main() { color = Tint; })";
    const char* swizzled = R"(#version 450 core
uniform vec4 Tint;
layout(location = 0) out vec4 color;
void main() { color = Tint.bgra; })";
    std::string log;
    auto p = ShaderProgram::Create(dev.get(), "", tint, &log);
    auto q = ShaderProgram::Create(dev.get(), "", swizzled, &log);
    ASSERT_TRUE(p && q) << log;
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, yellow[4] = {1, 1, 0, 1};
    q->SetFloats("Tint", yellow, 4);

    struct Step {
        ShaderProgram* program;
        const float* tint;  // set on the program before the draw, if any
        DWORD fvf;
    };
    const Step steps[] = {
        {p.get(), red, RhwColorTexFvf},     {p.get(), green, RhwColorTexFvf},
        {nullptr, nullptr, RhwColorTexFvf}, {q.get(), nullptr, RhwColorTexFvf},
        {p.get(), nullptr, RhwColorTexFvf}, {p.get(), nullptr, RhwColorFvf},
        {p.get(), red, RhwColorFvf},
    };
    for (int i = 0; i < int(std::size(steps)); ++i) {
        const Step& s = steps[i];
        if (s.tint) s.program->SetFloats("Tint", s.tint, 4);
        ASSERT_EQ(ShaderProgram::Bind(dev.get(), s.program), D3D_OK);
        dev->SetFVF(s.fvf);
        if (s.fvf == RhwColorTexFvf) {
            RhwColorTexVertex v[4];
            ColumnQuad(i, 0xFF0000FF, v);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(v[0])), D3D_OK);
        } else {
            RhwColorVertex v[4];
            ColumnQuad(i, 0xFF0000FF, v);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(v[0])), D3D_OK);
        }
    }
    ShaderProgram::Bind(dev.get(), nullptr);
    auto px = ReadBackBuffer(dev.get());
    const D3DCOLOR expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FFFF,
                                 0xFF00FF00, 0xFF00FF00, 0xFFFF0000};
    for (int i = 0; i < int(std::size(steps)); ++i)
        EXPECT_EQ(At(px, i), expected[i]) << "step " << i;
}

// Reset with another size while an offscreen target, blending, a texture and a vertex
// format are set: afterwards nothing of them is used, the vertex format must be set
// again, and draws cover the new back buffer. Target switches within the frame after it
// keep each target's own viewport.
TEST_F(CacheTest, ResetAndTargetSwitchesStartTheCachedStateOver) {
    Ref<IDirect3DTexture9> target;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 target.out(), nullptr),
              D3D_OK);
    Ref<IDirect3DSurface9> targetLevel;
    ASSERT_EQ(target->GetSurfaceLevel(0, targetLevel.out()), D3D_OK);
    auto tex = MakeTexture(dev.get(), 1, 1, {0x80FFFFFF});
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, tex.get());
    dev->SetRenderTarget(0, targetLevel.get());
    DrawRhwColorQuad(dev.get(), 0, 0, 16, 16, 0xFFFF0000);

    D3DPRESENT_PARAMETERS pp = WindowedParams(32, 24);
    targetLevel = Ref<IDirect3DSurface9>();
    target = Ref<IDirect3DTexture9>();  // default-pool objects go before Reset
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    RhwColorVertex quad[4] = {{-0.5f, 23.5f, 0, 1, 0x40FF0000},
                              {-0.5f, -0.5f, 0, 1, 0x40FF0000},
                              {31.5f, 23.5f, 0, 1, 0x40FF0000},
                              {31.5f, -0.5f, 0, 1, 0x40FF0000}};
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])),
              D3DERR_INVALIDCALL);  // no vertex format
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetFVF(RhwColorFvf);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    auto px = ReadBackBuffer(dev.get());
    ASSERT_EQ(px.size(), 32u * 24u);
    EXPECT_EQ(px[0], 0x40FF0000u);  // no blend, no texture: the vertex colour as it is
    EXPECT_EQ(px[23 * 32 + 31], 0x40FF0000u);

    // Back buffer, 8x8 target, back buffer again, each drawn over its whole viewport.
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 target.out(), nullptr),
              D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, targetLevel.out()), D3D_OK);
    Ref<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.out()), D3D_OK);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderTarget(0, targetLevel.get());
    DrawRhwColorQuad(dev.get(), 0, 0, 8, 8, 0xFF00FF00);
    dev->SetRenderTarget(0, backBuffer.get());
    DrawRhwColorQuad(dev.get(), 0, 0, 16, 24, 0xFFFFFF00);
    dev->SetTexture(0, target.get());
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawRhwTexQuad(dev.get(), 16, 0, 32, 24);
    auto onTarget = ReadSurface(dev.get(), targetLevel.get());
    px = ReadBackBuffer(dev.get());
    EXPECT_EQ(onTarget[7 * 8 + 7], 0xFF00FF00u);
    EXPECT_EQ(px[23 * 32 + 15], 0xFFFFFF00u);
    EXPECT_EQ(px[23 * 32 + 31], 0xFF00FF00u);
}

TEST_F(CacheTest, TargetsDrawnByTurnsAndATargetMadeAfterOneWentEachGetTheirDraws) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    Ref<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.out()), D3D_OK);
    const auto makeTarget = [&](Ref<IDirect3DTexture9>& t, Ref<IDirect3DSurface9>& level) {
        ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, t.out(), nullptr),
                  D3D_OK);
        ASSERT_EQ(t->GetSurfaceLevel(0, level.out()), D3D_OK);
    };
    Ref<IDirect3DTexture9> first;
    Ref<IDirect3DSurface9> firstLevel;
    makeTarget(first, firstLevel);
    // Mask, back buffer, mask, back buffer: each draw lands where it was aimed.
    const D3DCOLOR colours[4] = {0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFFFFFF00};
    for (int i = 0; i < 4; ++i) {
        dev->SetRenderTarget(0, i % 2 ? backBuffer.get() : firstLevel.get());
        DrawRhwColorQuad(dev.get(), float(8 * i), 0, float(8 * i + 8), 8, colours[i]);
    }
    auto onTarget = ReadSurface(dev.get(), firstLevel.get());
    auto px = ReadBackBuffer(dev.get());
    EXPECT_EQ(onTarget[3 * 8 + 3], 0xFF00FF00u);
    EXPECT_EQ(px[3 * Width + 8 + 3], 0xFFFF0000u);
    EXPECT_EQ(px[3 * Width + 24 + 3], 0xFFFFFF00u);
    // The first target goes; the next one made is drawn into.
    dev->SetRenderTarget(0, backBuffer.get());
    firstLevel = Ref<IDirect3DSurface9>();
    first = Ref<IDirect3DTexture9>();
    Ref<IDirect3DTexture9> second;
    Ref<IDirect3DSurface9> secondLevel;
    makeTarget(second, secondLevel);
    dev->SetRenderTarget(0, secondLevel.get());
    DrawRhwColorQuad(dev.get(), 0, 0, 8, 8, 0xFFFF00FF);
    onTarget = ReadSurface(dev.get(), secondLevel.get());
    EXPECT_EQ(onTarget[3 * 8 + 3], 0xFFFF00FFu);
}

}  // namespace
}  // namespace d3d9_test
