#include "player/TexturedGrid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player/ViewState.h"
#include "player_fixture.h"
#include "scene/MediaQuad.h"

namespace {

using player_test::PlayerDeviceTest;
using player_test::ReadIndices;
using player_test::ReadVertices;

class MeshTest : public PlayerDeviceTest {};

TEST_F(MeshTest, QuadMeshIndicesAndCounts) {
    VX_IndexedMesh<DX_V::PCT> mesh;
    EXPECT_EQ(mesh.primitiveType, D3DPT_TRIANGLESTRIP);
    mesh.SetQuadCount(2);
    EXPECT_EQ(mesh.vertices.vertexCount, 8u);
    EXPECT_EQ(mesh.indexedPrimitiveCount, 4);
    EXPECT_EQ(mesh.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(mesh.primitiveCount, 0);
    EXPECT_EQ(ReadIndices<std::uint16_t>(mesh.indexBuffer.Get(), 12),
              (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));

    // Fewer quads keep both buffers; more make them again with every index written.
    IDirect3DVertexBuffer9* vb = mesh.vertices.buffer.Get();
    IDirect3DIndexBuffer9* ib = mesh.indexBuffer.Get();
    mesh.SetQuadCount(1);
    EXPECT_EQ(mesh.vertices.buffer.Get(), vb);
    EXPECT_EQ(mesh.indexBuffer.Get(), ib);
    EXPECT_EQ(mesh.indexedPrimitiveCount, 2);
    mesh.SetQuadCount(3);
    const auto indices = ReadIndices<std::uint16_t>(mesh.indexBuffer.Get(), 18);
    EXPECT_EQ(indices[12], 8);
    EXPECT_EQ(indices[17], 11);
    // The 16-bit limit.
    mesh.SetQuadCount(20000);
    EXPECT_EQ(mesh.vertices.vertexCount, 4u * VX_IndexedMesh<DX_V::PCT>::MaxQuads);
    const auto last = ReadIndices<std::uint16_t>(mesh.indexBuffer.Get(), 6 * 16383);
    EXPECT_EQ(last.back(), 65531);
}

TEST_F(MeshTest, GridIndices) {
    TexturedGrid grid;
    grid.SetGridSize(2, 1);
    EXPECT_EQ(grid.vertices.vertexCount, 6u);
    EXPECT_EQ(grid.indexedPrimitiveCount, 4);
    EXPECT_EQ(ReadIndices<std::uint16_t>(grid.indexBuffer.Get(), 12),
              (std::vector<std::uint16_t>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5}));
    // Sizes the 16-bit indices cannot reach, and negative sizes, leave an empty grid.
    for (auto [a, b] : {std::pair{300, 300}, std::pair{-1, 4}}) {
        grid.SetGridSize(a, b);
        EXPECT_EQ(grid.columns, 0);
        EXPECT_FALSE(grid.vertices.buffer);
        EXPECT_FALSE(grid.indexBuffer);
        EXPECT_EQ(grid.indexedPrimitiveCount, 0);
    }
    grid.SetGridSize(255, 255);  // 65536 vertices: the largest grid
    EXPECT_EQ(grid.indexedPrimitiveCount, 2 * 255 * 255);
    const auto all = ReadIndices<std::uint16_t>(grid.indexBuffer.Get(), 6 * 255 * 255);
    EXPECT_EQ(all.back(), 65535);
}

TEST_F(MeshTest, GridFilledBilinearly) {
    TexturedGrid grid;
    grid.SetGridSize(4, 2);
    MediaQuad quad;
    quad.SetRect(400, 200, D3DXVECTOR3(300, 200, 1));  // (100, 100) to (500, 300)
    grid.FillFromQuad(0.5f, 0.25f, quad);
    auto v = ReadVertices<GridVertex>(grid.vertices, 15);
    // s runs over i (x from left to right), t over j (y from corner 1's edge to corner 0's).
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 4; ++j) {
            const GridVertex& g = v[i * 5 + j];
            SCOPED_TRACE(testing::Message() << i << "," << j);
            EXPECT_FLOAT_EQ(g.x, 100 + 400 * i / 2.0f);
            EXPECT_FLOAT_EQ(g.y, 300 - 200 * j / 4.0f);
            EXPECT_EQ(g.z, 1.0f);
            EXPECT_FLOAT_EQ(g.u, 0.5f * i / 2.0f);
            EXPECT_FLOAT_EQ(g.v, 0.25f - 0.25f * j / 4.0f);
        }

