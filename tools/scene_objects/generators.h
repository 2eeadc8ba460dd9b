// Field writers for the particle generators: the generator sections every generator record
// ends with ("VX_StaticGenerator", "VX_TexParticleGenerator", "VX_ParticleGenerator") and the
// concrete generators: the radial rays, the airbrush family, the
// falling stars, the fireworks, the lightning, the
// plant, the smoke, the animated font and the static, Brownian and path animations. Without a writer of their
// own, the object's base sections are ObjectSection's (an object that is always on). The scene-object sections after them are written by `objectSection`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/scene.h"

namespace tools::scene_objects {

// Writes the object's base sections ("VX_ABObj_Constructor" and what follows it).
using ObjectSectionWriter = std::function<void(ArchiveWriter&)>;

// The one-argument wrapper that lets ObjectSection serve as an ObjectSectionWriter; it is the
// default wherever a writer below takes `objectSection`. Those writers nest from derived to base:
// each puts its own header and fields, then hands the archive and the same callback to the writer
// of its base. ParticleGeneratorSection ends each such chain and is the one place that calls the
// callback, so the object sections land last and once.
inline void DefaultObjectSection(ArchiveWriter& w) { ObjectSection(w); }

// A link: a file path and its stamp, or a module name and a resource id.
using GeneratorLink = std::pair<std::u16string, std::int64_t>;

// The "VX_ParticleGenerator" fields (version 3 has them all; version 2 only the particles).
struct ParticleGeneratorFields {
    // Gates this section alone. The version of the enclosing textured section is a separate field,
    // so an old record needs both set.
    std::int32_t version = 3;
    // Not filled from anywhere else: the airbrush family's painted particles and the animated
    // font's letters are separate lists, and whoever builds the record must fill this one too if
    // it should hold positions.
    std::vector<std::array<float, 3>> particles;
    std::uint32_t lifeRaw = 20;
    std::uint32_t rateRaw = 30;
    std::uint32_t sizeRaw = 0;
    std::uint32_t maximumSpeedRaw = 0;
    std::int32_t trail = 0;
};

// The "VX_TexParticleGenerator" fields; the effect is common_res.dll's generator effect.
struct TexGeneratorFields {
    // Version 1 has neither the mirror flags nor the image source, version 2 adds the flags, and
    // version 3 adds the source. Fields that the chosen version lacks are dropped without notice.
    std::int32_t version = 3;
    // The concrete records below set this by designated initialiser, which must follow declaration
    // order. Moving `textures`, `effect`, `firstColour` or `secondColour` past one another stops
    // those defaults from compiling.
    std::vector<GeneratorLink> textures;
    GeneratorLink effect{u"common_res.dll", 260};
    std::int32_t firstColour = 0x00FFFFFF;
    std::uint32_t firstTransparencyRaw = 0;
    std::int32_t secondColour = 0x00FFFFFF;
    std::uint32_t secondTransparencyRaw = 0;
    std::int32_t blendMode = 0;
    std::int32_t verticalMirror = 0;
    std::int32_t horizontalMirror = 0;
    std::int32_t imageSource = 0;
    ParticleGeneratorFields generator;
};

// The innermost generator section. Version 1 is the bare header, so particles and settings in `f`
// are lost there; version 2 adds the counted positions and version 3 the five settings.
inline ArchiveWriter& ParticleGeneratorSection(ArchiveWriter& w, const ParticleGeneratorFields& f,
                                               const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_ParticleGenerator", f.version);
    if (f.version >= 2) {
        // The count is written even for an empty list, as 0 with no floats after it. Three
        // particles give the count 3 and then nine floats.
        w.Int(std::int32_t(f.particles.size()));
        for (const auto& p : f.particles) w.Float(p[0]).Float(p[1]).Float(p[2]);
    }
    if (f.version >= 3) {
        w.UInt(f.lifeRaw).UInt(f.rateRaw).UInt(f.sizeRaw).UInt(f.maximumSpeedRaw).Long(f.trail);
    }
    // An empty function, such as one made from nullptr, ends the record after the generator
    // section. Without this test, calling it would throw std::bad_function_call.
    if (objectSection) objectSection(w);
    return w;
}

// Writes the texture count and links, then the effect link, which has no count because there is
// exactly one. The version gates follow the blend mode, so older versions simply stop earlier
// before the base section begins.
inline ArchiveWriter& TexGeneratorSection(ArchiveWriter& w, const TexGeneratorFields& f,
                                          const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_TexParticleGenerator", f.version).Int(std::int32_t(f.textures.size()));
    for (const auto& link : f.textures) w.WString(link.first).Int64(link.second);
    w.WString(f.effect.first).Int64(f.effect.second);
    // Colours go through Int, while the modes and flags below go through Long, although the fields
    // share one C++ type. Keep the call that each field has, since the two are distinct archive
    // operations.
    w.Int(f.firstColour).UInt(f.firstTransparencyRaw);
    w.Int(f.secondColour).UInt(f.secondTransparencyRaw);
    w.Long(f.blendMode);
    if (f.version >= 2) w.Long(f.verticalMirror).Long(f.horizontalMirror);
    if (f.version >= 3) w.Long(f.imageSource);
    return ParticleGeneratorSection(w, f.generator, objectSection);
}

// Puts a position in front of the textured section. It has no fields struct of its own, so each
// record that uses it keeps the position beside its generator fields and passes both.
inline ArchiveWriter& StaticGeneratorSection(ArchiveWriter& w, const std::array<float, 3>& position,
                                             const TexGeneratorFields& f,
                                             const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_StaticGenerator", 1).Float(position[0]).Float(position[1]).Float(position[2]);
    return TexGeneratorSection(w, f, objectSection);
}

// A "VX_RadialRays" record; the defaults are a seeded fan of twelve rays.
struct RadialRaysFields {
    std::uint32_t length = 120;
    std::uint32_t width = 24;
    std::uint32_t count = 12;
    std::int32_t textureIndex = 0;
    std::int32_t random = 1;
    std::uint32_t seed = 0;
    std::uint32_t jitterRaw = 50;
    std::uint32_t speedRaw = 9;
    std::int32_t rotationMode = 0;
    std::uint32_t fadeDepthRaw = 50;
    std::uint32_t swingRaw = 50;
    std::array<float, 3> position{128.0f, 128.0f, 0.0f};
    // Only the texture list is replaced here; the members not named keep their defaults, so the
    // effect link stays at id 260.
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 261}}};
};

