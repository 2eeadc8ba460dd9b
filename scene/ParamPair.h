// ParamPair: two unsigned parameters side by side, a lower and an upper bound, each with its own
// undo control; a range of durations in hundredths of a second.
#pragma once

#include "scene/MediaParam.h"

struct ParamPair {
    ParamPair(unsigned int lowDefault, unsigned int highDefault)
        : low(lowDefault), high(highDefault) {}

    // Seconds drawn from the range: low + rand() mod (high - low + 1) when low < high, else low
    // without a draw; times 0.01.
    float RandomValue() const;

    MediaParamT<unsigned int> low;
    MediaParamT<unsigned int> high;
};