    // A twisted quad: each line of the grid runs straight between its edge points.
    quad.corners[0].value = D3DXVECTOR3(0, 0, 0);
    quad.corners[1].value = D3DXVECTOR3(40, 100, 0);
    quad.corners[2].value = D3DXVECTOR3(200, 30, 0);
    quad.corners[3].value = D3DXVECTOR3(150, 160, 0);
    grid.FillFromQuadUvRect(quad, 0.25f, 0.5f, 0.5f, 0.5f);
    v = ReadVertices<GridVertex>(grid.vertices, 15);
    for (int i = 0; i <= 2; ++i) {
        const GridVertex& p = v[i * 5];
        const GridVertex& q = v[i * 5 + 4];
        for (int j = 1; j < 4; ++j) {
            const GridVertex& g = v[i * 5 + j];
            const float cross = (q.x - p.x) * (g.y - p.y) - (q.y - p.y) * (g.x - p.x);
            EXPECT_NEAR(cross, 0.0f, 0.05f) << i << "," << j;
        }
    }
    EXPECT_EQ(v[0].x, 40.0f);  // corner 1 with texture (us, vs + dv)
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[14].x, 200.0f);  // corner 2 with (us + du, vs)
    EXPECT_EQ(v[14].v, 0.5f);

    // A grid of no columns or rows takes the first corner's edge, never NaN.
    grid.SetGridSize(0, 0);
    grid.FillFromQuad(1, 1, quad);
    const GridVertex only = ReadVertices<GridVertex>(grid.vertices, 1)[0];
    EXPECT_EQ(only.x, 40.0f);
    EXPECT_TRUE(std::isfinite(only.u));
}

// A 2 x 2 grid with a 4 x 4 checker texture over a 32 x 32 pixel square: each texel lands on
// its own 8 x 8 block.
TEST_F(MeshTest, GridDrawsItsTextureThroughTheView) {
    std::vector<D3DCOLOR> texels(16);
    for (int i = 0; i < 16; ++i) texels[i] = ((i / 4 + i % 4) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
    texels[5] = 0xFFFF0000u;
    auto texture = d3d9_test::MakeTexture(dev.get(), 4, 4, texels);
    ViewState view;
    view.PlacePicture(0, 0, 64, 48, 64, 48, PlacementStretch);
    TexturedGrid grid;
    grid.SetGridSize(2, 2);
    MediaQuad quad;
    // The view's projection puts the corners on pixel boundaries: pixel centres sample texel
    // centres.
    quad.SetRect(32, 32, D3DXVECTOR3(24, 16, 0));
    // Texture v = 0 at the top: corner 0 (top-left in y-down space) gets (0, 0).
    grid.FillFromQuad(1, 1, quad);
    dev->BeginScene();
    dev->SetTransform(D3DTS_VIEW, &view.view);
    dev->SetTransform(D3DTS_PROJECTION, &view.projection);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    view.SetWorldTransform(identity);
    dev->SetTexture(0, texture.get());
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetFVF(GridVertex::Fvf);
    dev->SetStreamSource(0, grid.vertices.buffer.Get(), 0, sizeof(GridVertex));
    dev->SetIndices(grid.indexBuffer.Get());
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, grid.vertices.vertexCount, 0,
                                        grid.indexedPrimitiveCount),
              D3D_OK);
    dev->EndScene();
    const auto pixels = d3d9_test::ReadBackBuffer(dev.get());
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            wrong += Pixel(pixels, 8 + x, y) != texels[(y / 8) * 4 + x / 8];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Pixel(pixels, 7, 10), 0xFF0000FFu);
    EXPECT_EQ(Pixel(pixels, 40, 10), 0xFF0000FFu);
}

TEST_F(MeshTest, CopiedGridSharesItsBuffers) {
    TexturedGrid grid;
    grid.SetGridSize(3, 3);
    {
        TexturedGrid copy(grid);
        EXPECT_EQ(copy.vertices.buffer.Get(), grid.vertices.buffer.Get());
        EXPECT_EQ(copy.indexBuffer.Get(), grid.indexBuffer.Get());
        EXPECT_EQ(copy.columns, 3);
        EXPECT_EQ(copy.indexedPrimitiveCount, 18);
    }
    // The original's buffers outlive the copy.
    EXPECT_EQ(ReadIndices<std::uint16_t>(grid.indexBuffer.Get(), 3),
              (std::vector<std::uint16_t>{0, 1, 4}));
}

}  // namespace
