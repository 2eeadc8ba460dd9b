// Field writers for the particle generators: the generator sections every generator record
// ends with ("VX_StaticGenerator", "VX_TexParticleGenerator", "VX_ParticleGenerator") and the
// concrete generators. The scene-object sections after them are written by `objectSection`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/ArchiveWriter.h"

namespace tools::scene_objects {

// Writes the object's base sections ("VX_ABObj_Constructor" and what follows it).
using ObjectSectionWriter = std::function<void(ArchiveWriter&)>;

// A link: a file path and its stamp, or a module name and a resource id.
using GeneratorLink = std::pair<std::u16string, std::int64_t>;

// The "VX_ParticleGenerator" fields (version 3 has them all; version 2 only the particles).
struct ParticleGeneratorFields {
    std::int32_t version = 3;
    std::vector<std::array<float, 3>> particles;
    std::uint32_t lifeRaw = 20;
    std::uint32_t rateRaw = 30;
    std::uint32_t sizeRaw = 0;
    std::uint32_t maximumSpeedRaw = 0;
    std::int32_t trail = 0;
};

// The "VX_TexParticleGenerator" fields; the effect is common_res.dll's generator effect.
struct TexGeneratorFields {
    std::int32_t version = 3;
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

inline ArchiveWriter& ParticleGeneratorSection(ArchiveWriter& w, const ParticleGeneratorFields& f,
                                               const ObjectSectionWriter& objectSection) {
    w.Header("VX_ParticleGenerator", f.version);
    if (f.version >= 2) {
        w.Int(std::int32_t(f.particles.size()));
        for (const auto& p : f.particles) w.Float(p[0]).Float(p[1]).Float(p[2]);
    }
    if (f.version >= 3) {
        w.UInt(f.lifeRaw).UInt(f.rateRaw).UInt(f.sizeRaw).UInt(f.maximumSpeedRaw).Long(f.trail);
    }
    if (objectSection) objectSection(w);
    return w;
}

inline ArchiveWriter& TexGeneratorSection(ArchiveWriter& w, const TexGeneratorFields& f,
                                          const ObjectSectionWriter& objectSection) {
    w.Header("VX_TexParticleGenerator", f.version).Int(std::int32_t(f.textures.size()));
    for (const auto& link : f.textures) w.WString(link.first).Int64(link.second);
    w.WString(f.effect.first).Int64(f.effect.second);
    w.Int(f.firstColour).UInt(f.firstTransparencyRaw);
    w.Int(f.secondColour).UInt(f.secondTransparencyRaw);
    w.Long(f.blendMode);
    if (f.version >= 2) w.Long(f.verticalMirror).Long(f.horizontalMirror);
    if (f.version >= 3) w.Long(f.imageSource);
    return ParticleGeneratorSection(w, f.generator, objectSection);
}

inline ArchiveWriter& StaticGeneratorSection(ArchiveWriter& w, const std::array<float, 3>& position,
                                             const TexGeneratorFields& f,
                                             const ObjectSectionWriter& objectSection) {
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
    TexGeneratorFields generator{.textures = {{u"common_res.dll", 261}}};
};

inline ArchiveWriter& RadialRays(ArchiveWriter& w, const RadialRaysFields& f,
                                 const ObjectSectionWriter& objectSection) {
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

}  // namespace tools::scene_objects
