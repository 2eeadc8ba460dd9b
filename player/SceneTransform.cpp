/*
 * Works out how a picture of one size is placed in a target of another. Setup fits a quad to the
 * target, derives the world matrix, the scales and the device's projection from it, and ends in
 * SetPictureScale, which stores the placement mode's zoom as a matrix and as inverse scales. The
 * results stay in public members and hold for the sizes last given to Setup.
 */
#include "player/SceneTransform.h"

#include <cmath>

#include "player/CurrentDevice.h"
#include "player/QuadGeometry.h"

namespace {

// numerator / denominator, or 1 where that is not a finite nonzero number.
float SafeRatio(float numerator, float denominator) {
    // Division by zero gives infinity or NaN, and a ratio of 0 would break a later division by the
    // result; these cases become 1.
    const float r = numerator / denominator;
    return std::isfinite(r) && r != 0.0f ? r : 1.0f;
}

}  // namespace

SceneTransform::SceneTransform() {
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&picture);
    D3DXMatrixIdentity(&deviceWorld);
    const D3DXVECTOR3 eye(0, 0, -1), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&deviceView, &eye, &at, &up);
    D3DXMatrixIdentity(&deviceProjection);
}

void SceneTransform::Setup(int a, int b, unsigned int pw, unsigned int ph, int mode,
                           bool keepTarget) {
    placementMode = mode;
    pictureWidth = pw;
    pictureHeight = ph;
    const float fa = float(a);
    const float fb = float(b);
    QuadGeometry q;
    q.SetFit(pw, ph, fa, fb);
    // Taken before the quad is scaled to the back buffer, so these edges and pixelScale are in
    // target units. An 800 x 600 picture in a 1600 x 900 target fills the height: pixelScale is
    // 600 / 900 and the world scale 1.5.
    fitLeft = int(q.Left());
    fitRight = int(q.Right());
    fitTop = int(q.Top());
    fitBottom = int(q.Bottom());
    pixelScale = q.Right() - q.Left() == fa ? SafeRatio(float(pw), fa) : SafeRatio(float(ph), fb);
    if (!keepTarget) q.ScaleToBackBuffer(fa, fb);
    // Top 0 and bottom b make y run downwards from the top left corner.
    D3DXMatrixOrthoOffCenterLH(&deviceProjection, 0.0f, fa, fb, 0.0f, -5000.0f, 5000.0f);

    float a2 = fa, b2 = fb;
    if (!keepTarget) {
        const D3DSURFACE_DESC desc = GetBackBufferDesc();
        a2 = float(desc.Width);
        b2 = float(desc.Height);
    }
    const float w = q.Right() - q.Left();
    const float h = q.Bottom() - q.Top();
    scaleX = SafeRatio(a2, w);
    scaleY = SafeRatio(b2, h);

    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, 1.0f / pixelScale, 1.0f / pixelScale, 1.0f);
    // The projection spans a x b, so edges measured in the back buffer are converted back to
    // target units.
    const float tx = a2 != 0.0f ? q.Left() * fa / a2 : 0.0f;
    const float ty = b2 != 0.0f ? q.Top() * fb / b2 : 0.0f;
    D3DXMatrixTranslation(&translation, tx, ty, 0.0f);
    D3DXMatrixMultiply(&world, &scaling, &translation);

    if (IDirect3DDevice9* device = CurrentD3DDevice()) {
        device->SetTransform(D3DTS_WORLD, &deviceWorld);
        device->SetTransform(D3DTS_VIEW, &deviceView);
        device->SetTransform(D3DTS_PROJECTION, &deviceProjection);
    }

    float u = 1.0f, v = 1.0f;
    const float uAcross = SafeRatio(2.0f * q.Left() + w, w);
    const float vAcross = SafeRatio(2.0f * q.Top() + h, h);
    // Modes 0 and 3 zoom each axis by its own margins, mode 2 zooms both by one axis, and other
    // modes leave 1. With left 200 and width 1200, u is 1600 / 1200, and a picture 800 wide gets
    // offset -100, which keeps its centre in place.
    if (mode == 0 || mode == 3) {
        u = uAcross;
        v = vAcross;
    } else if (mode == 2) {
        u = v = q.Left() == 0.0f ? vAcross : uAcross;
    }
    SetPictureScale(0.5f * (1.0f - u) * float(pw) / u, 0.5f * (1.0f - v) * float(ph) / v, u, v);
}

// Neither u nor v may be zero. The translation is applied before the scaling, so the offset is in
// picture units.
void SceneTransform::SetPictureScale(float tx, float ty, float u, float v) {
    offsetX = tx;
    offsetY = ty;
    inverseScaleX = 1.0f / u;
    inverseScaleY = 1.0f / v;
    D3DXMATRIX translation, scaling;
    D3DXMatrixTranslation(&translation, tx, ty, 0.0f);
    D3DXMatrixScaling(&scaling, u, v, 1.0f);
    D3DXMatrixMultiply(&picture, &translation, &scaling);
}
