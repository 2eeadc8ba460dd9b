// Field writers for the particle engine's archive items that scenes nest inside their particle
// systems and trees: the emitter geometries (the geometry section every one ends with, the timed
// emitters' clock and figure, the emitters themselves) and the curve physics. Each writes the
// item's class header, its own fields and its base sections, field by field from the archive
// tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/particle_controls.h"

namespace tools::scene_objects {

// The raw values of an oscillation group: amplitude, frequency, mode.
struct Oscillation {
    std::uint32_t amplitudeRaw = 100;
    std::uint32_t frequencyRaw = 50;
    std::int32_t mode = 0;
};

// An envelope over the parent's life: fade-in end, fade-out start, start and end levels and the
// level, in percent (the level's raw value is the factor itself).
struct Envelope {
    std::uint32_t fadeInEnd = 0, fadeOutStart = 100, startLevel = 0, endLevel = 0, level = 1;
};

// The fields of the "KVI_PtclSys_Geometry" section.
struct GeometryFields {
    std::u16string name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    Oscillation sizeOscillation, opacityOscillation;
    std::uint32_t sizeRaw = 100, sizeSpreadRaw = 0;  // size 1.0, no spread
    std::uint32_t transparencyRaw = 0, opacityJitterRaw = 0;
    Envelope sizeEnvelope, opacityEnvelope;
    Oscillation forwardOscillation{50, 50, 0}, lateralOscillation{50, 50, 0};
    std::int32_t spinDirection = 0;
    std::uint32_t spinSpeedRaw = 50, spinSpreadRaw = 0;
    std::int32_t spinMode = 0;
    std::uint32_t startAngleRaw = 0, startAngleSpreadRaw = 0;
};

inline ArchiveWriter& OscillationFields(ArchiveWriter& w, const Oscillation& o) {
    return w.UInt(o.amplitudeRaw).UInt(o.frequencyRaw).Long(o.mode);
}

inline ArchiveWriter& EnvelopeFields(ArchiveWriter& w, const Envelope& e) {
    return w.Long(1).UInt(0).UInt(e.fadeInEnd).UInt(e.fadeOutStart).UInt(e.fadeOutStart)
        .UInt(e.startLevel).UInt(e.endLevel).UInt(e.level);
}

inline ArchiveWriter& GeometrySection(ArchiveWriter& w, const GeometryFields& g = {}) {
    w.Header("KVI_PtclSys_Geometry", 1).WString(g.name).Vector3(g.x, g.y, g.z);
    OscillationFields(w, g.sizeOscillation);
    OscillationFields(w, g.opacityOscillation);
    w.UInt(g.sizeRaw).UInt(g.sizeSpreadRaw).UInt(g.transparencyRaw).UInt(g.opacityJitterRaw);
    EnvelopeFields(w, g.sizeEnvelope);
    EnvelopeFields(w, g.opacityEnvelope);
    OscillationFields(w, g.forwardOscillation);
    OscillationFields(w, g.lateralOscillation);
    return w.Int(1).Int(g.spinDirection).UInt(g.spinSpeedRaw).UInt(g.spinSpreadRaw)
        .Int(g.spinMode).UInt(g.startAngleRaw).UInt(g.startAngleSpreadRaw);
}

// A rectangle emission figure of the given size about an offset.
inline ArchiveWriter& RectFigure(ArchiveWriter& w, std::uint32_t width, std::uint32_t height,
                                 float x = 0.0f, float y = 0.0f) {
    return w.Header("KVI_VFigure_Rect", 1).UInt(width).UInt(height).Header("KVI_VFigure", 1)
        .Vector3(x, y, 0.0f);
}

// A B-spline emission figure: particles from random points along the path, about an offset.
inline ArchiveWriter& BSplineFigure(ArchiveWriter& w, const std::vector<SplinePointFields>& path,
                                    float x = 0.0f, float y = 0.0f) {
    w.Header("KVI_VFigure_BSpline", 1);
    WriteSplinePoints(w, path);
    return w.Header("KVI_VFigure", 1).Vector3(x, y, 0.0f);
}

// The fields of the "KVI_PSGeometry_Emitter" section (version 2, with its figure).
struct EmitterFields {
    float lifetime = 2.0f;
    std::uint32_t count = 5;
    float duration = 1.0f, pause = 0.0f, delay = 0.0f;
    std::uint32_t speedRaw = 50, speedJitterRaw = 0;
    std::int32_t relative = 0;
    std::uint32_t figureWidth = 0, figureHeight = 0;
    // When it holds points, the figure is a B-spline along them instead of the rectangle.
    std::vector<SplinePointFields> figurePath;
    GeometryFields geometry;
};

inline ArchiveWriter& EmitterSection(ArchiveWriter& w, const EmitterFields& e = {}) {
    w.Header("KVI_PSGeometry_Emitter", 2).Float(e.lifetime).UInt(e.count).Float(e.duration);
    w.Float(e.pause).Float(e.delay).UInt(e.speedRaw).UInt(e.speedJitterRaw).Int(e.relative);
    if (e.figurePath.empty())
        RectFigure(w, e.figureWidth, e.figureHeight);
    else
        BSplineFigure(w, e.figurePath);
    return GeometrySection(w, e.geometry);
}

// Gravity and drag: mode 0 none; gravity raw x 5 units per second squared; drag raw x -0.01.
struct Forces {
    std::int32_t dragMode = 0, gravityMode = 0;
    std::uint32_t gravityRaw = 0, dragRaw = 50;
};

inline ArchiveWriter& ForceFields(ArchiveWriter& w, const Forces& f) {
    return w.Int(2).Int(f.dragMode).Int(f.gravityMode).UInt(f.gravityRaw).UInt(f.dragRaw);
}

// "KVI_PSGeomEmit_Sector": particles in directions within direction -+ width/2 degrees.
inline ArchiveWriter& SectorEmitter(ArchiveWriter& w, std::uint32_t direction, std::uint32_t width,
                                    const EmitterFields& e = {}, const Forces& f = {}) {
    w.Header("KVI_PSGeomEmit_Sector", 2).UInt(direction).UInt(width);
    ForceFields(w, f);
    return EmitterSection(w, e);
}

// "KVI_PSGeomEmit_Rect" (version 3): from random points of the figure in directions within
// direction -+ width/2 degrees (mode 0), or from its edge outwards (mode 1).
inline ArchiveWriter& RectEmitter(ArchiveWriter& w, std::uint32_t direction, std::uint32_t width,
                                  const EmitterFields& e = {}, const Forces& f = {},
                                  std::int32_t mode = 0) {
    w.Header("KVI_PSGeomEmit_Rect", 3).UInt(direction).UInt(width);
    ForceFields(w, f);
    return EmitterSection(w.Int(mode), e);
}

// "KVI_PSGeomEmit_Point": from the figure's points in its directions (inward when set).
inline ArchiveWriter& PointEmitter(ArchiveWriter& w, const EmitterFields& e = {},
                                   const Forces& f = {}, std::int32_t inward = 0) {
    w.Header("KVI_PSGeomEmit_Point", 3).Int(0);
    ForceFields(w, f);
    return EmitterSection(w.Int(inward), e);
}

// "KVI_PSGeomEmit_Circular" (version 2): circling the emission point in the rotation direction
// at the emitter's speed, drifting out from it at the radial speed (raw, jitter raw).
inline ArchiveWriter& CircularEmitter(ArchiveWriter& w, std::int32_t rotationDirection,
                                      std::uint32_t radialSpeedRaw, std::int32_t radialDirection,
                                      const EmitterFields& e = {}) {
    w.Header("KVI_PSGeomEmit_Circular", 2).Int(rotationDirection).UInt(radialSpeedRaw).UInt(0);
    return EmitterSection(w.Int(radialDirection), e);
}

// "KVI_PSGeomEmit_Field": particles over a width x depth field seen at a tilt (raw).
inline ArchiveWriter& FieldEmitter(ArchiveWriter& w, std::uint32_t width, std::uint32_t depth,
                                   std::uint32_t tiltRaw, const EmitterFields& e = {}) {
    w.Header("KVI_PSGeomEmit_Field", 1).UInt(width).UInt(depth).UInt(tiltRaw);
    return EmitterSection(w, e);
}

// "KVI_PSGeomEmit_Stream": from a point between start and end, in a direction between the two
// angles (degrees), with perspective when set.
inline ArchiveWriter& StreamEmitter(ArchiveWriter& w, const float (&start)[3],
                                    const float (&end)[3], std::uint32_t startAngle,
                                    std::uint32_t endAngle, std::int32_t perspective,
                                    const EmitterFields& e = {}) {
    w.Header("KVI_PSGeomEmit_Stream", 1).Vector3(start[0], start[1], start[2]);
    w.Vector3(end[0], end[1], end[2]).UInt(startAngle).UInt(endAngle).Int(perspective);
    return EmitterSection(w, e);
}

// "KVI_PSGeomEmit_Line" (version 2): particles running along a B-spline path.
inline ArchiveWriter& LineEmitter(ArchiveWriter& w, const std::vector<SplinePointFields>& path,
                                  const EmitterFields& e = {}) {
    w.Header("KVI_PSGeomEmit_Line", 2).Header("KVI_PSGeometry_Line", 1);
    WriteSplinePoints(w, path);
    return EmitterSection(w, e);
}

// "KVI_PSGeomEmit_Path": particles from random points of a B-spline path, in directions within
// direction -+ width/2 degrees (absolute, or turned with the path's tangent).
inline ArchiveWriter& PathEmitter(ArchiveWriter& w, const std::vector<SplinePointFields>& path,
                                  std::int32_t absolute, std::uint32_t direction,
                                  std::uint32_t width, const EmitterFields& e = {}) {
    w.Header("KVI_PSGeomEmit_Path", 1).Int(absolute).UInt(direction).UInt(width);
    w.Header("KVI_PSGeometry_Line", 1);
    WriteSplinePoints(w, path);
    return EmitterSection(w, e);
}

// "KVI_PSGeometry_Swarm": count particles per parent flying at random inside a width x height
// area, speed raw x 0.04, change rate raw x 0.02 + 0.1, steering time raw x 0.02 + 0.02.
struct SwarmFields {
    std::uint32_t count = 10, speedRaw = 25, changeRaw = 50, steeringRaw = 10;
    std::uint32_t width = 100, height = 100;
};

inline ArchiveWriter& SwarmGeometry(ArchiveWriter& w, const SwarmFields& s,
                                    const GeometryFields& g = {}) {
    w.Header("KVI_PSGeometry_Swarm", 1).UInt(s.count).UInt(s.speedRaw).UInt(s.changeRaw);
    w.UInt(s.steeringRaw).UInt(s.width).UInt(s.height);
    return GeometrySection(w, g);
}

// "KVI_PSSource_Group": rows x columns particles on the cells of a width x height rectangle
// (placement 0), their oscillations' phases spread over the rows and columns (degrees).
inline ArchiveWriter& SourceGroup(ArchiveWriter& w, std::uint32_t rows, std::uint32_t columns,
                                  std::uint32_t width, std::uint32_t height,
                                  std::uint32_t rowPhase, std::uint32_t columnPhase,
                                  const GeometryFields& g = {}) {
    w.Header("KVI_PSSource_Group", 1).UInt(rows).UInt(columns).Int(0).UInt(rowPhase).UInt(columnPhase);
    RectFigure(w.Header("KVI_PtclSys_Source", 1), width, height);
    return GeometrySection(w, g);
}

// "KVI_PSGeometry_Point": one particle following each parent.
inline ArchiveWriter& PointGeometry(ArchiveWriter& w, const GeometryFields& g = {}) {
    w.Header("KVI_PSGeometry_Point", 1);
    return GeometrySection(w, g);
}

// "KVI_PSGeometry_Trace": a trail behind each parent.
inline ArchiveWriter& TraceGeometry(ArchiveWriter& w, const GeometryFields& g = {}) {
    w.Header("KVI_PSGeometry_Trace", 1);
    return GeometrySection(w, g);
}

// The sections every curve physics ends with: spin, the scale, width, opacity, start and end
// groups (each a constant graph with a value and spread raw), and the base sections.
struct CurveGroups {
    std::uint32_t scaleRaw = 1, widthRaw = 1, opacityRaw = 1, startRaw = 0, endRaw = 1;
};

inline ArchiveWriter& CurvesSection(ArchiveWriter& w, const CurveGroups& c = {}) {
    w.Header("KVI_PtclSysPhys_Curves", 2);
    w.Int(1).Int(0).UInt(50).UInt(0).Int(0).UInt(0).UInt(0);
    for (std::uint32_t raw : {c.scaleRaw, c.widthRaw, c.opacityRaw, c.startRaw, c.endRaw})
        w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1).UInt(raw).UInt(0);
    return w.Header("KVI_PtclSysPhys_PntStripes", 1).Header("KVI_PtclSys_Physics", 2).WString("");
}