// Writes at once and keeps no reference to `f` or the callback. To defer the writing, wrap the
// call in a lambda that owns copies of the fields. The call order is the record's field order and
// must not follow a reordering of the struct.
inline ArchiveWriter& RadialRays(ArchiveWriter& w, const RadialRaysFields& f,
                                 const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_RadialRays", 1)
        .UInt(f.length)
        .UInt(f.width)
        .UInt(f.count)
        .Long(f.textureIndex)
        .Long(f.random)
        .UInt(f.seed)
        .UInt(f.jitterRaw)
        .UInt(f.speedRaw)
        .Long(f.rotationMode)
        .UInt(f.fadeDepthRaw)
        .UInt(f.swingRaw);
    return StaticGeneratorSection(w, f.position, f.generator, objectSection);
}

// A painted particle of the airbrush family: its position and the channel pairs (i, 5 + i)
// as version 3 stores them.
struct PaintedParticle {
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    // Slot i pairs with slot 5 + i, so the defaults read as (0, 1), (1, 1), (1, 1), (0, 1), (0,
    // 1). Version 2 stores just the first of each pair: 0, 1, 1, 0, 0.
    std::array<float, 10> channels{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

// The "VX_AirBrush" fields, version 3 by default.
struct AirBrushFields {
    // Selects the particle layout: version 1 has positions only, version 2 adds five channel
    // values to each particle, and version 3 adds their five partners. The textured section inside
    // `generator` keeps its own version.
    std::int32_t version = 3;
    std::uint32_t brushSize = 16;
    std::vector<PaintedParticle> particles;
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 262}}};
};

