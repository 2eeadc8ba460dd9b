// SmartColorHSB: a colour edited as hue, saturation and brightness and used as four floats; a
// control that owns the three parameters it listens to and recomputes r, g, b, a on each change.
#pragma once

#include "scene/MediaParam.h"

class VX_IOF_Archive;

class SmartColorHSB : public MediaControl {
public:
    // Raw 0 each; nothing computed until the first change or read.
    SmartColorHSB();
    // Fresh parameters with the other's values, then the colour computed once.
    SmartColorHSB(const SmartColorHSB& other);
    SmartColorHSB& operator=(const SmartColorHSB&) = delete;
    ~SmartColorHSB() override;

    // Owns the parameters: nothing to forget.
    void Detach() override {}
    // HSB to RGB: s = saturation / 100 and v = brightness / 100 in single precision; grey v
    // without saturation; otherwise the sextant floor(hue / 60), every sextant from 5 on giving
    // (v, p, q). a is always 1.
    void OnChange(MediaControl* source) override;

    // Degrees 0 to 360, percent, percent.
    MediaParamT<unsigned int> hue{0u};
    MediaParamT<unsigned int> saturation{0u};
    MediaParamT<unsigned int> brightness{0u};
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

private:
    void Bind();
};

// hue, saturation, brightness (uint32), r, g, b, a (float): all stored directly, nothing
// announced or recomputed.
void ReadSmartColorHSB(VX_IOF_Archive& archive, SmartColorHSB& colour);
void WriteSmartColorHSB(VX_IOF_Archive& archive, const SmartColorHSB& colour);
