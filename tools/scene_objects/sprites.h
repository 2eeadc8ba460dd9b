// Field writers of the sprite systems: the view-object, sprite and flow sections in the
// archive's byte format, each from a plain record of the values a scene gives, so test scenes
// and the built-in scene name their sprite systems the way the reader expects them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ArchiveWriter.h"

namespace tools::sprites {

// What happens at one side of the view: mode 0 wrap with fade, 1 bounce, 2 bounce and pause.
struct SideFields {
    std::int32_t mode = 0;
    std::uint32_t fadeOutMs = 0;
    std::uint32_t fadeInMs = 0;
    std::uint32_t minPauseMs = 0;
    std::uint32_t maxPauseMs = 0;
};

// The sprite appearance of a "VX_BaseSpriteProp" section, version 7 unless told otherwise.
struct SpriteFields {
    std::int32_t version = 7;
    float view[4] = {0.0f, 1.0f, 0.0f, 1.0f};  // left, right, top, bottom fractions
    std::uint32_t viewSpeedRaw = 50;
    std::uint32_t count = 10;
    std::uint32_t size = 32;
    std::uint32_t transparencyRaw = 0;
    std::int32_t blend = 0;
    std::uint32_t colour = 0x00FFFFFF;  // COLORREF
    float pulseSpeed = 0.0f, minAlpha = 0.0f, maxAlpha = 1.0f;
    float minScale = 1.0f, maxScale = 1.0f;
    std::u16string imagePath;  // an image link: a path and a value (empty: the fallback image)
    std::int64_t imageValue = 0;
    std::u16string secondPath;
    std::int64_t secondValue = 0;
    std::uint32_t sheetColumns = 1;
    float sheetRate = 0.0f;
    bool sheet = false;
    std::int32_t imageSource = 0;
    std::int32_t verticalMirror = 0, horizontalMirror = 0, staticVertices = 0;
    std::uint32_t speedRaw = 100;
    // The scene-object part: name, its GUID's first word (objects of one scene differ), and
    // the time line's fade target (0 counts, 1 alpha).
    std::u16string name = u"sprites";
    std::uint32_t id = 0x5A17E000u;
    std::int32_t fadeTarget = 0;
};

// A "VX_FlowConstructor" section (version 4 unless told otherwise) with its sprite section.
struct FlowFields {
    std::int32_t version = 4;
    std::uint32_t direction = 0;  // degrees; 270 falls down the screen
    std::uint32_t swayRaw = 0;
    std::uint32_t swayFrequencyRaw = 0;
    float speed = 100.0f;  // scene pixels per second
    std::int32_t orientation = 0;
    std::array<SideFields, 4> sides{};  // top, bottom, left, right
    SpriteFields sprite;
};

// The scene-object section with a data section and a continuous time line.
inline void WriteSceneObject(ArchiveWriter& w, const SpriteFields& f) {
    w.Header("VX_ABObj_Constructor", 4).WString(f.name).UInt(100);
    w.Header("KVI_RenderObjData", 1).Guid(GUID{f.id, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}});
    w.Header("KVI_SmartTiming", 1).Long(0).Long(f.fadeTarget).Long(0);
    w.Header("KVI_ContinuesTimeLine", 1).Header("KVI_Timing", 1);
}

inline void WriteViewObject(ArchiveWriter& w, const SpriteFields& f) {
    w.Header("VX_ViewObjCtrl", 2);
    for (int i = 0; i < 6; ++i) w.Long(0);  // the pixel rectangle, derived again on use
    for (float v : f.view) w.Float(v);
    w.Bool(false).UInt(f.viewSpeedRaw);
    WriteSceneObject(w, f);
}