// Stores the painted particles here, ahead of the textured section. The generator section further
// down writes its own particle list from `f.generator.generator`; nothing copies one list to the
// other, so with the defaults that inner count is 0.
inline ArchiveWriter& AirBrushSection(ArchiveWriter& w, const AirBrushFields& f,
                                      const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_AirBrush", f.version).UInt(f.brushSize);
    if (f.version >= 2) {
        w.UInt(std::uint32_t(f.particles.size()));
        for (const PaintedParticle& p : f.particles) {
            // The 5 is repeated for each particle and counts channel pairs, not floats. Version 3
            // therefore follows it with ten floats, and version 2 with five.
            w.Float(p.position[0]).Float(p.position[1]).Float(p.position[2]).UInt(5);
            for (int i = 0; i < 5; ++i) {
                w.Float(p.channels[std::size_t(i)]);
                // The partner goes directly after its channel, so the stored order is 0, 5, 1, 6,
                // 2, 7 and so on. Writing the array straight through would put the values in the
                // wrong places.
                if (f.version >= 3) w.Float(p.channels[std::size_t(5 + i)]);
            }
        }
    } else {
        // The version 1 count goes through Int, where later versions use UInt, and no channel
        // count follows a position.
        w.Int(std::int32_t(f.particles.size()));
        for (const PaintedParticle& p : f.particles)
            w.Float(p.position[0]).Float(p.position[1]).Float(p.position[2]);
    }
    return TexGeneratorSection(w, f.generator, objectSection);
}

// `version` here governs only the rotation speed and minimum size; `airBrush.version` separately
// picks the particle layout, so the two can be combined freely.
struct BlingFields {
    std::int32_t version = 2;
    std::uint32_t processSpeedRaw = 50;
    std::uint32_t shrinkTimeRaw = 100;
    std::uint32_t growTimeRaw = 100;
    std::uint32_t rotationSpeedRaw = 10;
    std::uint32_t minimumSizeRaw = 0;
    AirBrushFields airBrush;
};

// Version 1 ends its own fields after the grow time, and the airbrush header follows directly. The
// rotation speed and minimum size in `f` are then ignored.
inline ArchiveWriter& Bling(ArchiveWriter& w, const BlingFields& f,
                            const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_Bling", f.version).UInt(f.processSpeedRaw).UInt(f.shrinkTimeRaw).UInt(f.growTimeRaw);
    if (f.version >= 2) w.UInt(f.rotationSpeedRaw).UInt(f.minimumSizeRaw);
    return AirBrushSection(w, f.airBrush, objectSection);
}

// `image` is separate from the texture list inside `airBrush.generator`. Both start at id 262, but
// changing one leaves the other as it was.
struct CustomAirBrushFields {
    GeneratorLink image{u"common_res.dll", 262};
    std::uint32_t frameSpeedRaw = 100;
    AirBrushFields airBrush;
};

// Puts the single image link first, with no count before it, then the frame speed and the airbrush
// section with its own texture list.
inline ArchiveWriter& CustomAirBrush(ArchiveWriter& w, const CustomAirBrushFields& f,
                                     const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_CustomAirBrush", 1).WString(f.image.first).Int64(f.image.second);
    w.UInt(f.frameSpeedRaw);
    return AirBrushSection(w, f.airBrush, objectSection);
}

// Adds one value to the airbrush fields. The particles that the record paints belong in
// `airBrush.particles`.
struct TwinklingStarsFields {
    std::uint32_t twinkleSpeedRaw = 0;
    AirBrushFields airBrush;
};

// Has a single version, so there is no gate here; differences between stored versions come from
// the nested airbrush and generator fields.
inline ArchiveWriter& TwinklingStars(ArchiveWriter& w, const TwinklingStarsFields& f,
                                     const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_TwinklingStars", 1).UInt(f.twinkleSpeedRaw);
    return AirBrushSection(w, f.airBrush, objectSection);
}

