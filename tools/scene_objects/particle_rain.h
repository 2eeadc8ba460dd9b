// Writers of the rain on glass, the Brownian animation and the fireflies' records: their
// sections with the control section and the object's base sections, and the whole records as
// the scene writer takes them.
#pragma once

#include "tools/scene_objects/particle_controls.h"
#include "tools/scene_objects/particle_paths.h"

namespace tools::scene_objects {

struct RainOnGlassFields {
    std::uint32_t rateRaw = 100;  // drops per second * 5
    QuadFields area = RectQuad(0, 0, 256, 256);
    std::uint32_t slideAccelerationRaw = 0;
    std::uint32_t slideAngle = 270;  // degrees; 270 slides down the screen
};

// "VX_RainOnGlass" (version 1), the control section and the object's sections.
inline ArchiveWriter& RainOnGlassSection(ArchiveWriter& w, const RainOnGlassFields& f,
                                         const ParticleBlockFields& block) {
    w.Header("VX_RainOnGlass", 1).UInt(f.rateRaw);
    WriteQuad(w, f.area);
    w.UInt(f.slideAccelerationRaw).UInt(f.slideAngle);
    return ControlAndObjectSections(w, block);
}

inline ObjectWriter RainOnGlass(RainOnGlassFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { RainOnGlassSection(w, f, block); };
}

struct BrownAnimationFields {
    std::uint32_t count = 20;
    std::uint32_t speedRaw = 25;       // 1.0
    std::uint32_t changeRateRaw = 45;  // 1 per second
    std::uint32_t smoothingRaw = 24;   // 0.5 s
    QuadFields area = RectQuad(0, 0, 256, 256);
};

// The "KVI_BrownAnimation" section (version 1) and the control section, without the object's
// sections.
inline ArchiveWriter& BrownAnimationBody(ArchiveWriter& w, const BrownAnimationFields& f,
                                         const ParticleBlockFields& block) {
    w.Header("KVI_BrownAnimation", 1).UInt(f.count).UInt(f.speedRaw).UInt(f.changeRateRaw);
    w.UInt(f.smoothingRaw);
    WriteQuad(w, f.area);
    return ParticleControlSection(w, block);
}

inline ArchiveWriter& BrownAnimationSection(ArchiveWriter& w, const BrownAnimationFields& f,
                                            const ParticleBlockFields& block) {
    BrownAnimationBody(w, f, block);
    return ObjectSection(w, u"particles");
}

inline ObjectWriter BrownAnimation(BrownAnimationFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { BrownAnimationSection(w, f, block); };
}

// "KVI_Firefly": version 2 holds the trail's block and the Brownian section; version 1 keeps
// both pictures in the Brownian section's block (the trail's first, the fireflies' second).
inline ArchiveWriter& FireflySection(ArchiveWriter& w, const TracerFields& trail,
                                     const BrownAnimationFields& f, const ParticleBlockFields& block,
                                     std::int32_t version = 2) {
    w.Header("KVI_Firefly", version);
    TracerBlock(w, trail);
    BrownAnimationBody(w, f, block);
    return ObjectSection(w, u"particles");
}

inline ObjectWriter Firefly(TracerFields trail, BrownAnimationFields f, ParticleBlockFields block) {
    return [trail, f, block](ArchiveWriter& w) { FireflySection(w, trail, f, block); };
}

}  // namespace tools::scene_objects
