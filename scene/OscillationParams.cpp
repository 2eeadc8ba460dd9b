/*
 * Fills an oscillation block through three consecutive archive reads, whose order is the stored
 * layout.
 */
#include "scene/OscillationParams.h"

#include "scene/VX_IOF_Archive.h"

void ReadOscillationParams(VX_IOF_Archive& archive, OscillationParams& params) {
    params.amplitude.SetValue(archive.ReadUInt());
    params.frequency.SetValue(archive.ReadUInt());
    params.mode.value = archive.ReadLong();
}
