// KVI_CurveSample: one point of a sampled curve with its unit tangent, the length of the segment
// to the next sample and the curve length up to that segment's end (both 0 in the last sample).
#pragma once

#include "platform/d3dx9/d3dx9math.h"

struct KVI_CurveSample {
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 tangent{0.0f, 0.0f, 0.0f};
    float segmentLength = 0.0f;
    float accumulatedLength = 0.0f;
};
