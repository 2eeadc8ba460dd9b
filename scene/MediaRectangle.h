// MediaRectangle: an axis-aligned rectangle of four integer edges (each with undo) and two
// further integers its owners give a meaning to, with a hit test through the current view.
#pragma once

#include "scene/MediaParam.h"

class VX_IOF_Archive;

class MediaRectangle : public MediaParam {
public:
    // All six values 0; nothing is announced.
    MediaRectangle() = default;
    MediaRectangle(const MediaRectangle&) = default;
    MediaRectangle& operator=(const MediaRectangle&) = default;

    // The window point (x, y, 0, 1) through the render context's inverse view and second
    // hit-test matrix (no division by w) lies within left <= x <= right and top <= y <= bottom.
    // Without a current render context nothing hits.
    bool HitTest(float x, float y) const;

    MediaParamT<int> left{0};
    MediaParamT<int> right{0};
    MediaParamT<int> top{0};
    MediaParamT<int> bottom{0};
    MediaParamTB<int> extra1{0};
    MediaParamTB<int> extra2{0};
};

// Six 32-bit integers: left, right, top, bottom and the two further values, stored directly.
void ReadMediaRectangle(VX_IOF_Archive& archive, MediaRectangle& rect);
void WriteMediaRectangle(VX_IOF_Archive& archive, const MediaRectangle& rect);