// A fresh record has no painted particles, as `airBrush.particles` starts empty; height, waves and
// direction don't create any.
struct AuroraFields {
    std::uint32_t height = 80;
    // Speed, amplitude and length raws of the height, transparency and displacement waves.
    std::array<std::uint32_t, 9> waves{30, 20, 40, 30, 30, 60, 30, 10, 50};
    std::uint32_t direction = 0;
    AirBrushFields airBrush;
};

inline ArchiveWriter& Aurora(ArchiveWriter& w, const AuroraFields& f,
                             const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_Aurora", 1).UInt(f.height);
    // The nine values go out in array order with no count before them, so the array's length is
    // part of the format. Adding an entry would shift the direction and the sections after it.
    for (std::uint32_t raw : f.waves) w.UInt(raw);
    w.UInt(f.direction);
    return AirBrushSection(w, f.airBrush, objectSection);
}

// A "VX_FallingStars" record: its own fields, the emission region inline, then the textured
// sections (core images 0 and 1, glow images 2 and 3).
struct FallingStarsFields {
    std::uint32_t fallSpeedRaw = 10;
    std::uint32_t rateRaw = 100;
    std::uint32_t direction = 300;
    std::uint32_t starSize = 12;
    std::uint32_t glowRaw = 50;
    std::uint32_t shownRaw = 100;
    std::uint32_t fadeInRaw = 20;
    std::uint32_t fadeOutRaw = 30;
    // Four corners of x, y, z: (0, 0), (0, 128), (256, 0) and (256, 128), with z at 0. They run
    // column by column, not around the outline.
    std::array<float, 12> region{0, 0, 0, 0, 128, 0, 256, 0, 0, 256, 128, 0};
    // The list needs four links because the images are picked by index. The writer stores whatever
    // length it finds and doesn't pad a shorter list.
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 262},
                                              {u"common_res.dll", 262},
                                              {u"common_res.dll", 262},
                                              {u"common_res.dll", 262}},
                                 .firstColour = 0x00FFFFFF,
                                 .secondColour = 0x00FFC080};
};

// The region goes inline after the own fields, without a section header, unlike the Brownian
// animation, which gives its region one. The textured section follows directly, so this record has
// no static position.
inline ArchiveWriter& FallingStars(ArchiveWriter& w, const FallingStarsFields& f,
                                   const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_FallingStars", 1).UInt(f.fallSpeedRaw).UInt(f.rateRaw).UInt(f.direction);
    w.UInt(f.starSize).UInt(f.glowRaw).UInt(f.shownRaw).UInt(f.fadeInRaw).UInt(f.fadeOutRaw);
    for (float v : f.region) w.Float(v);
    return TexGeneratorSection(w, f.generator, objectSection);
}

// The "VX_ParticleOriginGenerator" fields (version 2 has the sector's half-width).
struct OriginGeneratorFields {
    std::int32_t version = 2;
    // Life and rate exist twice in such a record: here, and as `lifeRaw` and `rateRaw` in
    // `generator.generator`. Both sets are written, with different defaults (50 and 20 for life),
    // and setting one doesn't change the other.
    std::uint32_t lifeRaw = 50;
    std::uint32_t rate = 10;
    std::uint32_t particleSize = 32;
    std::uint32_t direction = 90;
    std::uint32_t halfWidth = 20;
    std::uint32_t speedRaw = 50;
    std::array<float, 3> position{128.0f, 128.0f, 0.0f};
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 262}}};
};

// Passes through the static section, which supplies the position, before the textured one.
inline ArchiveWriter& OriginGeneratorSection(ArchiveWriter& w, const OriginGeneratorFields& f,
                                             const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_ParticleOriginGenerator", f.version).UInt(f.lifeRaw).UInt(f.rate);
    w.UInt(f.particleSize).UInt(f.direction);
    // The half-width sits between direction and speed, so version 1 closes the gap instead of
    // writing a 0. Moving this line would shift the speed for version 2.
    if (f.version >= 2) w.UInt(f.halfWidth);
    w.UInt(f.speedRaw);
    return StaticGeneratorSection(w, f.position, f.generator, objectSection);
}

