// The frame paths of the quads, meshes, grids and view refill what they hold: after the first
// frame, refilling them allocates nothing on the heap. This binary counts operator new while
// the player's code runs (the draws are left out: the GL driver compiles and caches as it
// pleases).
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "player/ColorQuad.h"
#include "player/ScreenQuad.h"
#include "player/TexturedGrid.h"
#include "player/ViewState.h"
#include "player_fixture.h"
#include "scene/MediaQuad.h"

namespace {

class FrameAllocation : public player_test::PlayerDeviceTest {};

TEST_F(FrameAllocation, RefillingAFrameAllocatesNothing) {
    ViewState view;
    view.ResetBorders();
    ScreenQuad overlay;
    TexturedScreenQuad sprite;
    ColorQuad colour;
    VX_IndexedMesh<DX_V::PCT> mesh;
    TexturedGrid grid;
    grid.SetGridSize(16, 8);
    MediaQuad quad;
    quad.SetRect(200, 100, D3DXVECTOR3(32, 24, 0));
    D3DXMATRIX object;
    D3DXMatrixIdentity(&object);

    auto frame = [&](int i) {
        allocation_counter::counting = true;
        const float f = float(i);
        view.PlacePicture(0, 0, 64, 48, 1000 + f, 500, PlacementFit);
        view.SetZoom(64, 48, 500, 250, 1.0f + f / 100, true);
        view.SetWorldTransform(object);
        QuadGeometry geometry;
        geometry.SetFit(400, 300, 64, 48);
        overlay.SetGeometryColor(geometry, D3DCOLOR(i));
        overlay.SetCornerAlpha(0.5f, 0.5f, 1, 1);
        sprite.SetTextureAndGeometry(nullptr, geometry);
        sprite.SetAlpha(0.25f);
        colour.SetRect(f, f, 10, 10, 0xFF00FF00u);
        colour.SetRgb(0x123456u);
        mesh.SetQuadCount(100);
        grid.FillFromQuad(1, 1, quad);
        allocation_counter::counting = false;
        dev->BeginScene();
        view.DrawBorders();
        dev->EndScene();
    };
    frame(0);
    const long before = allocation_counter::allocations.load();
    for (int i = 1; i <= 50; ++i) frame(i);
    EXPECT_EQ(allocation_counter::allocations.load() - before, 0);
}

}  // namespace
