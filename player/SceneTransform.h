// SceneTransform: a monitor's transform for a picture of its own size: the fitted picture's
// world matrix, the placement mode's picture matrix and the device transforms of the layout.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

class SceneTransform {
public:
    SceneTransform();

    // Lays a pw x ph picture out in an a x b target with the placement mode and sets the
    // device's world, view and projection. Without keepTarget the fitted quad is scaled to the
    // back buffer. A picture or target without size gives finite values: the scales on that
    // axis are 1.
    void Setup(int a, int b, unsigned int pw, unsigned int ph, int mode, bool keepTarget);
    // offset = (tx, ty), inverse scales 1/u and 1/v, picture = translation (tx, ty) x scaling
    // (u, v).
    void SetPictureScale(float tx, float ty, float u, float v);

    D3DXMATRIX world;
    D3DXMATRIX picture;
    D3DXMATRIX deviceWorld;
    D3DXMATRIX deviceView;
    D3DXMATRIX deviceProjection;
    float inverseScaleX = 1.0f;
    float inverseScaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Read by the screen-to-scene mapping; nothing changes them.
    float divisor = 1.0f;
    float extraOffsetX = 0.0f;
    float extraOffsetY = 0.0f;
    int placementMode = 1;
    unsigned int pictureWidth = 0;
    unsigned int pictureHeight = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Picture units per target pixel.
    float pixelScale = 1.0f;
    int fitLeft = 0;
    int fitTop = 0;
    int fitRight = 0;
    int fitBottom = 0;
};