// A "VX_FireworkSimple" record; the sparks' life, rate and size are the generator section's.
struct FireworkFields {
    std::uint32_t shellCount = 12;
    std::uint32_t coreSize = 6;
    std::uint32_t shellSpeedRaw = 20;
    std::uint32_t glowRaw = 50;
    // Spark settings are changed through this member's `lifeRaw`, `rate` and `particleSize`, not
    // through the like-named fields nested deeper in its generator.
    OriginGeneratorFields origin;
};

// The deepest chain here: firework, origin, static, textured and particle headers come in that
// order before the object sections.
inline ArchiveWriter& FireworkSimple(ArchiveWriter& w, const FireworkFields& f,
                                     const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_FireworkSimple", 1).UInt(f.shellCount).UInt(f.coreSize);
    w.UInt(f.shellSpeedRaw).UInt(f.glowRaw);
    return OriginGeneratorSection(w, f.origin, objectSection);
}

// The "VX_StringGenerator" section: start and end points, then the textured sections.
inline ArchiveWriter& StringGeneratorSection(ArchiveWriter& w, const std::array<float, 3>& start,
                                             const std::array<float, 3>& end,
                                             const TexGeneratorFields& f,
                                             const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    // Two points take the place of the static section's single position. The textured section
    // follows directly, so no "VX_StaticGenerator" header appears in these records.
    w.Header("VX_StringGenerator", 1).Float(start[0]).Float(start[1]).Float(start[2]);
    w.Float(end[0]).Float(end[1]).Float(end[2]);
    return TexGeneratorSection(w, f, objectSection);
}

// A "VX_LightningGN" record, version 2 (version 1 adds the seven old timing values).
struct LightningFields {
    std::int32_t version = 2;
    std::uint32_t coreWidth = 4;
    std::uint32_t detail = 5;
    std::uint32_t jaggednessRaw = 50;
    std::uint32_t seed = 17;
    std::uint32_t branchLengthRaw = 40;
    std::uint32_t branchAngleRaw = 30;
    std::uint32_t startWidthRaw = 50;
    std::uint32_t branches = 3;
    std::uint32_t secondBranches = 2;
    std::uint32_t thirdBranches = 1;
    // Ignored unless `version` is 1. All seven are then written, including the two zeros at the
    // end.
    std::array<std::uint32_t, 7> legacy{500, 700, 1500, 2000, 4000, 0, 0};
    std::uint32_t flickerRaw = 30;
    std::uint32_t glowWidth = 12;
    std::int32_t random = 0;
    std::array<float, 3> start{128.0f, 0.0f, 0.0f};
    std::array<float, 3> end{100.0f, 200.0f, 0.0f};
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 261}},
                                 .firstColour = 0x00FFFFFF,
                                 .secondColour = 0x00FFA080};
};

inline ArchiveWriter& Lightning(ArchiveWriter& w, const LightningFields& f,
                                const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_LightningGN", f.version).UInt(f.coreWidth).UInt(f.detail).UInt(f.jaggednessRaw);
    w.UInt(f.seed).UInt(f.branchLengthRaw).UInt(f.branchAngleRaw).UInt(f.startWidthRaw);
    w.UInt(f.branches).UInt(f.secondBranches).UInt(f.thirdBranches);
    // The test is for exactly 1, not for anything below 2. The old values stand between the branch
    // counts and the flicker; in version 2 the flicker directly follows `thirdBranches`.
    if (f.version == 1)
        for (std::uint32_t v : f.legacy) w.UInt(v);
    w.UInt(f.flickerRaw).UInt(f.glowWidth).Long(f.random);
    return StringGeneratorSection(w, f.start, f.end, f.generator, objectSection);
}

