// The counted quad mesh drawn with the particle quad effect (resource 185 of the resource
// module) through the real backend: each technique's blend of texel and vertex colour over the
// layer's picture, checked on the pixels.
#include "particles/engine/CountedMesh.h"

#include <gtest/gtest.h>

#include "scene/VX_FileLink3.h"
#include "tests/support/PixelFixture.h"

using namespace test_support;

namespace {

class CountedMeshPixels : public PixelFixture {
protected:
    ComHolder<ID3DXEffect> QuadEffect() {
        ComHolder<ID3DXEffect> fx;
        document.GetEffect(fx, VX_HLSLEffectFile(185, u"common_res.dll"));
        return fx;
    }

    // One quad over x 16..48, y 8..40 in the vertex order of the quad writers: left-bottom,
    // left-top, right-bottom, right-top.
    static void FillQuad(CountedMesh& mesh, D3DCOLOR colour) {
        mesh.SetCountedQuads(1);
        void* data = nullptr;
        ASSERT_EQ(mesh.vertices.buffer->Lock(0, 0, &data, 0), D3D_OK);
        auto* v = static_cast<DX_V::PCT*>(data);
        v[0] = {16, 40, 0, colour, 0, 1};
        v[1] = {16, 8, 0, colour, 0, 0};
        v[2] = {48, 40, 0, colour, 1, 1};
        v[3] = {48, 8, 0, colour, 1, 0};
        mesh.vertices.buffer->Unlock();
    }
};

}  // namespace

TEST_F(CountedMeshPixels, EachTechniqueBlendsTexelAndVertexColourOverThePicture) {
    struct Case {
        const char* technique;
        D3DCOLOR texel, vertex;
        D3DCOLOR inside;  // over the grey picture 0x404040
    } cases[] = {
        {"BlendNormal", 0xFFFFFFFF, 0xFFFF0000, 0xFFFF0000},
        {"BlendNormal", 0xFFFFFFFF, 0x80FF0000, 0xFF9F2020},   // half red over grey
        {"BlendNormal", 0x80800000, 0xFFFFFFFF, 0xFF602020},   // a plain texel of half alpha
        {"BlendNormal_AlphaPM", 0x80800000, 0xFFFFFFFF, 0xFFA02020},  // the same, premultiplied
        {"BlendSum", 0xFFFFFFFF, 0xFF00FF00, 0xFF40FF40},
    };
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF404040); });
    ComHolder<ID3DXEffect> fx = QuadEffect();
    ASSERT_TRUE(fx) << "resource 185 compiles";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique);
        Ref<IDirect3DTexture9> tex =
            d3d9_test::MakeTexture(device.get(), 4, 4, std::vector<D3DCOLOR>(16, c.texel));
        CountedMesh mesh;
        FillQuad(mesh, c.vertex);
        ObjectList objects;
        Add(objects).draw = [&](VX_ABRender&) {
            fx->SetTexture("Texture0", tex.get());
            mesh.DrawWithEffect(fx.Get(), c.technique);
        };
        DrawFrame(objects);
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        EXPECT_TRUE(ColorNear(At(pixels, 32, 24) | 0xFF000000u, c.inside, 6)) << "colour channels";
        EXPECT_TRUE(ColorNear(At(pixels, 4, 24), 0xFF404040, 2)) << "left of the quad";
        EXPECT_TRUE(ColorNear(At(pixels, 32, 44), 0xFF404040, 2)) << "below the quad";
    }
}

TEST_F(CountedMeshPixels, ACountOfNoQuadsDrawsNothingAndTheCountIsHeldToSixteenBitIndices) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF404040); });
    ComHolder<ID3DXEffect> fx = QuadEffect();
    ASSERT_TRUE(fx);
    CountedMesh mesh;
    FillQuad(mesh, 0xFFFF0000);
    mesh.primitives = 0;
    ObjectList objects;
    Add(objects).draw = [&](VX_ABRender&) { mesh.DrawWithEffect(fx.Get(), "BlendNormal"); };
    DrawFrame(objects);
    EXPECT_TRUE(ColorNear(At(BackBuffer(), 32, 24), 0xFF404040, 2));

    CountedMesh big;
    big.SetCountedQuads(20000);
    EXPECT_EQ(big.primitives, int(2 * CountedMesh::MaxQuads));
    EXPECT_LE(big.vertices.vertexCount, 65536u);
}

TEST_F(CountedMeshPixels, ReservedBuffersGrowOnlyForMoreAndTheQuadPatternComesBackAfterThem) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF404040); });
    CountedMesh mesh;
    mesh.ReserveBuffers(8, 4);
    ASSERT_TRUE(mesh.vertices.buffer && mesh.indexBuffer);
    EXPECT_EQ(mesh.primitiveType, D3DPT_TRIANGLELIST);
    IDirect3DVertexBuffer9* vertices = mesh.vertices.buffer.Get();
    IDirect3DIndexBuffer9* indices = mesh.indexBuffer.Get();
    // Less than there is room for: the same buffers, the new counts.
    mesh.ReserveBuffers(4, 2);
    EXPECT_EQ(mesh.vertices.buffer.Get(), vertices);
    EXPECT_EQ(mesh.indexBuffer.Get(), indices);
    EXPECT_EQ(mesh.vertices.vertexCount, 4u);
    EXPECT_EQ(mesh.indexedPrimitiveCount, 2);
    // More: both made again; past what 16-bit indices address, held to it.
    mesh.ReserveBuffers(100000, 400);
    EXPECT_EQ(mesh.vertices.vertexCount, CountedMesh::MaxVertices);
    EXPECT_EQ(mesh.indexedPrimitiveCount, 400);
    D3DINDEXBUFFER_DESC desc{};
    ASSERT_EQ(mesh.indexBuffer->GetDesc(&desc), D3D_OK);
    EXPECT_GE(desc.Size, 400u * CountedMesh::IndexBytesPerPrimitive);

    // Indices of our own (one triangle of the quad only), then the mesh as a quad again: the
    // quad's two triangles are drawn, so the whole quad shows.
    void* data = nullptr;
    ASSERT_EQ(mesh.indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    const std::uint16_t one[6] = {0, 1, 2, 0, 0, 0};
    std::copy(one, one + 6, static_cast<std::uint16_t*>(data));
    mesh.indexBuffer->Unlock();
    ComHolder<ID3DXEffect> fx = QuadEffect();
    ASSERT_TRUE(fx);
    Ref<IDirect3DTexture9> white =
        d3d9_test::MakeTexture(device.get(), 4, 4, std::vector<D3DCOLOR>(16, 0xFFFFFFFF));
    FillQuad(mesh, 0xFFFF0000);
    ObjectList objects;
    Add(objects).draw = [&](VX_ABRender&) {
        fx->SetTexture("Texture0", white.get());
        mesh.DrawWithEffect(fx.Get(), "BlendNormal");
    };
    DrawFrame(objects);
    const std::vector<D3DCOLOR> pixels = BackBuffer();
    // Both triangles of the quad (x 16..48, y 8..40): near its left-bottom and right-top corners.
    EXPECT_TRUE(ColorNear(At(pixels, 20, 36) | 0xFF000000u, 0xFFFF0000, 8));
    EXPECT_TRUE(ColorNear(At(pixels, 44, 12) | 0xFF000000u, 0xFFFF0000, 8));
}
