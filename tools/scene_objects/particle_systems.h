// Field writers for the area-spawning particle systems: the "KVI_SplashPtclSys" and
// "KVI_SprayPtclSys" sections in every stored version with the control section and the
// object's base sections, and the whole records as the scene writer takes them.
#pragma once

#include <cstdint>

#include "tools/scene_objects/particle_controls.h"

namespace tools::scene_objects {

struct SplashFields {
    float quad[12] = {0, 0, 0, 0, 256, 0, 256, 0, 0, 256, 256, 0};
    float sectorPosition[3] = {128, 128, 0};
    std::uint32_t sectorRadius = 0, sectorAngle = 0, sectorSpan = 0;
    std::int32_t emitterMode = 0;
    std::uint32_t count = 100;
    std::uint32_t lifeRaw = 200;  // hundredths
    std::uint32_t motionAngle = 90, motionHalfWidth = 30;
    std::uint32_t speedRaw = 40;
    // Version 1 only: the old size spread, the three phase times and the envelope flag.
    std::uint32_t sizeSpreadRaw = 0;
    std::uint32_t t1 = 25, t2 = 50, t3 = 25;
    std::int32_t envelopeFlag = 0;
};

inline ArchiveWriter& SplashLegacyFields(ArchiveWriter& w, const SplashFields& f) {
    return w.UInt(f.sizeSpreadRaw).Int(0).UInt(f.t1).UInt(f.t2).UInt(f.t3).Int(f.envelopeFlag);
}

// "KVI_SplashPtclSys" (versions 1 and 2), the control section and the object's sections.
inline ArchiveWriter& SplashSection(ArchiveWriter& w, const SplashFields& f,
                                    const ParticleBlockFields& block, std::int32_t version = 2) {
    w.Header("KVI_SplashPtclSys", version);
    for (float v : f.quad) w.Float(v);
    w.Vector3(f.sectorPosition[0], f.sectorPosition[1], f.sectorPosition[2]);
    w.UInt(f.sectorRadius).UInt(f.sectorAngle).UInt(f.sectorSpan).Int(f.emitterMode).UInt(f.count);
    if (version >= 2)
        w.UInt(f.lifeRaw).UInt(f.motionAngle).UInt(f.motionHalfWidth).UInt(f.speedRaw);
    else
        SplashLegacyFields(w, f);
    // An old record carries the old parameter block, which keeps the derived envelopes.
    ParticleControlSection(w, block, 5, version >= 2 ? 11 : 1);
    return ObjectSection(w, u"particles");
}

// "KVI_SprayPtclSys": version 2 embeds a splash section; version 1 keeps the quad and the old
// fields without a header of their own.
inline ArchiveWriter& SpraySection(ArchiveWriter& w, std::uint32_t rateRaw, const SplashFields& f,
                                   const ParticleBlockFields& block, std::int32_t version = 2) {
    w.Header("KVI_SprayPtclSys", version).UInt(rateRaw);
    if (version >= 2) return SplashSection(w, f, block);
    for (float v : f.quad) w.Float(v);
    SplashLegacyFields(w, f);
    ParticleControlSection(w, block, 5, 1);
    return ObjectSection(w, u"particles");
}

inline ObjectWriter Splash(SplashFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { SplashSection(w, f, block); };
}
inline ObjectWriter Spray(std::uint32_t rateRaw, SplashFields f, ParticleBlockFields block) {
    return [rateRaw, f, block](ArchiveWriter& w) { SpraySection(w, rateRaw, f, block); };
}

}  // namespace tools::scene_objects
