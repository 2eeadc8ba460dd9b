// Writers of the 3D models' archive records (the butterflies and the clock), field by field
// from plain records of the values a scene gives, for the tests' scenes and benchmarks.
#pragma once

#include <cstdint>
#include <string>

#include "tools/ArchiveWriter.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/text3d.h"

namespace tools::objects3d {

// The "VX_3D_Obj_Ctrl" section with its view-object section and the scene-object section.
struct ModelFields {
    std::uint32_t count = 1;
    std::uint32_t size = 100;
    SceneLink image;  // the wing picture of a butterfly, the dial of a clock
    SceneLink mesh;   // the wing mesh of a butterfly, the plane of a clock
    float view[4] = {0.0f, 1.0f, 0.0f, 1.0f};  // left, right, top, bottom fractions
    std::uint32_t viewSpeedRaw = 50;
    text3d::SceneObject object;
};

inline ArchiveWriter& WriteModel(ArchiveWriter& w, const ModelFields& m) {
    w.Header("VX_3D_Obj_Ctrl", 1).UInt(m.count).UInt(m.size);
    WriteLink(w, m.image);
    WriteLink(w, m.mesh);
    w.Header("VX_ViewObjCtrl", 2);
    for (int i = 0; i < 6; ++i) w.Long(0);  // the pixel rectangle, derived again on use
    for (float v : m.view) w.Float(v);
    w.Bool(true).UInt(m.viewSpeedRaw);
    return text3d::WriteSceneObject(w, m.object);
}

// Butterflies: body picture and mesh, the two carried values, the wing scale (version 2).
struct ButterflyFields {
    std::int32_t version = 2;
    SceneLink bodyImage = CommonRes(6);
    SceneLink bodyMesh = CommonRes(68);
    std::uint32_t valueA = 50, valueB = 50;
    float wingScale = 1.0f;
    ModelFields model{1, 100, CommonRes(1702), CommonRes(69)};
};

inline ArchiveWriter& WriteButterfly(ArchiveWriter& w, const ButterflyFields& b) {
    w.Header("VX_ButterflyConstructor", b.version);
    WriteLink(w, b.bodyImage);
    WriteLink(w, b.bodyMesh);
    w.UInt(b.valueA).UInt(b.valueB);
    if (b.version > 1) w.Float(b.wingScale);
    return WriteModel(w, b.model);
}

// A clock: its square (edges and centre) and the hands' picture.
struct ClockFields {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0, centreX = 0, centreY = 0;
    SceneLink hands = CommonRes(72);
    ModelFields model{1, 400, CommonRes(71), CommonRes(70)};
};

inline ArchiveWriter& WriteClock(ArchiveWriter& w, const ClockFields& c) {
    w.Header("VX_ClockConstructor", 1);
    w.Long(c.left).Long(c.right).Long(c.top).Long(c.bottom).Long(c.centreX).Long(c.centreY);
    WriteLink(w, c.hands);
    return WriteModel(w, c.model);
}

}  // namespace tools::objects3d
