// Writers of the trail emitter's block (inside its owner's section), the field particle
// system's record and the single-object path's record over their path-control and control
// sections.
#pragma once

#include <vector>

#include "tools/scene_objects/particle_controls.h"

namespace tools::scene_objects {

struct TracerFields {
    ParticleBlockFields block;
    std::int32_t blockVersion = 11;
    std::uint32_t rateRaw = 100, lifeRaw = 0, sizeRaw = 0, radiusRaw = 0, spreadRaw = 0;
};

// The trail emitter's block of version 1 to 4 (no class name).
inline ArchiveWriter& TracerBlock(ArchiveWriter& w, const TracerFields& f, std::int32_t version = 4) {
    w.Long(version);
    if (version >= 2) {
        w.Long(f.blockVersion).WString(f.block.pictureName);
        WriteParticleBlock(w, f.block, f.blockVersion);
    }
    w.UInt(f.rateRaw).UInt(f.lifeRaw);
    if (version == 1) w.UInt(f.sizeRaw);
    w.UInt(f.radiusRaw).UInt(f.spreadRaw);
    if (version <= 3) w.Int(0);
    return w;
}

struct FieldFields {
    std::uint32_t lifeRaw = 200, fillRaw = 50;
    std::vector<std::vector<float>> spots;  // x, y, z each
    std::uint32_t motionAngle = 90, motionHalfWidth = 0, speedRaw = 0;
};

// "KVI_FieldPtclSys", the control section and the object's sections.
inline ArchiveWriter& FieldSection(ArchiveWriter& w, const FieldFields& f,
                                   const ParticleBlockFields& block) {
    w.Header("KVI_FieldPtclSys", 1).UInt(f.lifeRaw).UInt(f.fillRaw);
    w.Int(std::int32_t(f.spots.size()));
    for (const auto& s : f.spots) w.Vector3(s.at(0), s.at(1), s.at(2));
    w.UInt(f.motionAngle).UInt(f.motionHalfWidth).UInt(f.speedRaw);
    return ControlAndObjectSections(w, block);
}

struct SingleObjectPathFields {
    std::uint32_t speedRaw = 10;  // 1 scene unit per update
    std::int32_t orientation = 0;
    std::vector<std::vector<float>> points{{0, 128, 0}, {256, 128, 0}};
};

// "KVI_SigleObjectPath", "KVI_ParticlePathCtrl", the control section and the object's sections.
inline ArchiveWriter& SingleObjectPathSection(ArchiveWriter& w, const SingleObjectPathFields& f,
                                              const ParticleBlockFields& block) {
    w.Header("KVI_SigleObjectPath", 1).UInt(f.speedRaw).Long(f.orientation);
    w.Header("KVI_ParticlePathCtrl", 1).Int(std::int32_t(f.points.size()));
    for (const auto& p : f.points) w.Vector3(p.at(0), p.at(1), p.at(2));
    return ControlAndObjectSections(w, block);
}

// Whole records as the scene writer takes them.
inline ObjectWriter FieldParticles(FieldFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { FieldSection(w, f, block); };
}
inline ObjectWriter SingleObjectPath(SingleObjectPathFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { SingleObjectPathSection(w, f, block); };
}

}  // namespace tools::scene_objects