inline void WriteSprite(ArchiveWriter& w, const SpriteFields& f) {
    const int v = f.version;
    w.Header("VX_BaseSpriteProp", v);
    WriteViewObject(w, f);
    w.UInt(f.count);
    if (v < 3) w.UInt(f.viewSpeedRaw);
    w.UInt(f.size).UInt(f.transparencyRaw).Long(f.blend).Int(std::int32_t(f.colour));
    w.Float(f.pulseSpeed).Float(f.minAlpha).Float(f.maxAlpha).Float(f.minScale).Float(f.maxScale);
    if (v == 1) {
        w.Int(0);                         // no legacy images
        w.EmbeddedFile(0, u"", {}, u"");  // no legacy second image
    } else {
        w.WString(f.imagePath).Int64(f.imageValue);
        w.WString(f.secondPath).Int64(f.secondValue);
    }
    w.UInt(1).Float(0.0f).UInt(f.sheetColumns).Float(f.sheetRate).Bool(f.sheet);
    if (v == 1) {
        w.Int(0);  // no legacy delays
        return;
    }
    if (v >= 4) w.Long(f.imageSource);
    if (v >= 5) w.Long(f.verticalMirror).Long(f.horizontalMirror);
    if (v >= 6) w.Long(f.staticVertices);
    if (v >= 7) w.UInt(f.speedRaw);
}

inline void WriteFlow(ArchiveWriter& w, const FlowFields& f) {
    w.Header("VX_FlowConstructor", f.version);
    w.UInt(f.direction).UInt(f.swayRaw).UInt(f.swayFrequencyRaw).Float(f.speed);
    if (f.version >= 2) w.Long(f.orientation);
    if (f.version >= 4)
        for (const SideFields& s : f.sides)
            w.Header("VX_BoundControl", 1)
                .Long(s.mode)
                .UInt(s.fadeOutMs)
                .UInt(s.fadeInMs)
                .UInt(s.minPauseMs)
                .UInt(s.maxPauseMs);
    WriteSprite(w, f.sprite);
}

// A rain system: its own header, then a flow section.
inline void WriteRain(ArchiveWriter& w, const FlowFields& f) {
    w.Header("VX_RainConstructor", 1);
    WriteFlow(w, f);
}

// Twinkling points: the sprite section only.
inline void WriteSparkle(ArchiveWriter& w, const SpriteFields& f) {
    w.Header("VX_SparkleConstructor", 1);
    WriteSprite(w, f);
}

// Slanted light beams: the slant in degrees (90 upright), then the sprite section.
inline void WriteGodRay(ArchiveWriter& w, const SpriteFields& f, std::uint32_t slant = 80) {
    w.Header("VX_GodRayConstructor", 1).UInt(slant);
    WriteSprite(w, f);
}

// Swimmers: the maximum horizontal and vertical speeds, then the sprite section.
struct FishFields {
    float maxSpeedX = 80.0f;
    float maxSpeedY = 50.0f;
    SpriteFields sprite;
};

inline void WriteFish(ArchiveWriter& w, const FishFields& f) {
    w.Header("VX_FishConstructor", 1).Float(f.maxSpeedX).Float(f.maxSpeedY);
    WriteSprite(w, f.sprite);
}

// Ghosts (version 2 keeps the stored timing; 1 gets a fading random time line) and birds:
// their own header, then a fish section.
inline void WriteGhost(ArchiveWriter& w, const FishFields& f, std::int32_t version = 2) {
    w.Header("VX_GhostConstructor", version);
    WriteFish(w, f);
}

inline void WriteBird(ArchiveWriter& w, const FishFields& f) {
    w.Header("VX_BirdConstructor", 1);
    WriteFish(w, f);
}

// Mist: the maximum horizontal and vertical drifts, then the sprite section.
inline void WriteFog(ArchiveWriter& w, const SpriteFields& f, float driftX = 40.0f,
                     float driftY = 40.0f) {
    w.Header("VX_FogConstructor", 1).Float(driftX).Float(driftY);
    WriteSprite(w, f);
}

