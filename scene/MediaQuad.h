// MediaQuad: a free quadrilateral of four 3D corners, each its own parameter without undo; the
// placement of effects, sprites, texts and emitter rectangles.
#pragma once

#include <array>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/MediaParam.h"

class VX_IOF_Archive;

class MediaQuad : public MediaParam {
public:
    // Every corner (0, 0, 0).
    MediaQuad();
    MediaQuad(const MediaQuad&) = default;
    MediaQuad& operator=(const MediaQuad&) = default;

    // The rectangle of width w and height h centred on p, in the corner order (-x, -y),
    // (-x, +y), (+x, -y), (+x, +y) at the centre's z. Stored directly: nothing is announced.
    void SetRect(float w, float h, const D3DXVECTOR3& p);

    const D3DXVECTOR3& Corner(std::size_t i) const { return corners[i].value; }

    std::array<MediaParamTB<D3DXVECTOR3>, 4> corners;
};

// Twelve floats: x, y, z of corners 0 to 3, stored directly into the corner values.
void ReadMediaQuad(VX_IOF_Archive& archive, MediaQuad& quad);
void WriteMediaQuad(VX_IOF_Archive& archive, const MediaQuad& quad);
