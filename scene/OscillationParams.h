// OscillationParams: the mode, frequency and amplitude of a particle value's oscillation
// (0 off, 1 harmonic, 2 Perlin noise, interpreted by the particle code).
#pragma once

#include "scene/UINTSclaleTo.h"

class VX_IOF_Archive;

struct OscillationParams {
    MediaParamT<int> mode{0};
    // raw 50 * 0.1 = 5.0.
    UINTSclaleTo<float> frequency{0.1f, 0.0f, 50u};
    // raw 100 * 0.005 = 0.5; some owners rescale it.
    UINTSclaleTo<float> amplitude{0.005f, 0.0f, 100u};
};

// amplitude raw, frequency raw (each applied with announcement when it differs), mode (stored
// directly).
void ReadOscillationParams(VX_IOF_Archive& archive, OscillationParams& params);