// A "VX_Plant" record over its "VX_SingleRectGN" section (version 2: the quad only).
struct PlantFields {
    std::uint32_t swayRaw = 50;
    std::uint32_t frequencyRaw = 5;
    std::uint32_t wRaw = 40;
    std::uint32_t bRaw = 10;
    std::array<float, 12> quad{96, 96, 0, 96, 224, 0, 160, 96, 0, 160, 224, 0};
    // Not derived from the quad. The default quad spans 96 to 160 across and 96 to 224 down the
    // second axis, so its middle is (128, 160), while this is (128, 128). Moving the plant means
    // changing both.
    std::array<float, 3> position{128.0f, 128.0f, 0.0f};
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 262}},
                                 .effect = {u"common_res.dll", 263}};
};

inline ArchiveWriter& Plant(ArchiveWriter& w, const PlantFields& f,
                            const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_Plant", 1).UInt(f.swayRaw).UInt(f.frequencyRaw).UInt(f.wRaw).UInt(f.bRaw);
    // A second header inside one writer: the rectangle section has no function of its own, and its
    // version is fixed at 2. The quad must come right after it, before the static section.
    w.Header("VX_SingleRectGN", 2);
    for (float v : f.quad) w.Float(v);
    return StaticGeneratorSection(w, f.position, f.generator, objectSection);
}

// A "VX_Smoke" record over its origin generator's section.
struct SmokeFields {
    std::uint32_t windRaw = 55;
    // Naming `.generator` discards the whole default that the origin fields give it, so the
    // texture has to be repeated here; without it the list would be empty. The other origin
    // members, such as life 50 and version 2, keep their defaults.
    OriginGeneratorFields origin{.generator = {.textures = {{u"common_res.dll", 262}},
                                               .effect = {u"common_res.dll", 264}}};
};

// Its own part is just the wind value; the rest comes from the origin chain, with effect 264 by
// default in place of 260.
inline ArchiveWriter& Smoke(ArchiveWriter& w, const SmokeFields& f,
                            const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_Smoke", 1).UInt(f.windRaw);
    return OriginGeneratorSection(w, f.origin, objectSection);
}

// A "VX_AnimatedFont" record; the letter positions are the generator section's particles.
struct AnimatedFontFields {
    std::u16string text = u"Lumen";
    std::uint32_t frameSpeedRaw = 100;
    std::uint32_t scaleRaw = 100;
    std::array<std::uint32_t, 3> layout{1, 2, 3};
    std::int32_t layoutSigned = 0;
    // Not built from `text`. The default text has five letters, yet this list, `images` and the
    // generator's particles all start empty, so the caller must keep them in step.
    std::vector<std::pair<char16_t, GeneratorLink>> letters;
    std::vector<GeneratorLink> images;
    std::array<float, 3> position{128.0f, 128.0f, 0.0f};
    // No textures are named, so the textured section writes a count of 0; the font's pictures
    // travel in `letters` and `images` instead.
    TexGeneratorFields generator{.effect = {u"common_res.dll", 264}};
};

inline ArchiveWriter& AnimatedFont(ArchiveWriter& w, const AnimatedFontFields& f,
                                   const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_AnimatedFont", 1).WString(f.text).UInt(f.frameSpeedRaw).UInt(f.scaleRaw);
    w.UInt(f.layout[0]).UInt(f.layout[1]).UInt(f.layout[2]).Long(f.layoutSigned);
    w.Int(std::int32_t(f.letters.size()));
    // The cast keeps the 16 bits of the UTF-16 unit: 0x8A9E is passed as -30050 and has the same
    // bit pattern. Each entry holds one unit, so a character outside the basic plane doesn't fit
    // in one.
    for (const auto& [letter, key] : f.letters) w.Short(std::int16_t(letter)).WString(key.first).Int64(key.second);
    w.Int(std::int32_t(f.images.size()));
    for (const auto& link : f.images) w.WString(link.first).Int64(link.second);
    return StaticGeneratorSection(w, f.position, f.generator, objectSection);
}

// A "VX_StaticAnimation" record over its "VX_SingleRectGN" section; effect 116 by default.
struct StaticAnimationFields {
    std::uint32_t frameSpeedRaw = 100;
    std::int32_t reverse = 0;
    // A 64 by 64 square around (128, 128), which matches the default position. The two are stored
    // separately, so moving one doesn't move the other.
    std::array<float, 12> quad{96, 96, 0, 96, 160, 0, 160, 96, 0, 160, 160, 0};
    std::array<float, 3> position{128.0f, 128.0f, 0.0f};
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 262}},
                                 .effect = {u"common_res.dll", 116}};
};

