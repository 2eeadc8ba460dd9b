/*
 * Advances the speed clock and copies, reads and writes the groups of percentages, whose derived
 * fractions follow from SetValue.
 */
#include "scene/UINTSclaleTo.h"

#include <algorithm>

#include "scene/VX_IOF_Archive.h"

void MediaSpeedParam::Advance(float dt) {
    elapsed += dt;
    // The cap limits the jump after a long frame, while elapsed keeps the full time: dt 0.5 at
    // speed 2 adds 0.5 to elapsed but 0.4 to running.
    step = std::min(dt, 0.2f) * Derived();
    running += step;
}

void PercentParams4::Assign(const PercentParams4& other) {
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i].SetValue(other.parts[i].value);
}

PercentParams7::PercentParams7() {
    // The fourth member takes the third's raw value 100 by assignment.
    parts[3] = parts[2];
}

void ReadPercentParams4(VX_IOF_Archive& archive, PercentParams4& group) {
    for (UINTSclaleTo<float>& part : group.parts) part.SetValue(archive.ReadUInt());
}

void ReadPercentParams7(VX_IOF_Archive& archive, PercentParams7& group) {
    archive.ReadLong();
    for (UINTSclaleTo<float>& part : group.parts) part.SetValue(archive.ReadUInt());
}

void WritePercentParams7(VX_IOF_Archive& archive, const PercentParams7& group) {
    archive.Stream()->WriteLong(&group.version);
    for (const UINTSclaleTo<float>& part : group.parts) archive.Stream()->WriteUInt(&part.value);
}
