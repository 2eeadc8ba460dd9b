// Field writers for the layers subsystem's classes: the shader effects' section that every
// effect record ends with, the effects themselves, and the derived layers (the fixed-function
// layers, the flame and underwater layers) written ahead of a slide's plain-layer section.
// Positions are in the pictures' pixels of common_res.dll's picture 6 (256 x 256).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "tools/SceneWriter.h"
#include "tools/scene_objects/scene.h"

namespace tools::scene_objects {

// The fields of a "VX_FX_Constructor" section of the given version.
struct FxFields {
    std::uint32_t speedRaw = 1;
    std::int32_t drawMode = 0;
    GUID mask{0xABCD, 1, 2, {9, 8, 7, 6, 5, 4, 3, 2}};
    std::u16string effectPath = u"common_res.dll";
    std::int64_t effectValue = 75;
    std::uint32_t scaleRaw = 50;
    float quad[12] = {0, 0, 0, 0, 100, 0, 200, 0, 0, 200, 100, 0};
    std::int32_t spare = 7;
    std::uint32_t phaseRaw = 25;
};

// The effect section and the object's base sections after it.
inline ArchiveWriter& FxSection(ArchiveWriter& w, int version, const FxFields& f = {}) {
    w.Header("VX_FX_Constructor", version).UInt(f.speedRaw).Long(f.drawMode);
    w.Guid(f.mask).WString(u"mask").Bool(true).WString(f.effectPath).Int64(f.effectValue);
    if (version >= 2) w.UInt(f.scaleRaw);
    if (version >= 3) {
        for (float v : f.quad) w.Float(v);
        w.Long(f.spare);
    }
    if (version >= 4) w.UInt(f.phaseRaw);
    return ObjectSection(w);
}

// Draw mode 1 reads the frame below; the effect file is common_res.dll's resource effectId.
inline FxFields FxMode(int drawMode, int effectId) {
    FxFields f;
    f.drawMode = drawMode;
    f.effectValue = effectId;
    return f;
}

// The quad over the whole of picture 6.
inline FxFields WholePicture(FxFields f) {
    const float quad[12] = {0, 0, 0, 0, 256, 0, 256, 0, 0, 256, 256, 0};
    std::copy(std::begin(quad), std::end(quad), f.quad);
    return f;
}

// ---- the picture effects -------------------------------------------------------------------

// A copy of the frame below shifted by (dx, dy) picture pixels.
inline ObjectWriter BackgroundCopy(int dy, int dx = 0) {
    return [=](ArchiveWriter& w) {
        w.Header("VX_BackgroundCopy", 1).Int(0).Int(0).Int(0).Int(0).Int(dx).Int(dy);
        w.Long(0).Long(0);
        FxSection(w, 4, FxMode(1, 75));
    };
}
inline ObjectWriter WavesFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_WavesFX", 1).UInt(400).UInt(100).UInt(30).Long(0);
        FxSection(w, 4, FxMode(1, 77));
    };
}
inline ObjectWriter WaterFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_WaterFX", 1).UInt(20).UInt(20).UInt(20).UInt(20).UInt(40).UInt(30);
        w.UInt(5).Int(0xFFFFFF).WString(u"common_res.dll").Int64(89);
        FxSection(w, 4, FxMode(1, 90));
    };
}
// The pattern brush tiling the picture the link names.
inline ObjectWriter PatternBrush(SceneLink tile) {
    return [tile](ArchiveWriter& w) {
        WriteLink(w.Header("VX_PatternBrush", 1), tile);
        w.Long(0).Long(0).UInt(0).UInt(100).UInt(0).UInt(0);
        FxSection(w, 4, FxMode(0, 78));
    };
}

// ---- light, blur, fire, day to night, heat and bump ----------------------------------------

