/*
 * Turns hue, saturation and brightness into four floats and stores both forms in an archive. The
 * object registers itself as a control on its own three parameters, so an announced change leads
 * to OnChange, which recomputes the whole colour. Reading writes the fields directly and bypasses
 * that path.
 */
#include "scene/SmartColorHSB.h"

#include <cmath>

#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

SmartColorHSB::SmartColorHSB() { Bind(); }

SmartColorHSB::SmartColorHSB(const SmartColorHSB& other) : MediaControl() {
    Bind();
    hue.AssignValue(other.hue.value);
    saturation.AssignValue(other.saturation.value);
    brightness.AssignValue(other.brightness.value);
    // The new object shares no registration with the other one, and the floats were not copied, so
    // they are derived here from the assigned values.
    OnChange(nullptr);
}

SmartColorHSB::~SmartColorHSB() {
    // Leave the lists first, so no parameter calls back into a control being destroyed.
    brightness.RemoveControl(this);
    saturation.RemoveControl(this);
    hue.RemoveControl(this);
}

void SmartColorHSB::Bind() {
    hue.AddControl(this);
    saturation.AddControl(this);
    brightness.AddControl(this);
}

// The source is ignored: whichever parameter changed, all three current values are used.
void SmartColorHSB::OnChange(MediaControl*) {
    a = 1.0f;
    const float s = static_cast<float>(saturation.value) * 0.01f;
    const float v = static_cast<float>(brightness.value) * 0.01f;
    // Without saturation the hue has no influence, so brightness 50 gives 0.5 in all three
    // channels.
    if (s == 0.0f) {
        r = g = b = v;
        return;
    }
    // Hue 90, saturation 100, brightness 50: d = 1.5, i = 1, f = 0.5, p = 0, q = 0.25, so case 1
    // gives (0.25, 0.5, 0).
    const float d = static_cast<float>(hue.value) / 60.0f;
    const int i = TruncToInt(std::floor(d));
    const float f = d - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    switch (static_cast<unsigned int>(i)) {
        case 0:
            r = v;
            g = t;
            b = p;
            break;
        case 1:
            r = q;
            g = v;
            b = p;
            break;
        case 2:
            r = p;
            g = v;
            b = t;
            break;
        case 3:
            r = p;
            g = q;
            b = v;
            break;
        case 4:
            r = t;
            g = p;
            b = v;
            break;
        default:
            r = v;
            g = p;
            b = q;
            break;
    }
}

void ReadSmartColorHSB(VX_IOF_Archive& archive, SmartColorHSB& colour) {
    colour.hue.value = archive.ReadUInt();
    colour.saturation.value = archive.ReadUInt();
    colour.brightness.value = archive.ReadUInt();
    // The stored floats are taken as they are, so they need not match the three values above until
    // the next change.
    colour.r = archive.ReadFloat();
    colour.g = archive.ReadFloat();
    colour.b = archive.ReadFloat();
    colour.a = archive.ReadFloat();
}

void WriteSmartColorHSB(VX_IOF_Archive& archive, const SmartColorHSB& colour) {
    VX_IOF_Virtual* out = archive.Stream();
    out->WriteUInt(&colour.hue.value);
    out->WriteUInt(&colour.saturation.value);
    out->WriteUInt(&colour.brightness.value);
    out->WriteFloat(&colour.r);
    out->WriteFloat(&colour.g);
    out->WriteFloat(&colour.b);
    out->WriteFloat(&colour.a);
}