// "KVI_PtclSysPhys_LineCurv": straight stripes of points + 1 points.
inline ArchiveWriter& LineCurve(ArchiveWriter& w, std::uint32_t points, const CurveGroups& c = {}) {
    w.Header("KVI_PtclSysPhys_LineCurv", 1).UInt(points);
    return CurvesSection(w, c);
}

// "KVI_PtclSysPhys_FractalCurv": 2^levels + 1 points whose midpoints drift by amplitude raw x
// 0.004 of their segment.
inline ArchiveWriter& FractalCurve(ArchiveWriter& w, std::uint32_t levels, std::uint32_t amplitudeRaw,
                                   const CurveGroups& c = {}) {
    w.Header("KVI_PtclSysPhys_FractalCurv", 1).UInt(levels).UInt(amplitudeRaw);
    return CurvesSection(w, c);
}

// "KVI_PtclSysPhys_PerlinCurv" (version 4): noise of octaves and cells, points between cells,
// amplitude raw x 0.002, speed raw x 0.05, scroll raw x 0.01.
inline ArchiveWriter& NoiseCurve(ArchiveWriter& w, std::uint32_t points, std::uint32_t amplitudeRaw,
                                 std::uint32_t octaves, std::uint32_t cells, std::uint32_t speedRaw,
                                 std::uint32_t scrollRaw, const CurveGroups& c = {}) {
    w.Header("KVI_PtclSysPhys_PerlinCurv", 4).UInt(points);
    w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1).UInt(amplitudeRaw).UInt(0);
    w.UInt(octaves).UInt(cells).UInt(speedRaw).UInt(scrollRaw);
    return CurvesSection(w, c);
}

}  // namespace tools::scene_objects
