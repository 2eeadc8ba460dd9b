// SmartGradientColor: colour stops (position 0 to 1, colour 0x00BBGGRR) looked up by a position;
// ColorSetParams: the choice between a discrete colour list and a gradient that the particle
// colour effects use.
#pragma once

#include "platform/win32/types.h"
#include "scene/KVI_SmartVector.h"

class VX_IOF_Archive;

class SmartGradientColor : public KVI_SmartArray<GradientStop> {
public:
    // White at 0, grey 0x7F7F7F at 0.5, black at 1; the last one selected.
    SmartGradientColor();

    // The colour between the stops around t, channel by channel; 0 outside [0, 1], with fewer
    // than two stops and at or beyond the last stop's position. The top byte is 0.
    ULONG ColorAt(float t) const;
};

struct ColorSetParams {
    ColorSetParams();

    // With mode 1 the gradient at t; otherwise the discrete colour at index
    // floor((count - 1) * t + 0.5). A position whose index falls outside the list, and an empty
    // list, give 0.
    ULONG ColorAt(float t) const;

    // 1 = the gradient, anything else = the discrete colours.
    MediaParamT<int> mode{0};
    KVI_SmartArray<ULONG> colours;
    SmartGradientColor gradient;
};

// version (1), mode, colour count and colours, version (1), stop count and stops. Reading ignores
// the versions, stores the mode directly and refills both lists directly; the selected indices
// stay and nothing is announced.
void ReadColorSetParams(VX_IOF_Archive& archive, ColorSetParams& params);
void WriteColorSetParams(VX_IOF_Archive& archive, const ColorSetParams& params);
