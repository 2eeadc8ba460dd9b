// Field writers for the splash, spray, vortex and stream particle systems: their sections in
// every stored version with the control section and the
// object's base sections, and the whole records as the scene writer takes them.
#pragma once

#include <cstdint>
#include <functional>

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

struct VortexFields {
    std::uint32_t rateRaw = 100;
    float position[3] = {128, 128, 0};
    std::uint32_t radialRaw = 10, angularRaw = 100;
    std::int32_t reverse = 0;
    std::uint32_t armAngle = 0, armSpan = 0, armCount = 1, spinRaw = 0;
    std::int32_t spinReverse = 0;
    std::uint32_t radius = 100;
};

// "KVI_VortexPtclSys" (version 1), the control section and the object's sections.
inline ArchiveWriter& VortexSection(ArchiveWriter& w, const VortexFields& f, const ParticleBlockFields& block) {
    w.Header("KVI_VortexPtclSys", 1).UInt(f.rateRaw);
    w.Vector3(f.position[0], f.position[1], f.position[2]).UInt(f.radialRaw).UInt(f.angularRaw);
    w.Int(f.reverse).UInt(f.armAngle).UInt(f.armSpan).UInt(f.armCount).UInt(f.spinRaw);
    w.Int(f.spinReverse).UInt(f.radius);
    return ControlAndObjectSections(w, block);
}

struct StreamFields {
    std::uint32_t rateRaw = 100;
    // From the left edge (corners 2, 0) to the right edge (corners 3, 1).
    float quad[12] = {0, 0, 0, 256, 0, 0, 0, 256, 0, 256, 256, 0};
    std::uint32_t lifeRaw = 400;
    // The record holds the speed pair twice; the reader keeps the second.
    std::uint32_t firstSpeedRaw = 20, firstJitterRaw = 0;
    std::uint32_t speedRaw = 20, jitterRaw = 0;
    std::uint32_t spreadRaw = 0;
};

// "VX_StreamPtclSys" (version 1), the control section and the object's sections.
inline ArchiveWriter& StreamSection(ArchiveWriter& w, const StreamFields& f, const ParticleBlockFields& block) {
    w.Header("VX_StreamPtclSys", 1).UInt(f.rateRaw);
    for (float v : f.quad) w.Float(v);
    w.UInt(f.lifeRaw).UInt(f.firstSpeedRaw).UInt(f.firstJitterRaw).UInt(f.speedRaw).UInt(f.jitterRaw);
    w.UInt(f.spreadRaw);
    return ControlAndObjectSections(w, block);
}

inline ObjectWriter Vortex(VortexFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { VortexSection(w, f, block); };
}
inline ObjectWriter Stream(StreamFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { StreamSection(w, f, block); };
}

// A preset's record: its class name and version, its own fields, then the whole section of its
// base (a fountain, spray or stream section).
inline ArchiveWriter& PresetSection(ArchiveWriter& w, const char* className, std::int32_t version,
                                    const std::function<void(ArchiveWriter&)>& own,
                                    const std::function<void(ArchiveWriter&)>& base) {
    w.Header(className, version);
    if (own) own(w);
    base(w);
    return w;
}

inline ObjectWriter Preset(const char* className, std::int32_t version,
                           std::function<void(ArchiveWriter&)> own, std::function<void(ArchiveWriter&)> base) {
    return [=](ArchiveWriter& w) { PresetSection(w, className, version, own, base); };
}

}  // namespace tools::scene_objects
