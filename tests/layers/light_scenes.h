// Scenes for the end-to-end tests of the light, blur, fire, day-to-night, heat-distortion and
// bump effects and the flame layer: a show of one slide over common_res.dll's picture 6 (256 x
// 256 scene pixels), on the plain layer or a flame layer, with the objects the test writes.
#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "tests/layers/fx_support.h"

namespace light_scenes {

using fx_test::ArchiveWriter;
using fx_test::FxFields;
using fx_test::FxSection;

using Writer = std::function<void(ArchiveWriter&)>;

// The flame layer's own fields, its fire and the start of its base section.
inline void FlameLayer(ArchiveWriter& w, int distortion) {
    w.Header("VX_FlameLight", 2).Long(1).Long(distortion).UInt(0);
    w.WString(u"common_res.dll").Int64(62).WString(u"common_res.dll").Int64(63);
    w.UInt(50).UInt(400).UInt(88);
    w.Header("VX_FireFX", 3).Int(0x0000FFFF).Int(0x000000FF).Long(0);
    w.WString(u"common_res.dll").Int64(7).WString(u"common_res.dll").Int64(8);
    w.UInt(100).UInt(15).UInt(100);
    FxFields f;
    f.speedRaw = 50;
    f.effectValue = 92;
    FxSection(w, 4, f);
}

// A show of one slide whose layer (the plain one, or a flame layer with or without its
// shimmer) shows common_res.dll's picture 6, with the given objects.
inline std::vector<std::uint8_t> Scene(int flame, const std::vector<Writer>& objects) {
    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", 2).Int(1);
    w.Header("VX_SlideContainer", 6).Int(1).Float(1.0f).Float(1.0f).Float(10.0f);
    w.Int(0).WString(u"Slide 0");
    if (flame >= 0) FlameLayer(w, flame);
    w.Header("VX_2D_Light", 2).WString(u"common_res.dll").Int64(6);
    w.Int(int(objects.size()));
    for (const Writer& object : objects) object(w);
    w.Int(0);
    w.Int(0);   // no playlist
    w.Long(1);  // the show's value
    w.Header("VX_DocResManager", 4).Int(0);
    w.Int(0).Int(0).Int(0).Int(0);
    w.Int(1).Int(0);
    return w.Data();
}

inline FxFields Mode(int drawMode, int effectId) {
    FxFields f;
    f.drawMode = drawMode;
    f.effectValue = effectId;
    return f;
}

// The effects as scenes store them (positions in the picture's pixels).
inline void LightObject(ArchiveWriter& w) {
    w.Header("VX_LightFX", 1).UInt(60).Long(1);  // blinking: on at the start
    FxSection(w, 4, Mode(1, 76));
}

inline void ScreenLightObject(ArchiveWriter& w) {
    w.Header("VX_LightFX_II", 2).UInt(70).Long(0).Long(1).Int(0x00C0C0C0);
    FxSection(w, 4, Mode(1, 190));
}

inline void OldSumLightObject(ArchiveWriter& w) {
    w.Header("VX_LightFX_II", 1).UInt(70).Long(0).Long(3).Int(0x00202020);
    FxSection(w, 4, Mode(1, 999));  // replaced by 190
}

inline void LightWaveObject(ArchiveWriter& w) {
    // In the picture's pixels: picture 6 is 256 x 256.
    w.Header("VX_LightWaveFX", 1).Float(100).Float(0).Float(0);
    w.Float(150).Float(0).Float(0).UInt(60);
    w.Header("VX_LightFX_II", 2).UInt(90).Long(0).Long(0).Int(0x00FFFFFF);
    FxSection(w, 4, Mode(0, 241));
}

inline void BlurObject(ArchiveWriter& w) {
    w.Header("VX_BlureFX", 1).UInt(30).Long(0);
    FxSection(w, 4, Mode(1, 242));
}

inline void FireObject(ArchiveWriter& w) {
    w.Header("VX_FireFX", 3).Int(0x0000FFFF).Int(0x000000FF).Long(0);
    w.WString(u"common_res.dll").Int64(93).WString(u"common_res.dll").Int64(8);
    w.UInt(100).UInt(15).UInt(100);
    FxFields f = Mode(0, 92);
    f.speedRaw = 50;
    const float quad[12] = {0, 0, 0, 0, 256, 0, 256, 0, 0, 256, 256, 0};
    std::copy(std::begin(quad), std::end(quad), f.quad);
    FxSection(w, 4, f);
}

inline void DayToNightObject(ArchiveWriter& w) {
    w.Header("VX_DayToNight", 1).Int(0x00806040);
    w.UInt(220).UInt(60).UInt(30).Float(0.1f).Float(0.2f).Float(0.3f).Float(1.0f);
    w.UInt(80);
    FxSection(w, 4, Mode(1, 243));
}

inline void HeatObject(ArchiveWriter& w) {
    w.Header("VX_HeatDistortion", 1).UInt(100).UInt(500).UInt(0);
    FxSection(w, 4, Mode(1, 244));
}

inline void BumpObject(ArchiveWriter& w) {
    w.Header("VX_BumpFX", 1).Long(0).Long(0).UInt(300);
    w.WString(u"common_res.dll").Int64(62).UInt(30).UInt(0).UInt(50);
    FxFields f = Mode(1, 245);
    const float quad[12] = {0, 0, 0, 0, 256, 0, 256, 0, 0, 256, 256, 0};
    std::copy(std::begin(quad), std::end(quad), f.quad);
    FxSection(w, 4, f);
}

}  // namespace light_scenes
