// Field writers for the particle controls: the "KVI_ParticleSystemCtrl" section with its
// parameter block in any stored version, and the sections of the concrete controls. Each writes
// its own section; the caller ends the record with the object's base sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ArchiveWriter.h"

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

}  // namespace tools::scene_objects
