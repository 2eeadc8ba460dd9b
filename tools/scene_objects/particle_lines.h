// Writers of the line controls' records: the waving line over its straight-line and control
// sections.
#pragma once

#include "tools/scene_objects/particle_controls.h"

namespace tools::scene_objects {

struct WavingLineFields {
    float start[3] = {0, 0, 0};
    float end[3] = {100, 0, 0};
    std::uint32_t widthRaw = 8;
    std::uint32_t widthEnvelope[4] = {0, 100, 0, 0};
    ParticleBlockFields ribbon;
    std::int32_t ribbonVersion = 11;
    std::uint32_t waveAmplitude = 0;
    std::uint32_t bendRaw = 0;
    std::int32_t showHead = 0;
    float headSide = 0, headForward = 0;
};

// "KVI_WavingLine", "VX_StraightLine", the control section (the head's block) and the object's
// sections.
inline ArchiveWriter& WavingLineSection(ArchiveWriter& w, const WavingLineFields& f,
                                        const ParticleBlockFields& head) {
    w.Header("KVI_WavingLine", 1).UInt(f.widthRaw);
    for (std::uint32_t e : f.widthEnvelope) w.UInt(e);
    w.Long(f.ribbonVersion).WString(f.ribbon.pictureName);
    WriteParticleBlock(w, f.ribbon, f.ribbonVersion);
    w.UInt(f.waveAmplitude).UInt(f.bendRaw).Int(f.showHead).Float(f.headSide).Float(f.headForward);
    w.Header("VX_StraightLine", 1)
        .Vector3(f.start[0], f.start[1], f.start[2])
        .Vector3(f.end[0], f.end[1], f.end[2]);
    ParticleControlSection(w, head);
    return ObjectSection(w, u"particles");
}

inline ObjectWriter WavingLine(WavingLineFields f, ParticleBlockFields head) {
    return [f, head](ArchiveWriter& w) { WavingLineSection(w, f, head); };
}

}  // namespace tools::scene_objects