// Flashes: the shortest and longest dark pause in hundredths of a second (version 2), then the
// sprite section.
inline void WriteLighting(ArchiveWriter& w, const SpriteFields& f, std::uint32_t minDark = 100,
                          std::uint32_t maxDark = 500, std::int32_t version = 2) {
    w.Header("VX_LightingConstructor", version);
    if (version > 1) w.UInt(minDark).UInt(maxDark);
    WriteSprite(w, f);
}

// Grass: the largest lean in degrees, then the sprite section.
inline void WriteGrass(ArchiveWriter& w, const SpriteFields& f, float swayAngle = 3.0f) {
    w.Header("VX_GrassConstructor", 1).Float(swayAngle);
    WriteSprite(w, f);
}

// The built-in scene's two flows, one on each side of the picture's middle column (where the
// program tests look for sky at the top and ground at the foot): snow falling and swaying over
// the left 35% (common_res.dll image 1701), and fewer, larger petals drifting down over the
// right 30%, turned with their travel (image 1702). They wrap at the top, the bottom and the
// outer side with a short fade, and bounce off the inner side.
inline std::vector<FlowFields> BuiltInFlows() {
    FlowFields snow;
    snow.sprite.view[1] = 0.35f;
    snow.direction = 270;
    snow.speed = 60.0f;
    snow.swayRaw = 10;          // 30 pixels per second sideways
    snow.swayFrequencyRaw = 2;  // a new sway every two seconds
    for (SideFields& side : snow.sides) side = {0, 300, 300, 0, 400};
    snow.sides[3] = {1, 0, 0, 0, 0};
    snow.sprite.count = 36;
    snow.sprite.size = 14;
    snow.sprite.minScale = 0.5f;
    snow.sprite.imagePath = u"common_res.dll";
    snow.sprite.imageValue = 1701;
    snow.sprite.name = u"Snow";
    snow.sprite.id = 0x5A17E001u;

    FlowFields petals;
    petals.sprite.view[0] = 0.7f;
    petals.direction = 300;
    petals.speed = 45.0f;
    petals.swayRaw = 6;
    petals.swayFrequencyRaw = 1;
    petals.orientation = 1;
    for (SideFields& side : petals.sides) side = {0, 250, 500, 200, 1500};
    petals.sides[2] = {1, 0, 0, 0, 0};
    petals.sprite.count = 12;
    petals.sprite.size = 26;
    petals.sprite.transparencyRaw = 15;
    petals.sprite.minScale = 0.7f;
    petals.sprite.imagePath = u"common_res.dll";
    petals.sprite.imageValue = 1702;
    petals.sprite.name = u"Petals";
    petals.sprite.id = 0x5A17E002u;
    return {snow, petals};
}

// A static object: its centre in scene pixels, its angle in degrees, the mirrors (version 1
// only), then the sprite section. The rectangle's edges are derived again on use.
struct StaticFields {
    std::int32_t version = 2;
    std::int32_t centreX = 400, centreY = 300;
    std::uint32_t angle = 0;
    std::int32_t verticalMirror = 0, horizontalMirror = 0;
    SpriteFields sprite;
};

inline void WriteStatic(ArchiveWriter& w, const StaticFields& f) {
    w.Header("VX_StatObjConstructor", f.version);
    w.Long(0).Long(0).Long(0).Long(0).Long(f.centreX).Long(f.centreY).UInt(f.angle);
    if (f.version < 2) w.Long(f.verticalMirror).Long(f.horizontalMirror);
    WriteSprite(w, f.sprite);
}

// A flower: the sway angle in degrees, then the static section.
inline void WriteFlower(ArchiveWriter& w, const StaticFields& f, float swayAngle = 1.5f) {
    w.Header("VX_FlowerConstructor", 1).Float(swayAngle);
    WriteStatic(w, f);
}

// A spark: the static section.
inline void WriteDischarge(ArchiveWriter& w, const StaticFields& f) {
    w.Header("VX_DischargeConstructor", 1);
    WriteStatic(w, f);
}

}  // namespace tools::sprites
