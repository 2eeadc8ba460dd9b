#include "player/ViewState.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player/DocView.h"
#include "player/KVI_DocResManager.h"
#include "player/SceneTransform.h"
#include "player_fixture.h"
#include "scene/DocumentContext.h"
#include "scene/MediaRectangle.h"

namespace {

using player_test::PlayerDeviceTest;

bool Finite(const D3DXMATRIX& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c])) return false;
    return true;
}

bool Near(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-4f) return false;
    return true;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

struct PlacementCase {
    float W, H, a, b;
    int mode;
    PlacementRect expected;
};

TEST(ViewState, PlacementRectangles) {
    const PlacementCase cases[] = {
        {1000, 500, 800, 600, PlacementFit, {0, 100, 800, 400}},
        {1000, 500, 800, 600, PlacementFill, {-200, 0, 1200, 600}},
        {1000, 500, 800, 600, PlacementStretch, {0, 0, 800, 600}},
        {1000, 500, 800, 600, PlacementStretchUnzoomed, {0, 0, 800, 600}},
        {500, 1000, 800, 600, PlacementFit, {250, 0, 300, 600}},
        {500, 1000, 800, 600, PlacementFill, {0, -500, 800, 1600}},
        {800, 600, 1920, 1080, PlacementFit, {240, 0, 1440, 1080}},
        {800, 600, 1920, 1080, PlacementFill, {0, -180, 1920, 1440}},
        {1920, 1080, 1920, 1080, PlacementFit, {0, 0, 1920, 1080}},
        // Nothing to place, or nowhere to place it: stretched, never NaN.
        {0, 0, 800, 600, PlacementFit, {0, 0, 800, 600}},
        {1000, 0, 800, 600, PlacementFill, {0, 0, 800, 600}},
        {1000, 500, 0, 600, PlacementFit, {0, 0, 0, 600}},
    };
    for (const PlacementCase& c : cases) {
        const PlacementRect r = ComputePlacementRect(c.W, c.H, c.a, c.b, c.mode);
        SCOPED_TRACE(testing::Message()
                     << c.W << "x" << c.H << " in " << c.a << "x" << c.b << " mode " << c.mode);
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.w, c.expected.w);
        EXPECT_FLOAT_EQ(r.h, c.expected.h);
    }
}

TEST(ViewState, ZoomAndComposition) {
    ViewState view;
    view.sceneWidth = 1000;
    view.sceneHeight = 500;
    view.SetZoom(800, 600, 500, 250, 1.0f, true);
    EXPECT_TRUE(Near(view.zoom, Identity()));

    // Zoom by 2 on (250, 125): the focus goes to the centre.
    view.SetZoom(800, 600, 250, 125, 2.0f, true);
    D3DXVECTOR3 focus(250, 125, 0), out;
    D3DXVec3TransformCoord(&out, &focus, &view.zoom);
    EXPECT_FLOAT_EQ(out.x, 500.0f);
    EXPECT_FLOAT_EQ(out.y, 250.0f);
    EXPECT_FLOAT_EQ(view.zoomOffset.x, 150.0f);
    EXPECT_FLOAT_EQ(view.zoomOffset.y, 175.0f);

    D3DXMATRIX object, parallax;
    D3DXMatrixTranslation(&object, 10, 20, 0);
    D3DXMatrixTranslation(&parallax, 3, 4, 0);
    view.parallax = parallax;
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &object, &view.zoom);
    D3DXMatrixMultiply(&expected, &expected, &parallax);
    EXPECT_TRUE(Near(view.ComposeWorld(object), expected));
    // Mode 3: the object matrix stays out of the zoom, the parallax still applies.
    view.placementMode = PlacementStretchUnzoomed;
    D3DXMatrixMultiply(&expected, &object, &parallax);
    EXPECT_TRUE(Near(view.ComposeWorld(object), expected));
    // Zoom off: the object matrix alone, in every mode.
    view.SetZoom(800, 600, 250, 125, 2.0f, false);
    EXPECT_TRUE(Near(view.ComposeWorld(object), object));
    view.placementMode = PlacementFit;
    EXPECT_TRUE(Near(view.ComposeWorld(object), object));

    // Without a device the projection stays finite too.
    MakeDeviceCurrent(nullptr);
    view.PlacePicture(0, 0, 800, 600, 1000, 500, PlacementFit);
    EXPECT_TRUE(Finite(view.projection));
    EXPECT_TRUE(Finite(view.inverseView));

    // A zero zoom collapses the scene onto its centre but stays finite.
    view.SetZoom(800, 600, 250, 125, 0.0f, true);
    EXPECT_TRUE(Finite(view.zoom));
    EXPECT_TRUE(Finite(view.ComposeWorld(object)));
}

