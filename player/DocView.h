// DocView: the current document's mapping from scene units to back-buffer pixels, as the 2D
// light layer last applied it: its scale, its picture quad and its picture size.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "player/QuadGeometry.h"

struct DocView {
    // Back-buffer width (height) over the width (height) in pixels of the picture quad.
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    // The layer's picture area in back-buffer pixels.
    QuadGeometry quad;
    int sceneWidth = 0;
    int sceneHeight = 0;

    // A back-buffer pixel position in scene coordinates, through the quad and the current
    // monitor's scene transform. A quad without width (height) maps every x (y) to the
    // scene's left (top) edge; without a current scene transform its constructed values are
    // used.
    D3DXVECTOR3 ScreenToScene(float x, float y, float z) const;
};
