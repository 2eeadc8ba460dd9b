// Field writers for the particle controls: the "KVI_ParticleSystemCtrl" section with its
// parameter block in any stored version (without the object's base sections), and the whole
// records of the concrete controls (their section, the control section, the base sections).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/SceneWriter.h"
#include "tools/scene_objects/scene.h"

namespace tools::scene_objects {

struct StoredLink {
    std::u16string path;
    std::int64_t value = 0;
};

inline ArchiveWriter& WriteStoredLink(ArchiveWriter& w, const StoredLink& link) {
    return w.WString(link.path).Int64(link.value);
}

struct OscillationFields {
    std::int32_t mode = 0;
    std::uint32_t frequencyRaw = 50;
    std::uint32_t amplitudeRaw = 100;
};

inline ArchiveWriter& WriteOscillation(ArchiveWriter& w, const OscillationFields& o) {
    return w.UInt(o.amplitudeRaw).UInt(o.frequencyRaw).Long(o.mode);
}

// The particle-look block and the control's speed, as raw values.
struct ParticleBlockFields {
    std::u16string pictureName = u"Particle";
    std::vector<StoredLink> pictures;
    std::uint32_t columns = 1, rows = 1;
    StoredLink effect{u"common_res.dll", 270};
    std::uint32_t frameSpeedRaw = 1;
    std::int32_t reverseFrames = 0, mirrorVertical = 0, mirrorHorizontal = 0;
    std::uint32_t size = 16;
    std::vector<std::uint32_t> colours{0x00FFFFFFu, 0x00000000u};
    std::int32_t colourMode = 0, colourSource = 0;
    std::uint32_t transparencyRaw = 0;
    std::uint32_t sizeEnvelope[4] = {0, 100, 0, 0};
    std::uint32_t opacityEnvelope[4] = {0, 100, 0, 0};
    std::uint32_t sizeSpreadRaw = 0, opacitySpreadRaw = 0;
    std::int32_t spinDirection = 0;
    std::uint32_t spinSpeedRaw = 0, spinJitterRaw = 0;
    std::int32_t blendMode = 0;
    std::int32_t rotationMode = 0;
    std::uint32_t startAngle = 0, angleSpread = 0;
    std::int32_t glowMode = 0;
    std::uint32_t glowBlurReduction = 50;
    std::int32_t glowColour = 0x00FFFF;
    std::uint32_t glowBrightnessRaw = 100;
    std::int32_t glowBlurPasses = 2;
    OscillationFields opacityOscillation, sizeOscillation;
    std::int32_t options = 0;
    std::int32_t gravityMode = 0;
    std::uint32_t gravityRaw = 0, airResistanceRaw = 0;
    OscillationFields forwardWobble{0, 50, 50}, sideWobble{0, 50, 50};
    std::uint32_t speedRaw = 100;
    // Older sections: the picture's index (-1 none).
    std::int32_t pictureIndex = -1;
};

// The block body of version pv.
inline ArchiveWriter& WriteParticleBlock(ArchiveWriter& w, const ParticleBlockFields& f,
                                         std::int32_t pv) {
    if (pv < 7) {
        w.Int(std::int32_t(f.pictures.size()));
        for (const StoredLink& l : f.pictures) WriteStoredLink(w, l);
    } else {
        w.WString(f.pictureName).Int(std::int32_t(f.pictures.size()));
        for (const StoredLink& l : f.pictures) WriteStoredLink(w, l);
        w.UInt(3).UInt(f.columns).UInt(f.rows);
        WriteStoredLink(w, f.pictures.empty() ? StoredLink{} : f.pictures.front());
        w.Bool(false);
    }
    WriteStoredLink(w, f.effect);
    w.UInt(f.frameSpeedRaw).Int(f.reverseFrames).Int(f.mirrorVertical).Int(f.mirrorHorizontal);
    w.UInt(f.size);
    if (pv < 11) {
        w.Int(std::int32_t(f.colours.empty() ? 0u : f.colours.front())).UInt(f.transparencyRaw);
    } else {
        w.Int(1).Int(std::int32_t(f.colours.size()));
        for (std::uint32_t c : f.colours) w.UInt(c);
        w.Int(f.colourMode).Int(f.colourSource).UInt(f.transparencyRaw);
    }
    if (pv >= 2) {
        w.UInt(f.sizeEnvelope[0]).UInt(f.sizeEnvelope[1]);
        w.UInt(f.opacityEnvelope[0]).UInt(f.opacityEnvelope[1]);
        w.UInt(f.sizeSpreadRaw).UInt(f.opacitySpreadRaw).Int(f.spinDirection);
        w.UInt(f.spinSpeedRaw).UInt(f.spinJitterRaw).Int(f.blendMode);
    }
    if (pv >= 3) {
        w.UInt(f.sizeEnvelope[2]).UInt(f.sizeEnvelope[3]).UInt(f.opacityEnvelope[2]);
        w.UInt(f.opacityEnvelope[2]);
    }
    if (pv >= 4) w.Int(f.rotationMode).UInt(f.startAngle).UInt(f.angleSpread);
    if (pv >= 5) {
        w.Int(f.glowMode).UInt(f.glowBlurReduction).Int(f.glowColour);
        w.UInt(f.glowBrightnessRaw).Int(f.glowBlurPasses);
    }
    if (pv >= 6) WriteStoredLink(w, StoredLink{u"unused.fx", 0});
    if (pv >= 8) {
        WriteOscillation(w, f.opacityOscillation);
        WriteOscillation(w, f.sizeOscillation);
    }
    if (pv >= 9) w.Int(f.options).Int(f.gravityMode).UInt(f.gravityRaw).UInt(f.airResistanceRaw);
    if (pv >= 10) {
        WriteOscillation(w, f.forwardWobble);
        WriteOscillation(w, f.sideWobble);
    }
    return w;
}

// The "KVI_ParticleSystemCtrl" section: version 5 with block version pv, or one of the older
// versions 1 to 4.
inline ArchiveWriter& ParticleControlSection(ArchiveWriter& w, const ParticleBlockFields& f,
                                             std::int32_t version = 5, std::int32_t pv = 11) {
    w.Header("KVI_ParticleSystemCtrl", version);
    if (version >= 5) {
        w.Long(pv).WString(f.pictureName);
        WriteParticleBlock(w, f, pv);
        return w.UInt(f.speedRaw);
    }
    w.Int(std::int32_t(f.pictures.size()));
    for (const StoredLink& l : f.pictures) WriteStoredLink(w, l);
    if (version >= 3) {
        if (f.pictureIndex >= 0)
            w.Int(1).Int(f.pictureIndex);
        else
            w.Int(0);
    } else {
        w.Int(f.pictureIndex);
    }
    WriteStoredLink(w, f.effect);
    w.UInt(f.frameSpeedRaw).UInt(f.size);
    w.Int(std::int32_t(f.colours.empty() ? 0u : f.colours.front())).UInt(f.transparencyRaw);
    if (version >= 2) w.Int(f.reverseFrames).Int(f.mirrorVertical).Int(f.mirrorHorizontal);
    if (version == 4) w.UInt(f.speedRaw);
    return w;
}

// What a particle control's record ends with: the current "KVI_ParticleSystemCtrl" section of
// the block, then the object's base sections.
inline ArchiveWriter& ControlAndObjectSections(ArchiveWriter& w,
                                               const ParticleBlockFields& block) {
    ParticleControlSection(w, block);
    return ObjectSection(w, u"particles");
}

struct QuadFields {
    float corners[4][3] = {};
};

inline ArchiveWriter& WriteQuad(ArchiveWriter& w, const QuadFields& q) {
    for (const auto& c : q.corners) w.Vector3(c[0], c[1], c[2]);
    return w;
}

// The corners of the rectangle (x, y, w, h) in MediaQuad order: (-x, -y), (-x, +y), (+x, -y),
// (+x, +y).
inline QuadFields RectQuad(float x, float y, float w, float h) {
    return QuadFields{{{x, y, 0}, {x, y + h, 0}, {x + w, y, 0}, {x + w, y + h, 0}}};
}

struct ThroughSpaceFields {
    std::uint32_t rateRaw = 100;
    QuadFields area = RectQuad(0, 0, 640, 400);
    std::uint32_t turnSpeedRaw = 1;
    std::int32_t turnBackwards = 0;
    float centre[3] = {320, 200, 0};
    bool outwards = false;
    std::uint32_t flightSpeedRaw = 100;
};

// "KVI_ThroughSpaceCtrl" (versions 1 to 3), then the control section.
inline ArchiveWriter& ThroughSpaceSection(ArchiveWriter& w, const ThroughSpaceFields& f,
                                          const ParticleBlockFields& block,
                                          std::int32_t version = 3) {
    w.Header("KVI_ThroughSpaceCtrl", version).UInt(f.rateRaw);
    WriteQuad(w, f.area);
    w.UInt(f.turnSpeedRaw).Int(f.turnBackwards).Vector3(f.centre[0], f.centre[1], f.centre[2]);
    w.Byte(f.outwards ? 1 : 0);
    if (version >= 2) w.UInt(f.flightSpeedRaw);
    return ControlAndObjectSections(w, block);
}

// A B-spline point: tag, position, out and in handles.
struct SplinePointFields {
    float x = 0, y = 0, z = 0;
    float out[3] = {0, 0, 0};
    float in[3] = {0, 0, 0};
};

inline ArchiveWriter& WriteSplinePoints(ArchiveWriter& w, const std::vector<SplinePointFields>& pts) {
    w.Int(std::int32_t(pts.size()));
    for (const SplinePointFields& p : pts) {
        w.Long(0).Vector3(p.x, p.y, p.z);
        w.Vector3(p.out[0], p.out[1], p.out[2]).Vector3(p.in[0], p.in[1], p.in[2]);
    }
    return w;
}

// The built-in scene's values.
struct ParticlePathFields {
    std::vector<SplinePointFields> points{{100, 300, 0}, {1180, 420, 0}};
    std::uint32_t rateRaw = 12, speedRaw = 42, speedSpreadRaw = 78, width = 164;
    std::int32_t mode = 0;
    std::uint32_t frequencyRaw = 18, startScaleRaw = 0, endScaleRaw = 0;
    std::uint32_t fadeInEndRaw = 40, fadeOutStartRaw = 60;
};

inline ArchiveWriter& ParticlePathSection(ArchiveWriter& w, const ParticlePathFields& f,
                                          const ParticleBlockFields& block) {
    w.Header("KVI_ParticlePath", 1);
    WriteSplinePoints(w, f.points);
    w.UInt(f.rateRaw).UInt(f.speedRaw).UInt(f.speedSpreadRaw).UInt(f.width).Long(f.mode);
    w.UInt(f.frequencyRaw).UInt(f.startScaleRaw).UInt(f.endScaleRaw);
    w.UInt(f.fadeInEndRaw).UInt(f.fadeOutStartRaw);
    return ControlAndObjectSections(w, block);
}

// One of the built-in scene's two spark streams at the stored rate `rateRaw` (the scene's own
// is 12: 2.4 a second; speed 42, spread 0.22, width 164, a harmonic swing of frequency 0.0072
// that swells in until 40 % of the path and out from 60 %): bright sparks turned along their
// travel, added to the picture, running up a two-point curved path from a lower corner towards
// the middle (the left stream ice blue, the right one amber); they grow in and shrink out. A
// spark is 76 x 19 units, so that the stream's two dozen sparks read as one stream at any
// screen size.
struct SparkStream {
    ParticlePathFields path;
    ParticleBlockFields block;
};

inline SparkStream BuiltInSparkStream(bool right, std::uint32_t rateRaw = 12) {
    const float x0 = right ? 840.0f : 184.0f, x1 = right ? 576.0f : 448.0f;
    const float turn = right ? -208.0f : 208.0f;
    SparkStream s;
    // Leaving the corner along the foot of the picture and bending upwards into the middle.
    s.path.points = {{x0, 472, 0, {turn, -32, 0}}, {x1, 304, 0, {0, 0, 0}, {-turn * 0.3f, 144, 0}}};
    s.path.rateRaw = rateRaw;
    s.block.pictureName = u"Spark";
    s.block.pictures = {{u"common_res.dll", 273}};
    s.block.size = 76;
    s.block.colours = right ? std::vector<std::uint32_t>{0x002090FFu, 0x00B0E8FFu}
                            : std::vector<std::uint32_t>{0x00FFC060u, 0x00FFF0D0u};
    s.block.colourMode = 1;
    s.block.transparencyRaw = 0;
    s.block.blendMode = 1;
    s.block.rotationMode = 1;
    s.block.sizeEnvelope[0] = 12, s.block.sizeEnvelope[1] = 85;
    s.block.opacityEnvelope[0] = 8, s.block.opacityEnvelope[1] = 82;
    s.block.sizeSpreadRaw = 35;
    return s;
}

struct ParticleTraceFields {
    std::vector<SplinePointFields> points{{100, 200, 0}, {540, 200, 0}};
    std::uint32_t count = 20, lifeRaw = 200, scatterRadius = 4, sideSpeedRaw = 10;
};

inline ArchiveWriter& ParticleTraceSection(ArchiveWriter& w, const ParticleTraceFields& f,
                                           const ParticleBlockFields& block) {
    w.Header("KVI_ParticleTrace", 1);
    WriteSplinePoints(w, f.points);
    w.UInt(f.count).UInt(f.lifeRaw).UInt(f.scatterRadius).UInt(f.sideSpeedRaw);
    return ControlAndObjectSections(w, block);
}

// The built-in scene's values.
struct RayOfLightFields {
    QuadFields area{{{440, 60, 0}, {128, 660, 0}, {840, 60, 0}, {1152, 660, 0}}};
    std::uint32_t count = 16;
    std::uint32_t lifeRaw = 40, lifeJitterRaw = 50;
    std::uint32_t widthRaw = 20, widthJitterRaw = 50;
    std::uint32_t driftRaw = 30, driftJitterRaw = 80;
    std::uint32_t wideningRaw = 73, headRaw = 4, tailRaw = 30, edgeBandRaw = 50;
    std::int32_t mode = 0;
};

inline ArchiveWriter& RayOfLightSection(ArchiveWriter& w, const RayOfLightFields& f,
                                        const ParticleBlockFields& block) {
    w.Header("VX_RayOfLight", 1);
    WriteQuad(w, f.area);
    w.UInt(f.count).UInt(f.lifeRaw).UInt(f.lifeJitterRaw).UInt(f.widthRaw).UInt(f.widthJitterRaw);
    w.UInt(f.driftRaw).UInt(f.driftJitterRaw).UInt(f.wideningRaw).UInt(f.headRaw).UInt(f.tailRaw);
    w.UInt(f.edgeBandRaw).Long(f.mode);
    return ControlAndObjectSections(w, block);
}

// The built-in scene's ray of light: the object's own values (16 beams, 4 s life, width 20,
// drift 0.006, widening 4.65, head 4 %, tail 30 %, edge band 0.25) falling from a narrow
// opening above the left of the picture onto the hills, spreading 360 units wide, so that the
// beams, 46 to 93 units wide at their feet, overlap a few at a time and never flatten the sky
// to white (the middle column stays clear); drawn with common_res.dll's light beam, warm
// white, added to the picture.
struct RayOfLightRecord {
    RayOfLightFields ray;
    ParticleBlockFields block;
};

inline RayOfLightRecord BuiltInRayOfLight() {
    RayOfLightRecord r;
    r.ray.area = QuadFields{{{240, -8, 0}, {120, 488, 0}, {344, -8, 0}, {480, 488, 0}}};
    r.block.pictureName = u"Light beam";
    r.block.pictures = {{u"common_res.dll", 272}};
    r.block.colours = {0x00B8E4FFu};
    r.block.transparencyRaw = 80;
    r.block.blendMode = 1;
    return r;
}

struct StaticObjectFields {
    std::uint32_t spinSpeedRaw = 0;
    std::int32_t direction = 0;
    QuadFields quad = RectQuad(100, 100, 200, 200);
};

inline ArchiveWriter& StaticObjectSection(ArchiveWriter& w, const StaticObjectFields& f,
                                          const ParticleBlockFields& block) {
    w.Header("KVI_StaticObject", 1).UInt(f.spinSpeedRaw).Int(f.direction);
    w.Header("KVI_SingleParticle", 1);
    WriteQuad(w, f.quad);
    return ControlAndObjectSections(w, block);
}

struct BurstFields {
    float position[3] = {128, 128, 0};
    std::uint32_t burstCount = 100, speedRaw = 10, range = 80;
    std::int32_t cone = 0;
    std::uint32_t angle = 90, span = 60;
    std::uint32_t gravityRaw = 0;
    std::int32_t gravityDown = 0;
    std::int32_t focus = 0;
    std::uint32_t scatter = 0;
};

inline ArchiveWriter& BurstFields4(ArchiveWriter& w, const BurstFields& f, std::int32_t version) {
    w.Vector3(f.position[0], f.position[1], f.position[2]).UInt(f.burstCount).UInt(f.speedRaw);
    w.UInt(f.range).Int(f.cone).UInt(f.angle).UInt(f.span);
    if (version < 4) w.UInt(f.gravityRaw).Int(f.gravityDown);
    if (version > 1) w.Int(f.focus).UInt(f.scatter);
    return w;
}

// "KVI_BurstPtclSys" (versions 1 to 4), the control section and the object's sections.
inline ArchiveWriter& BurstSection(ArchiveWriter& w, const BurstFields& f,
                                   const ParticleBlockFields& block, std::int32_t version = 4) {
    w.Header("KVI_BurstPtclSys", version);
    BurstFields4(w, f, version);
    return ControlAndObjectSections(w, block);
}

// "KVI_FontainPtclSys": version 2 embeds a burst section; version 1 keeps the older fields
// without a header of their own.
inline ArchiveWriter& FountainSection(ArchiveWriter& w, std::uint32_t rateRaw, const BurstFields& f,
                                      const ParticleBlockFields& block, std::int32_t version = 2) {
    w.Header("KVI_FontainPtclSys", version).UInt(rateRaw);
    if (version >= 2) return BurstSection(w, f, block);
    w.Vector3(f.position[0], f.position[1], f.position[2]).UInt(f.speedRaw).UInt(f.range);
    w.Int(f.cone).UInt(f.angle).UInt(f.span).UInt(f.gravityRaw).Int(f.gravityDown);
    return ControlAndObjectSections(w, block);
}

// Whole records as the scene writer takes them.
inline ObjectWriter RayOfLight(RayOfLightFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { RayOfLightSection(w, f, block); };
}
inline ObjectWriter ParticlePath(ParticlePathFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { ParticlePathSection(w, f, block); };
}
inline ObjectWriter ParticleTrace(ParticleTraceFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { ParticleTraceSection(w, f, block); };
}
inline ObjectWriter ThroughSpace(ThroughSpaceFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { ThroughSpaceSection(w, f, block); };
}
inline ObjectWriter StaticObject(StaticObjectFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { StaticObjectSection(w, f, block); };
}

inline ObjectWriter Burst(BurstFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { BurstSection(w, f, block); };
}
inline ObjectWriter Fountain(std::uint32_t rateRaw, BurstFields f, ParticleBlockFields block) {
    return [rateRaw, f, block](ArchiveWriter& w) { FountainSection(w, rateRaw, f, block); };
}

}  // namespace tools::scene_objects