struct ScreenPlacementCase {
    float W, H;        // scene
    float x, y, w, h;  // target rectangle in back-buffer pixels
    int mode;
    int left, top, right, bottom;  // pixels showing the scene
};

class ViewStateDrawing : public PlayerDeviceTest {};

// Draws a white rectangle reaching 500 scene units beyond the scene on every side, then the
// border strips: only the placed scene rectangle may stay white.
TEST_F(ViewStateDrawing, BorderStripsMaskEverythingOutsideThePlacedScene) {
    const ScreenPlacementCase cases[] = {
        {1000, 500, 0, 0, 64, 48, PlacementFit, 0, 8, 64, 40},
        {500, 1000, 0, 0, 64, 48, PlacementFit, 20, 0, 44, 48},
        {1000, 250, 0, 0, 64, 48, PlacementFit, 0, 16, 64, 32},
        {1000, 500, 0, 0, 64, 48, PlacementFill, 0, 0, 64, 48},
        {500, 1000, 0, 0, 64, 48, PlacementFill, 0, 0, 64, 48},
        {1000, 500, 0, 0, 64, 48, PlacementStretch, 0, 0, 64, 48},
        {640, 480, 0, 0, 64, 48, PlacementFit, 0, 0, 64, 48},
        {1000, 500, 16, 8, 32, 32, PlacementFit, 16, 16, 48, 32},
        {1000, 500, 16, 8, 32, 32, PlacementStretch, 16, 8, 48, 40},
    };
    for (const ScreenPlacementCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " mode " << c.mode << " target "
                                        << c.x << "," << c.y << " " << c.w << "x" << c.h);
        ViewState view;
        view.ResetBorders();
        view.PlacePicture(c.x, c.y, c.w, c.h, c.W, c.H, c.mode);

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        UntexturedStates();
        ColorQuad scene;
        scene.SetRect(-500, -500, c.W + 1000, c.H + 1000, 0xFFFFFFFFu);
        dev->SetTransform(D3DTS_VIEW, &view.view);
        dev->SetTransform(D3DTS_PROJECTION, &view.projection);
        view.SetWorldTransform(Identity());
        dev->SetFVF(ColorQuad::Fvf);
        dev->SetStreamSource(0, scene.vertices.buffer.Get(), 0, ColorQuad::Stride);
        ASSERT_EQ(dev->DrawPrimitive(scene.primitiveType, 0, scene.primitiveCount), D3D_OK);
        view.DrawBorders();
        dev->EndScene();

        const std::vector<D3DCOLOR> pixels = d3d9_test::ReadBackBuffer(dev.get());
        int wrong = 0;
        for (int y = 0; y < int(Height); ++y) {
            for (int x = 0; x < int(Width); ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const D3DCOLOR expected = inside ? 0xFFFFFFFFu : 0xFF000000u;
                if (Pixel(pixels, x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " = "
                                  << Pixel(pixels, x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
        // The strips leave the texture arguments as the layer expects them.
        DWORD arg = 0;
        dev->GetTextureStageState(0, D3DTSS_COLORARG1, &arg);
        EXPECT_EQ(arg, DWORD(D3DTA_TEXTURE));
    }
}

// Where the scene fills the target every strip lies beyond its edges: none is drawn, so the
// vertex format set before stays; a fitted scene of another shape draws its bars.
TEST_F(ViewStateDrawing, StripsBeyondTheTargetAreNotDrawn) {
    const struct {
        float W, H;
        int mode;
        bool drawn;
    } cases[] = {
        {1000, 500, PlacementFill, false},
        {1000, 500, PlacementStretch, false},
        {640, 480, PlacementFit, false},
        {1000, 500, PlacementFit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " mode " << c.mode);
        ViewState view;
        view.ResetBorders();
        view.PlacePicture(0, 0, float(Width), float(Height), c.W, c.H, c.mode);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        view.DrawBorders();
        dev->EndScene();
        DWORD fvf = 0;
        dev->GetFVF(&fvf);
        EXPECT_EQ(fvf != DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), c.drawn);
        DWORD arg = 0;
        dev->GetTextureStageState(0, D3DTSS_COLORARG1, &arg);
        EXPECT_EQ(arg, DWORD(D3DTA_TEXTURE));
    }
}

TEST_F(ViewStateDrawing, ProjectionFollowsTheCurrentRenderTarget) {
    ComHolder<IDirect3DTexture9> target;
    ASSERT_EQ(CreateRenderTargetTexture(target, 128, 32), D3D_OK);
    ComHolder<IDirect3DSurface9> surface;
    target->GetSurfaceLevel(0, surface.Out());
    dev->SetRenderTarget(0, surface.Get());
    ViewState view;
    view.PlacePicture(0, 0, 128, 32, 128, 32, PlacementStretch);
    // The target's corners land on the outer edges of its corner pixels: the device puts
    // pixel centres at whole screen coordinates, so the edges are half a pixel before them.
    struct Case {
        D3DXVECTOR3 point;
        float screenX, screenY;
    };
    for (const Case& c : {Case{{0, 0, 0}, -0.5f, -0.5f}, Case{{128, 32, 0}, 127.5f, 31.5f},
                          Case{{64.5f, 16.5f, 0}, 64.0f, 16.0f}}) {
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &c.point, &view.projection);
        EXPECT_FLOAT_EQ((out.x + 1.0f) / 2.0f * 128.0f, c.screenX) << c.point.x;
        EXPECT_FLOAT_EQ((1.0f - out.y) / 2.0f * 32.0f, c.screenY) << c.point.y;
    }
    // The view and its inverse stay in unshifted target pixels.
    EXPECT_FLOAT_EQ(view.view._41, 0.0f);
    EXPECT_FLOAT_EQ(view.inverseView._41, 0.0f);
    EXPECT_EQ(GetRenderTargetDesc().Width, 128u);
}

TEST_F(ViewStateDrawing, PictureOfNoSizeStaysFinite) {
    SceneTransform transform;
    ViewState view;
    view.sceneTransform = &transform;
    QuadGeometry target;
    target.SetFullScreen();
    for (unsigned int pw : {0u, 640u})
        for (float sceneW : {0.0f, 640.0f})
            for (int mode = 0; mode < 4; ++mode) {
                view.LayoutPicture(target, pw, 0, sceneW, 0.0f, mode, mode % 2 == 0);
                SCOPED_TRACE(testing::Message() << pw << " " << sceneW << " " << mode);
                EXPECT_TRUE(Finite(view.view));
                EXPECT_TRUE(Finite(view.inverseView));
                EXPECT_TRUE(Finite(transform.world));
                EXPECT_TRUE(Finite(transform.picture));
                EXPECT_TRUE(std::isfinite(transform.pixelScale) && transform.pixelScale > 0);
                EXPECT_TRUE(std::isfinite(transform.inverseScaleX));
                EXPECT_TRUE(std::isfinite(transform.offsetY));
            }
    // A target quad that is not a number.
    QuadGeometry broken;
    for (QuadCorner& c : broken.corners) c.x = c.y = std::nanf("");
    view.LayoutPicture(broken, 640, 480, 640.0f, 480.0f, PlacementFit, true);
    EXPECT_TRUE(Finite(transform.world) && Finite(transform.picture));
    // A picture of no size on a target of no size.
    QuadGeometry none;
    view.LayoutPicture(none, 0, 0, 0.0f, 0.0f, PlacementFit, false);
    EXPECT_TRUE(Finite(view.view) && Finite(transform.world) && Finite(transform.picture));
}

TEST_F(ViewStateDrawing, SceneTransformOfAFittedPicture) {
    SceneTransform transform;
    // A 400 x 300 picture in an 800 x 800 target: fitted (0, 100) to (800, 700).
    transform.Setup(800, 800, 400, 300, PlacementFit, true);
    EXPECT_EQ(transform.fitLeft, 0);
    EXPECT_EQ(transform.fitTop, 100);
    EXPECT_EQ(transform.fitRight, 800);
    EXPECT_EQ(transform.fitBottom, 700);
    EXPECT_FLOAT_EQ(transform.pixelScale, 0.5f);
    D3DXVECTOR3 origin(0, 0, 0), far(400, 300, 0), out;
    D3DXVec3TransformCoord(&out, &origin, &transform.world);
    EXPECT_FLOAT_EQ(out.y, 100.0f);
    D3DXVec3TransformCoord(&out, &far, &transform.world);
    EXPECT_FLOAT_EQ(out.x, 800.0f);
    EXPECT_FLOAT_EQ(out.y, 700.0f);
    EXPECT_EQ(transform.inverseScaleX, 1.0f);  // Fit: u = v = 1
    // Stretch: u = (2 * 0 + 800) / 800, v = (2 * 100 + 600) / 600.
    transform.Setup(800, 800, 400, 300, PlacementStretch, true);
    EXPECT_FLOAT_EQ(transform.inverseScaleY, 600.0f / 800.0f);
    EXPECT_FLOAT_EQ(transform.offsetY,
                    0.5f * (1.0f - 800.0f / 600.0f) * 300.0f / (800.0f / 600.0f));
    // The device got the layout's transforms.
    D3DXMATRIX projection;
    dev->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_TRUE(Near(projection, transform.deviceProjection));
}

TEST_F(ViewStateDrawing, ScenesReadTheViewStateThroughTheRenderContextSlot) {
    ViewState view;
    SetCurrentViewState(&view);
    EXPECT_EQ(GetRenderContext(), &view);
    EXPECT_EQ(GetCurrentViewState(), &view);
    // Scene 1000 x 500 fitted into 64 x 48: scale 0.064, offset (0, 8).
    view.PlacePicture(0, 0, 64, 48, 1000, 500, PlacementFit);
    MediaRectangle rect;
    rect.left.value = 100;
    rect.right.value = 200;
    rect.top.value = 0;
    rect.bottom.value = 500;
    EXPECT_TRUE(rect.HitTest(0.064f * 150, 8 + 0.064f * 250));
    EXPECT_FALSE(rect.HitTest(0.064f * 250, 8 + 0.064f * 250));
    EXPECT_FALSE(rect.HitTest(0.064f * 150, 4));  // in the band above the scene
    SetCurrentViewState(nullptr);
}

TEST_F(ViewStateDrawing, DocViewMapsBackBufferPixelsIntoTheScene) {
    SceneTransform transform;
    ViewState view;
    view.sceneTransform = &transform;
    SetCurrentViewState(&view);
    KVI_DocResManager document;
    SetCurrentDocument(&document);
    DocView& docView = GetCurrentDocView();
    docView.quad.SetFit(1000, 500, 64, 48);  // (0, 8) to (64, 40)
    docView.sceneWidth = 1000;
    docView.sceneHeight = 500;
    D3DXVECTOR3 p = docView.ScreenToScene(32, 24, 0.5f);
    EXPECT_FLOAT_EQ(p.x, 500.0f);
    EXPECT_FLOAT_EQ(p.y, 250.0f);
    EXPECT_EQ(p.z, 0.5f);
    // The scene transform's picture scale and offset apply.
    transform.SetPictureScale(10, 20, 2, 4);
    p = docView.ScreenToScene(64, 40, 0);
    EXPECT_FLOAT_EQ(p.x, 1000.0f / 2 - 10);
    EXPECT_FLOAT_EQ(p.y, 500.0f / 4 - 20);
    // A view without size maps onto the scene's edge.
    DocView empty;
    p = empty.ScreenToScene(30, 30, 0);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    SetCurrentDocument(nullptr);
    SetCurrentViewState(nullptr);
}

}  // namespace
