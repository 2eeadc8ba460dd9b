// QuadGeometry: the four corners of a screen quad in triangle-strip order (bottom-left,
// top-left, bottom-right, top-right), each a position, an rhw value and texture coordinates.
#pragma once

#include <array>

struct QuadCorner {
    float x = 0.0f;
    float y = 0.0f;
    float rhw = 1.0f;  // written as the vertex's rhw
    float u = 0.0f;
    float v = 0.0f;
};

// The device keeps Direct3D's rule that pixel centres lie at whole coordinates, so a quad
// from 0 to the target's size has its edges through the centres of its first and last pixels:
// on a multisampled target half of the samples of its first row and column fall outside it
// and keep the clear colour (a dark column down the picture's left edge). Everything that
// covers the target (the layer's projection, the fade overlay, the splash) is drawn shifted
// by this much, so that its edges lie on pixel boundaries and every edge pixel is covered whole.
constexpr float PixelEdgeBias = -0.5f;

struct QuadGeometry {
    enum Corner { BottomLeft = 0, TopLeft = 1, BottomRight = 2, TopRight = 3 };

    QuadGeometry() { Reset(); }

    // Every corner at (0, 0) with rhw 1; texture coordinates (0, 1), (0, 0), (1, 1), (1, 0).
    void Reset();
    // The whole back buffer of the current device.
    void SetFullScreen();
    // The centred rectangle that shows a pw x ph picture whole in an a x b target, its aspect
    // kept. A picture without size fills the target.
    void SetFit(unsigned int pw, unsigned int ph, float a, float b);
    // Scales the corners from an a x b target to the current back buffer; an axis of size 0
    // keeps its coordinates.
    void ScaleToBackBuffer(float a, float b);
    // The axis-aligned rectangle (x, y, w, h) with the reset texture coordinates.
    void SetRect(float x, float y, float w, float h);
    // Every corner moved by (dx, dy); the texture coordinates stay.
    void Move(float dx, float dy);

    float Left() const { return corners[BottomLeft].x; }
    float Top() const { return corners[TopLeft].y; }
    float Right() const { return corners[TopRight].x; }
    float Bottom() const { return corners[BottomRight].y; }

    std::array<QuadCorner, 4> corners;
};