inline ObjectWriter LightFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_LightFX", 1).UInt(60).Long(1);  // blinking: on at the start
        FxSection(w, 4, FxMode(1, 76));
    };
}
// The second light: version 2 blended on screen, or a version-1 record of the sum blend whose
// effect id (999) the reader replaces.
inline ObjectWriter LightFX_II(bool screen) {
    return [screen](ArchiveWriter& w) {
        if (screen) {
            w.Header("VX_LightFX_II", 2).UInt(70).Long(0).Long(1).Int(0x00C0C0C0);
            FxSection(w, 4, FxMode(1, 190));
        } else {
            w.Header("VX_LightFX_II", 1).UInt(70).Long(0).Long(3).Int(0x00202020);
            FxSection(w, 4, FxMode(1, 999));
        }
    };
}
inline ObjectWriter LightWaveFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_LightWaveFX", 1).Float(100).Float(0).Float(0);
        w.Float(150).Float(0).Float(0).UInt(60);
        w.Header("VX_LightFX_II", 2).UInt(90).Long(0).Long(0).Int(0x00FFFFFF);
        FxSection(w, 4, FxMode(0, 241));
    };
}
inline ObjectWriter BlureFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_BlureFX", 1).UInt(30).Long(0);
        FxSection(w, 4, FxMode(1, 242));
    };
}
// The fire's own fields (colours, the two pictures) without its effect section.
inline ArchiveWriter& FireFields(ArchiveWriter& w, std::int64_t noise) {
    w.Header("VX_FireFX", 3).Int(0x0000FFFF).Int(0x000000FF).Long(0);
    w.WString(u"common_res.dll").Int64(noise).WString(u"common_res.dll").Int64(8);
    return w.UInt(100).UInt(15).UInt(100);
}
inline ObjectWriter FireFX() {
    return [](ArchiveWriter& w) {
        FireFields(w, 93);
        FxFields f = WholePicture(FxMode(0, 92));
        f.speedRaw = 50;
        FxSection(w, 4, f);
    };
}
inline ObjectWriter DayToNight() {
    return [](ArchiveWriter& w) {
        w.Header("VX_DayToNight", 1).Int(0x00806040);
        w.UInt(220).UInt(60).UInt(30).Float(0.1f).Float(0.2f).Float(0.3f).Float(1.0f);
        w.UInt(80);
        FxSection(w, 4, FxMode(1, 243));
    };
}
inline ObjectWriter HeatDistortion() {
    return [](ArchiveWriter& w) {
        w.Header("VX_HeatDistortion", 1).UInt(100).UInt(500).UInt(0);
        FxSection(w, 4, FxMode(1, 244));
    };
}
inline ObjectWriter BumpFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_BumpFX", 1).Long(0).Long(0).UInt(300);
        w.WString(u"common_res.dll").Int64(62).UInt(30).UInt(0).UInt(50);
        FxSection(w, 4, WholePicture(FxMode(1, 245)));
    };
}

// ---- the direction, centre and line effects -------------------------------------------------

// Their effect section: the draw mode, a link to a compiled effect of the scene's own (not our
// format: the class's file of ours serves it), the whole picture as the quad.
inline ArchiveWriter& DirectionFx(ArchiveWriter& w, int drawMode, std::uint32_t speedRaw = 1) {
    FxFields f = WholePicture({});
    f.drawMode = drawMode;
    f.speedRaw = speedRaw;
    f.effectPath = u"C:\\Scenes\\effect.fxo";
    f.effectValue = 3;
    return FxSection(w, 4, f);
}
inline ArchiveWriter& DirectionBased(ArchiveWriter& w, unsigned amplitudeRaw, unsigned angle) {
    return w.Header("VX_DirectionBased", 1).UInt(amplitudeRaw).UInt(angle);
}
// Centred on the middle of picture 6.
inline ArchiveWriter& CentralBased(ArchiveWriter& w) {
    return w.Header("VX_CentralBased", 1).Vector3(128, 128, 0);
}
inline ArchiveWriter& LineBased(ArchiveWriter& w, unsigned angle) {
    return w.Header("VX_LineBased", 1).UInt(angle).Vector3(128, 128, 0);
}

// Moves the picture by amplitudeRaw along angle (raw 625: an eighth of its height).
inline ObjectWriter MoveFX(unsigned amplitudeRaw = 625, unsigned angle = 270) {
    return [=](ArchiveWriter& w) {
        w.Header("VX_MoveFX", 3).Long(0).UInt(0);
        DirectionBased(w, amplitudeRaw, angle);
        DirectionFx(w, 1, 50);
    };
}
// Magnifies by 1.5 about the centre.
inline ObjectWriter ExpandFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_ExpandFX", 2).UInt(100).UInt(0).Long(0);
        CentralBased(w);
        DirectionFx(w, 1, 50);
    };
}
inline ObjectWriter WaterfallFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_WaterfallFX", 1).UInt(0).UInt(4).UInt(30).UInt(0).UInt(0);
        w.WString(u"common_res.dll").Int64(62).Int(0x00402010).Long(0);
        DirectionBased(w, 60, 270);
        DirectionFx(w, 1, 25);
    };
}
inline ObjectWriter CloudFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_CloudFX", 1).Int(0x00FFFFFF).Int(0x00808080);
        w.WString(u"common_res.dll").Int64(62).WString(u"").Int64(0);
        w.UInt(0).UInt(40).UInt(0).UInt(0).UInt(0).Long(0).UInt(0).UInt(0);
        DirectionBased(w, 0, 0);
        DirectionFx(w, 0);
    };
}
inline ObjectWriter RadialWaveFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_RadialWaveFX", 3).UInt(200).UInt(500).UInt(50).Long(0);
        CentralBased(w);
        DirectionFx(w, 1, 50);
    };
}
// Half a radian a second: well short of a whole turn in a test's seconds.
inline ObjectWriter RotationFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_RotationFX", 1).UInt(1000).UInt(0).Long(0);
        CentralBased(w);
        DirectionFx(w, 1, 100);
    };
}
inline ObjectWriter BendFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_BendFX", 2).UInt(200).UInt(0).UInt(50).Long(1);
        CentralBased(w);
        DirectionFx(w, 1);
    };
}
// The three kestrel effects cycle at 0.8 a second: within their first half cycle for 3 s.
inline ObjectWriter KestrelLinear() {
    return [](ArchiveWriter& w) {
        w.Header("VX_KestrelLinear", 1);
        DirectionBased(w, 100, 90);  // up: the picture changes from top to bottom
        DirectionFx(w, 1, 8);
    };
}
inline ObjectWriter KestrelRadial() {
    return [](ArchiveWriter& w) {
        w.Header("VX_KestrelRadial", 2).UInt(100).Long(0);  // on the vertical axis
        CentralBased(w);
        DirectionFx(w, 1, 8);
    };
}
inline ObjectWriter KestrelVortical() {
    return [](ArchiveWriter& w) {
        w.Header("VX_KestrelVortical", 1).UInt(200).UInt(30).Long(0).UInt(200);
        CentralBased(w);
        DirectionFx(w, 1, 8);
    };
}
inline ObjectWriter StretchFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_StretchFX", 1).Long(1).UInt(60).UInt(0);
        LineBased(w, 30);
        DirectionFx(w, 1);
    };
}
inline ObjectWriter PerspectiveFX() {
    return [](ArchiveWriter& w) {
        w.Header("VX_PerspectiveFX", 3).UInt(400).UInt(1).Long(0).UInt(0);
        LineBased(w, 0);
        DirectionFx(w, 1);
    };
}

