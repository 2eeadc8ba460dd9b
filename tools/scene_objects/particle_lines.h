// Writers of the line controls' records: the growing and sliding lines over their static-line,
// line and control sections, the shooting line (and its other name) over its control section,
// and the waving line over its straight-line and control sections.
#pragma once

#include <functional>

#include "tools/scene_objects/particle_controls.h"

namespace tools::scene_objects {

// Writes line-drawing controls as runs of class sections, from the most specific class down to the
// base sections of the object. Each section function emits its header and fields in a fixed order,
// then calls the next one: the growing and sliding lines meet in StaticLineSections, and Tears
// passes on to ShootingLineSection. The field structs hold the values with their defaults, while
// the head's particle block travels beside them as a separate argument. The functions at the end
// wrap a section function and copies of its fields into an ObjectWriter that can run later.
struct WavingLineFields {
    float start[3] = {0, 0, 0};
    float end[3] = {100, 0, 0};
    std::uint32_t widthRaw = 8;
    std::uint32_t widthEnvelope[4] = {0, 100, 0, 0};
    ParticleBlockFields ribbon;
    std::int32_t ribbonVersion = 11;
    std::uint32_t waveAmplitude = 0;
    std::uint32_t bendRaw = 0;
    std::int32_t showHead = 0;
    float headSide = 0, headForward = 0;
};

// "KVI_WavingLine", "VX_StraightLine", the control section (the head's block) and the object's
// sections.
inline ArchiveWriter& WavingLineSection(ArchiveWriter& w, const WavingLineFields& f,
                                        const ParticleBlockFields& head) {
    w.Header("KVI_WavingLine", 1).UInt(f.widthRaw);
    // The four values go out bare, with no count before them, so the array length is part of the
    // record layout.
    for (std::uint32_t e : f.widthEnvelope) w.UInt(e);
    // The version goes out ahead of the block and also steers WriteParticleBlock, so both must
    // come from the same field.
    w.Long(f.ribbonVersion).WString(f.ribbon.pictureName);
    WriteParticleBlock(w, f.ribbon, f.ribbonVersion);
    w.UInt(f.waveAmplitude).UInt(f.bendRaw).Int(f.showHead).Float(f.headSide).Float(f.headForward);
    w.Header("VX_StraightLine", 1)
        .Vector3(f.start[0], f.start[1], f.start[2])
        .Vector3(f.end[0], f.end[1], f.end[2]);
    ParticleControlSection(w, head);
    return ObjectSection(w, u"particles");
}

struct LineFields {
    std::vector<SplinePointFields> points{{100, 300, 0}, {1180, 300, 0}};
    std::int32_t showHead = 0;
    ParticleBlockFields ribbon;
    std::int32_t ribbonVersion = 11;
    float headSide = 0, headForward = 0;
    // Besides filling the line control's header, this decides whether StaticLineSections adds a
    // trailing integer.
    std::int32_t lineVersion = 2;
    std::uint32_t widthRaw = 8;
    std::uint32_t widthEnvelope[4] = {0, 100, 0, 0};
    std::uint32_t alphaEnvelope[4] = {0, 100, 0, 0};
    // The object's base sections; ObjectSection's (always shown) when empty.
    std::function<void(ArchiveWriter&)> objectSection;
};

// "KVI_StaticLineCtrl", "KVI_LineCtrl", the control section and the object's sections.
inline ArchiveWriter& StaticLineSections(ArchiveWriter& w, const LineFields& f,
                                         const ParticleBlockFields& head) {
    w.Header("KVI_StaticLineCtrl", 1).UInt(f.widthRaw);
    for (std::uint32_t e : f.widthEnvelope) w.UInt(e);
    for (std::uint32_t e : f.alphaEnvelope) w.UInt(e);
    w.Header("KVI_LineCtrl", f.lineVersion);
    WriteSplinePoints(w, f.points);
    // The head flag precedes the ribbon here, whereas the waving and shooting lines write it after
    // their ribbon.
    w.Int(f.showHead).Long(f.ribbonVersion).WString(f.ribbon.pictureName);
    WriteParticleBlock(w, f.ribbon, f.ribbonVersion);
    w.Float(f.headSide).Float(f.headForward);
    // Version 1 carries one more integer after the head offsets, written as zero; with the default
    // 2 the control section follows at once.
    if (f.lineVersion == 1) w.Int(0);
    ParticleControlSection(w, head);
    // The callable replaces ObjectSection entirely, so it has to write all the base sections
    // itself. The test is needed because calling an empty std::function throws.
    if (f.objectSection) {
        f.objectSection(w);
        return w;
    }
    return ObjectSection(w, u"particles");
}

struct GrovingLineFields {
    std::uint32_t tipWidthEnvelope[4] = {0, 100, 0, 0};
    std::uint32_t tipAlphaEnvelope[4] = {0, 100, 0, 0};
    std::int32_t retractOnFadeOut = 0;
    std::int32_t version = 2;
};

// The growing line's version and the line control's version are independent: g.version goes into
// this header, f.lineVersion into the one StaticLineSections writes.
inline ArchiveWriter& GrovingLineSection(ArchiveWriter& w, const GrovingLineFields& g,
                                         const LineFields& f, const ParticleBlockFields& head) {
    w.Header("KVI_GrovingLine", g.version);
    for (std::uint32_t e : g.tipWidthEnvelope) w.UInt(e);
    for (std::uint32_t e : g.tipAlphaEnvelope) w.UInt(e);
    // Version 1 has no such field, so a retractOnFadeOut set together with it leaves no trace in
    // the record.
    if (g.version >= 2) w.Int(g.retractOnFadeOut);
    return StaticLineSections(w, f, head);
}

inline ArchiveWriter& SlidingLineSection(ArchiveWriter& w, std::uint32_t segmentLength,
                                         std::int32_t alternate, const LineFields& f,
                                         const ParticleBlockFields& head) {
    w.Header("KVI_SlidingLine", 1).UInt(segmentLength).Int(alternate);
    return StaticLineSections(w, f, head);
}

struct ShootingLineFields {
    std::vector<SplinePointFields> points{{100, 300, 0}, {1180, 300, 0}};
    ParticleBlockFields ribbon;
    std::int32_t ribbonVersion = 11;
    float minimumInterval = 0.5f, maximumInterval = 1.5f;
    std::uint32_t shotSpeedRaw = 200;
    std::uint32_t swingWidth = 0;
    std::uint32_t tailLength = 100;
    std::uint32_t widthRaw = 8;
    std::uint32_t widthEnvelope[4] = {0, 100, 0, 0};
    std::uint32_t swingFrequencyRaw = 0;
    std::int32_t showHead = 0;
    float headSide = 0, headForward = 0;
    // Only the header receives this value; the fields after it are the same for every version.
    std::int32_t version = 2;
};

// "KVI_ShootingLine", the control section (the heads' block) and the object's sections.
inline ArchiveWriter& ShootingLineSection(ArchiveWriter& w, const ShootingLineFields& f,
                                          const ParticleBlockFields& head) {
    w.Header("KVI_ShootingLine", f.version);
    WriteSplinePoints(w, f.points);
    w.Long(f.ribbonVersion).WString(f.ribbon.pictureName);
    WriteParticleBlock(w, f.ribbon, f.ribbonVersion);
    w.Float(f.minimumInterval).Float(f.maximumInterval).UInt(f.shotSpeedRaw);
    w.UInt(f.swingWidth).UInt(f.tailLength).UInt(f.widthRaw);
    for (std::uint32_t e : f.widthEnvelope) w.UInt(e);
    w.UInt(f.swingFrequencyRaw).Int(f.showHead).Float(f.headSide).Float(f.headForward);
    ParticleControlSection(w, head);
    return ObjectSection(w, u"particles");
}

// "KVI_Tears" (no fields of its own) over the shooting line's sections.
inline ArchiveWriter& TearsSection(ArchiveWriter& w, const ShootingLineFields& f,
                                   const ParticleBlockFields& head, std::int32_t version = 1) {
    // This version belongs to the Tears header alone; f.version still goes into the shooting
    // line's header that follows.
    w.Header("KVI_Tears", version);
    return ShootingLineSection(w, f, head);
}

// The lambda captures copies because the parameters are gone once this function returns, before
// the writer runs.
inline ObjectWriter ShootingLine(ShootingLineFields f, ParticleBlockFields head) {
    return [f, head](ArchiveWriter& w) { ShootingLineSection(w, f, head); };
}
// TearsSection runs with its default version 1 here; another version needs a direct call.
inline ObjectWriter Tears(ShootingLineFields f, ParticleBlockFields head) {
    return [f, head](ArchiveWriter& w) { TearsSection(w, f, head); };
}

// Copying f also copies its objectSection callable, so anything that callable refers to must
// outlive the returned writer.
inline ObjectWriter GrovingLine(GrovingLineFields g, LineFields f, ParticleBlockFields head) {
    return [g, f, head](ArchiveWriter& w) { GrovingLineSection(w, g, f, head); };
}
inline ObjectWriter SlidingLine(std::uint32_t segmentLength, std::int32_t alternate, LineFields f,
                                ParticleBlockFields head) {
    return [segmentLength, alternate, f, head](ArchiveWriter& w) {
        SlidingLineSection(w, segmentLength, alternate, f, head);
    };
}
inline ObjectWriter WavingLine(WavingLineFields f, ParticleBlockFields head) {
    return [f, head](ArchiveWriter& w) { WavingLineSection(w, f, head); };
}

}  // namespace tools::scene_objects
