// ColorQuad: a coloured quad in scene units, four XYZ|DIFFUSE vertices in strip order (the
// view's black border strips, the layers' coloured overlays).
#pragma once

#include "player/VertexBufferHolder.h"
#include "scene/VX_Frame.h"

struct ColorVertex {
    static constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    float x, y, z;
    D3DCOLOR color;
};
static_assert(sizeof(ColorVertex) == 16);

class ColorQuad : public VX_Frame {
public:
    static constexpr DWORD Fvf = ColorVertex::Fvf;
    static constexpr UINT Stride = sizeof(ColorVertex);

    // 4 vertices, write-only and managed, kept when the buffer already exists on the current
    // device.
    void CreateBuffer();
    // The rectangle (x, y, w, h) in one colour.
    void SetRect(float x, float y, float w, float h, D3DCOLOR color);
    // Positions (x, y + h), (x, y), (x + w, y + h), (x + w, y) at z 0 into the locked buffer.
    void WriteRect(float x, float y, float w, float h);
    // Locks, writes the positions and unlocks; the colours stay. The rectangle the buffer
    // holds already is not written (nor sent to the device) again.
    void MoveRect(float x, float y, float w, float h);
    // RGB of every corner replaced, alphas kept.
    void SetRgb(D3DCOLOR color);
    void SetCornerAlpha(float a0, float a1, float a2, float a3);
    // The rectangle (x, y, w, h) the buffer holds into rect; false when that is not known.
    bool PlacedRect(float rect[4]) const;

    VertexBufferHolder vertices;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    UINT primitiveCount = 2;

private:
    // The rectangle last written, and the buffer it was written into.
    float placed[4] = {};
    IDirect3DVertexBuffer9* placedIn = nullptr;
};