// ---- derived layers (SceneLayer::derived) ---------------------------------------------------

// The underwater layer's wobble: amplitude and wave length raw (amplitude 0: no wobble).
inline ObjectWriter FakeUndervater(std::uint32_t amplitudeRaw = 400, std::uint32_t waveLengthRaw = 20) {
    return [=](ArchiveWriter& w) {
        w.Header("FakeUndervater", 2).Header("VX_UnderwaterFX", 1).UInt(amplitudeRaw);
        w.UInt(waveLengthRaw);
        FxFields f;
        f.speedRaw = 25;
        f.effectValue = 88;
        FxSection(w, 4, f);
    };
}
// The flame layer along the bottom, its shimmer over the whole frame when distortion is 1.
inline ObjectWriter FlameLight(int distortion) {
    return [distortion](ArchiveWriter& w) {
        w.Header("VX_FlameLight", 2).Long(1).Long(distortion).UInt(0);
        w.WString(u"common_res.dll").Int64(62).WString(u"common_res.dll").Int64(63);
        w.UInt(50).UInt(400).UInt(88);
        FireFields(w, 7);
        FxFields f;
        f.speedRaw = 50;
        f.effectValue = 92;
        FxSection(w, 4, f);
    };
}
inline ObjectWriter WaterRingLight() {
    return [](ArchiveWriter& w) {
        w.Header("VX_WaterRingLight", 2).UInt(0).UInt(0).UInt(0).UInt(100).UInt(50).UInt(20);
        w.UInt(600).UInt(90).UInt(50).Int(0);
    };
}
// Green glyphs of common_res.dll's font picture 40 falling in columns of 16 pixels.
inline ObjectWriter MatrixCodeLight() {
    return [](ArchiveWriter& w) {
        w.Header("VX_MatrixCodeLight", 3).UInt(16).UInt(100).UInt(50);
        w.Long(0).Long(0).Long(2).Int(0x0000FF00).Int(0x00FFFFFF).UInt(0);
        WriteLink(w, CommonRes(40)).Long(1);
    };
}
// A lake over the lower 37.5 % of the picture, its bump map computed from the program's
// fallback picture (no stored map), its reflection 128 << reflectionSize texels square.
inline ObjectWriter FakeLake2D(int reflectionSize = 1) {
    return [reflectionSize](ArchiveWriter& w) {
        w.Header("FakeLake2D", 2).UInt(100).UInt(100).UInt(25).UInt(100);
        w.UInt(31).UInt(58).UInt(25).UInt(7).Long(reflectionSize).Int(0x00408000);
        w.WString(u"{6A1C93E0-3B57-4C2D-9E0A-55F1D2C3B4A5}");
        w.WString(u"lake").Bool(true);
    };
}
inline ObjectWriter GlassBallLight() {
    return [](ArchiveWriter& w) {
        w.Header("VX_GlassBallLight", 2);
        for (int id : {58, 59, 184, 5}) WriteLink(w, CommonRes(id));
        w.UInt(3000).Int(0).Int(0).UInt(100).UInt(60);
        w.Int(1).Int(1).Int(1).Int(0).Int(3).Int(0x00804020).Int(0x00201008);
    };
}

}  // namespace tools::scene_objects
