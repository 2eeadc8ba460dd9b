// Field writers of the effect-drawn sprite systems: the effect, FX, anchored-FX and glow
// sections in the archive's byte format, over the sprite section of tools/scene_objects/sprites.h.
#pragma once

#include <cstdint>
#include <string>

#include "tools/scene_objects/sprites.h"

namespace tools::sprites {

// An effect link (a module name and resource id, or a file path with 0) and the sprites.
struct FxFields {
    std::u16string effectPath = u"common_res.dll";
    std::int64_t effectValue = 0;
    SpriteFields sprite;
};

// "VX_FXParticleSystemCtrl": the effect link, then the sprite section.
inline void WriteFxParticles(ArchiveWriter& w, const FxFields& f) {
    w.Header("VX_FXParticleSystemCtrl", 1).WString(f.effectPath).Int64(f.effectValue);
    WriteSprite(w, f.sprite);
}

// "VX_BaseFXCtrl": an empty section, then the effect section.
inline void WriteBaseFx(ArchiveWriter& w, const FxFields& f) {
    w.Header("VX_BaseFXCtrl", 1);
    WriteFxParticles(w, f);
}

// The anchored section (version 2 unless told otherwise) without its own header: the
// centre, from version 2 height and width, then the FX section. Its owner writes the header.
struct StatFxFields {
    std::int32_t version = 2;
    float centre[3] = {400.0f, 300.0f, 0.0f};
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    FxFields fx;
};

inline void WriteStatBaseFxBody(ArchiveWriter& w, const StatFxFields& f) {
    w.Float(f.centre[0]).Float(f.centre[1]).Float(f.centre[2]);
    if (f.version >= 2) w.UInt(f.height).UInt(f.width);
    WriteBaseFx(w, f.fx);
}

// "VX_StatBaseFXCtrl" with its header.
inline void WriteStatBaseFx(ArchiveWriter& w, const StatFxFields& f) {
    w.Header("VX_StatBaseFXCtrl", f.version);
    WriteStatBaseFxBody(w, f);
}

// "VX_GlowEffectCtrl": the glow colour (COLORREF), the glow amount raw (100 is 1.0), then the
// effect section.
struct GlowFields {
    std::uint32_t glowColour = 0x00FFFFFF;
    std::uint32_t glowAmountRaw = 100;
    FxFields fx;
};

inline void WriteGlow(ArchiveWriter& w, const GlowFields& f) {
    w.Header("VX_GlowEffectCtrl", 1).Int(std::int32_t(f.glowColour)).UInt(f.glowAmountRaw);
    WriteFxParticles(w, f.fx);
}

// "VX_ExplosionConstructor" (version 3 unless told otherwise): the three noise raws, the drift
// direction (degrees) and speed raws, v < 2 the five legacy times (ms), seed, random, the
// second colour, then the anchored section.
struct ExplosionFields {
    std::int32_t version = 3;
    std::uint32_t noiseRaw[3] = {21, 15, 42};
    std::uint32_t direction = 0;
    std::uint32_t driftSpeedRaw = 50;
    std::uint32_t legacyMs[5] = {500, 2000, 500, 1000, 3000};
    std::uint32_t seed = 7;
    std::int32_t random = 0;
    std::uint32_t secondColour = 0x000000;
    StatFxFields stat;
};

inline void WriteExplosion(ArchiveWriter& w, const ExplosionFields& f) {
    w.Header("VX_ExplosionConstructor", f.version);
    for (std::uint32_t raw : f.noiseRaw) w.UInt(raw);
    w.UInt(f.direction).UInt(f.driftSpeedRaw);
    if (f.version < 2)
        for (std::uint32_t ms : f.legacyMs) w.UInt(ms);
    w.UInt(f.seed).Long(f.random).Int(std::int32_t(f.secondColour));
    WriteStatBaseFx(w, f.stat);
}

// "VX_DischargeFXConstructor": start and end points, jag raw (100 is 1.0), style (nonzero
// bolt image 95, zero 98), flicker interval raw (100 is 0 s), morph rate raw (10 is 1.0), then
// the glow section. Its constructor names effect 97 itself; the glow section still carries a
// link, which the reader takes.
struct DischargeGlowFields {
    float start[3] = {100.0f, 100.0f, 0.0f};
    float end[3] = {700.0f, 500.0f, 0.0f};
    std::uint32_t jagRaw = 50;
    std::int32_t style = 1;
    std::uint32_t flickerRaw = 100;
    std::uint32_t morphRaw = 50;
    GlowFields glow;
    DischargeGlowFields() {
        glow.glowColour = 0x009900FF;
        glow.fx.effectValue = 97;
        glow.fx.sprite.count = 6;
        glow.fx.sprite.size = 50;
        glow.fx.sprite.blend = 1;
        glow.fx.sprite.colour = 0x00CCFFFF;
    }
};

inline void WriteDischargeGlow(ArchiveWriter& w, const DischargeGlowFields& f) {
    w.Header("VX_DischargeFXConstructor", 1);
    for (float v : f.start) w.Float(v);
    for (float v : f.end) w.Float(v);
    w.UInt(f.jagRaw).Long(f.style).UInt(f.flickerRaw).UInt(f.morphRaw);
    WriteGlow(w, f.glow);
}

}  // namespace tools::sprites
