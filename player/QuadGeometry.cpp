/*
 * Computes corner positions for screen quads. SetFullScreen and SetFit both end in SetRect, which
 * resets rhw and texture coordinates before placing the corners. Move and ScaleToBackBuffer change
 * the positions already there, so they belong after a setter, and repeated calls add up.
 */
#include "player/QuadGeometry.h"

#include "player/CurrentDevice.h"

void QuadGeometry::Reset() {
    static constexpr float TexU[4] = {0, 0, 1, 1};
    static constexpr float TexV[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) corners[i] = {0.0f, 0.0f, 1.0f, TexU[i], TexV[i]};
}

void QuadGeometry::SetRect(float x, float y, float w, float h) {
    Reset();
    corners[BottomLeft].x = x;
    corners[BottomLeft].y = y + h;
    corners[TopLeft].x = x;
    corners[TopLeft].y = y;
    corners[BottomRight].x = x + w;
    corners[BottomRight].y = y + h;
    corners[TopRight].x = x + w;
    corners[TopRight].y = y;
}

void QuadGeometry::Move(float dx, float dy) {
    for (QuadCorner& c : corners) {
        c.x += dx;
        c.y += dy;
    }
}

void QuadGeometry::SetFullScreen() {
    const D3DSURFACE_DESC desc = GetBackBufferDesc();
    SetRect(0.0f, 0.0f, float(desc.Width), float(desc.Height));
}

void QuadGeometry::SetFit(unsigned int pw, unsigned int ph, float a, float b) {
    if (pw == 0 || ph == 0) {
        SetRect(0.0f, 0.0f, a, b);
        return;
    }
    const float fpw = float(pw);
    const float fph = float(ph);
    // ph / pw > b / a, compared without dividing by a target side that may be 0.
    if (fph * a > b * fpw) {
        // The height limits. A 100 x 200 picture in a 400 x 300 target gives w = 300 * 100 / 200 =
        // 150, with its left edge at 125.
        const float w = b * fpw / fph;
        SetRect((a - w) / 2.0f, 0.0f, w, b);
    } else {
        // The width limits, or the aspects match. A 200 x 100 picture in that target gives h =
        // 200, with its top at 50.
        const float h = a * fph / fpw;
        SetRect(0.0f, (b - h) / 2.0f, a, h);
    }
}

void QuadGeometry::ScaleToBackBuffer(float a, float b) {
    const D3DSURFACE_DESC desc = GetBackBufferDesc();
    const float sx = a != 0.0f ? float(desc.Width) / a : 1.0f;
    const float sy = b != 0.0f ? float(desc.Height) / b : 1.0f;
    for (QuadCorner& c : corners) {
        c.x *= sx;
        c.y *= sy;
    }
}
