// ViewState: a monitor's view: how the scene rectangle is placed into a target rectangle of
// back-buffer pixels (stretch, fit, fill), the projection, the camera zoom and parallax of the
// layer, and the black strips that mask what lies outside the scene. While the monitor is
// current the render-context slot holds it.
#pragma once

#include <array>

#include "player/ColorQuad.h"
#include "player/QuadGeometry.h"
#include "scene/RenderContext.h"

class SceneTransform;

// Picture-placement modes; 3 places like Stretch and keeps object matrices out of the zoom.
enum PlacementMode : int {
    PlacementStretch = 0,
    PlacementFit = 1,
    PlacementFill = 2,
    PlacementStretchUnzoomed = 3,
};

struct PlacementRect {
    float x, y, w, h;
};

// Where a W x H scene lands in an a x b target. A scene or target without size is stretched.
PlacementRect ComputePlacementRect(float W, float H, float a, float b, int mode);

class ViewState : public RenderContext {
public:
    ViewState();

    // Lays the view out for the target quad (strip order) and the scene size, then the scene
    // transform for the picture size.
    void LayoutPicture(const QuadGeometry& target, unsigned int pictureW, unsigned int pictureH,
                       float sceneW, float sceneH, int mode, bool keepTarget);
    // Places the scene rectangle (0, 0, W, H) into the target rectangle (x, y, w, h): the
    // projection of the current render target, the view and its inverse, the placement and
    // the positions of the border strips.
    void PlacePicture(float x, float y, float w, float h, float W, float H, int mode);
    // The zoom by s about the scene centre that brings the focus point to the centre.
    void SetZoom(float tw, float th, float fx, float fy, float s, bool on);
    // The object matrix with the zoom (unless mode 3) and the parallax while zoom is on.
    D3DXMATRIX ComposeWorld(const D3DXMATRIX& object) const;
    // D3DTS_WORLD of the current device = ComposeWorld(object).
    void SetWorldTransform(const D3DXMATRIX& object) const;
    // Every strip an empty opaque black rectangle.
    void ResetBorders();
    // The strips with the view and projection, untextured.
    void DrawBorders();

    D3DXMATRIX projection;
    D3DXMATRIX view;
    D3DXMATRIX placement;
    // inverseView and inverseWorld are the render context's.
    D3DXMATRIX identityWorld;
    D3DXMATRIX zoom;
    D3DXMATRIX parallax;
    D3DXVECTOR3 zoomOffset{0, 0, 0};
    float sceneWidth = 0.0f;
    float sceneHeight = 0.0f;
    // pictureWidth and pictureHeight are the render context's.
    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    bool zoomOn = false;
    std::array<ColorQuad, 4> borders;  // top, left, bottom, right
    int placementMode = PlacementFit;
    SceneTransform* sceneTransform = nullptr;  // the monitor's; not owned
};

// The view state of the current monitor, or null.
ViewState* GetCurrentViewState();
// The current view's scene in square scene units: what a quad blends at most (0 without a
// view).
double CurrentStageArea();
void SetCurrentViewState(ViewState* view);