inline ArchiveWriter& StaticAnimation(ArchiveWriter& w, const StaticAnimationFields& f,
                                      const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_StaticAnimation", 1).UInt(f.frameSpeedRaw).Long(f.reverse);
    // The rectangle header and its quad are written here just as for the plant, then the static
    // section adds the position.
    w.Header("VX_SingleRectGN", 2);
    for (float v : f.quad) w.Float(v);
    return StaticGeneratorSection(w, f.position, f.generator, objectSection);
}

// A "VX_BrownAnimation" record over its "VX_ParticleRctRgnGenerator" section.
struct BrownAnimationFields {
    std::int32_t version = 2;
    std::uint32_t count = 6;
    std::uint32_t sizeRaw = 40;
    std::uint32_t speedRaw = 25;
    std::uint32_t intervalRaw = 10;
    std::uint32_t accelerationRaw = 20;
    std::uint32_t frameSpeedRaw = 100;
    // Corners (32, 32), (32, 224), (224, 32) and (224, 224) with z at 0, in the same column order
    // as the falling stars' region.
    std::array<float, 12> region{32, 32, 0, 32, 224, 0, 224, 32, 0, 224, 224, 0};
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 262}},
                                 .effect = {u"common_res.dll", 264}};
};

inline ArchiveWriter& BrownAnimation(ArchiveWriter& w, const BrownAnimationFields& f,
                                     const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    w.Header("VX_BrownAnimation", f.version).UInt(f.count).UInt(f.sizeRaw).UInt(f.speedRaw);
    w.UInt(f.intervalRaw).UInt(f.accelerationRaw);
    // The frame speed is the last own field, so version 1 goes straight on to the region header.
    // That header keeps version 1 whatever `f.version` says.
    if (f.version >= 2) w.UInt(f.frameSpeedRaw);
    w.Header("VX_ParticleRctRgnGenerator", 1);
    for (float v : f.region) w.Float(v);
    return TexGeneratorSection(w, f.generator, objectSection);
}

// A "VX_PathAnimtion" record over its "VX_PathGenerator" section.
struct PathAnimationFields {
    std::int32_t version = 2;
    std::uint32_t motionSpeedRaw = 20;
    std::uint32_t sizeRaw = 40;
    std::int32_t orientation = 1;
    std::int32_t verticalFlip = 0;
    std::int32_t horizontalFlip = 0;
    std::uint32_t frameSpeedRaw = 100;
    // Any number of points can be given, and they are stored in list order. An empty path still
    // writes its count, 0.
    std::vector<std::array<float, 3>> path{{32, 200, 0}, {128, 64, 0}, {224, 200, 0}};
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 262}},
                                 .effect = {u"common_res.dll", 264}};
};

inline ArchiveWriter& PathAnimation(ArchiveWriter& w, const PathAnimationFields& f,
                                    const ObjectSectionWriter& objectSection = DefaultObjectSection) {
    // The class name is written into the record exactly as spelled here, so the spelling is part
    // of the stored data and must not be tidied.
    w.Header("VX_PathAnimtion", f.version).UInt(f.motionSpeedRaw).UInt(f.sizeRaw);
    w.Long(f.orientation).Long(f.verticalFlip).Long(f.horizontalFlip);
    if (f.version >= 2) w.UInt(f.frameSpeedRaw);
    // The path section has its own header and a point count, unlike the fixed twelve floats of a
    // region. It leads directly to the textured section, so no static position is stored.
    w.Header("VX_PathGenerator", 1).Int(std::int32_t(f.path.size()));
    for (const auto& p : f.path) w.Float(p[0]).Float(p[1]).Float(p[2]);
    return TexGeneratorSection(w, f.generator, objectSection);
}

}  // namespace tools::scene_objects
