/*
 * Builds, copies, loads and saves a particle colour block. The reader and writer walk the same
 * field order, so a change to one needs the matching change in the other.
 */
#include "scene/ParticleColorParams.h"

#include "scene/VX_IOF_Archive.h"

ParticleColorParams::ParticleColorParams() {
    for (ULONG colour : {0x00FFFFFFu, 0x00000000u}) {
        // The current list stays untouched until SetValue receives the extended copy. The index
        // follows as size - 1: 0 after white, 1 after black.
        std::vector<ULONG> list = colours.value;
        list.push_back(colour);
        colours.SetValue(list);
        selectedIndex.SetValue(static_cast<int>(list.size()) - 1);
    }
}

void ParticleColorParams::Assign(const ParticleColorParams& other) {
    firstMode.SetValue(other.firstMode.value);
    secondMode.SetValue(other.secondMode.value);
    colours.SetValue(other.colours.value);
    transparency.SetValue(other.transparency.value);
}

void ReadParticleColorParams(VX_IOF_Archive& archive, ParticleColorParams& params) {
    // The version is dropped but must be consumed, or the colour list would start at the wrong
    // bytes.
    archive.ReadInt();
    ReadColorList(archive, params.colours.value);
    params.firstMode.value = archive.ReadInt();
    params.secondMode.value = archive.ReadInt();
    params.transparency.SetValue(archive.ReadUInt());
}

void WriteParticleColorParams(VX_IOF_Archive& archive, const ParticleColorParams& params) {
    const std::int32_t version = 1;
    archive.Stream()->WriteInt(&version);
    WriteColorList(archive, params.colours.value);
    archive.Stream()->WriteInt(&params.firstMode.value);
    archive.Stream()->WriteInt(&params.secondMode.value);
    archive.Stream()->WriteUInt(&params.transparency.value);
}
