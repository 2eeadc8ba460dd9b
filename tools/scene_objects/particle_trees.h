// Field writers for the particle trees: the tree object with its root particle, optionally a
// stem (emitting moving particles, or over a geometry the fields give), and one drawing leaf
// under it: a quad per parent particle showing an image link, a party balloon lit by two more
// images, or a fractal curve band.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/ArchiveWriter.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particles_engine.h"
#include "tools/scene_objects/scene.h"

namespace tools::scene_objects {

enum class TreeLeafKind { Quad, Balloon, Curve };

struct ParticleTreeFields {
    float x = 0.0f, y = 0.0f;
    std::uint32_t speedRaw = 100;
    TreeLeafKind kind = TreeLeafKind::Quad;
    // The leaf: quad width, the image (path, value), blend mode (0 normal, 1 additive).
    std::uint32_t size = 100;
    std::u16string imagePath;
    std::int64_t imageValue = 0;
    std::int32_t blendMode = 0;
    // The stretch along x, raw 100 = 1.0.
    std::uint32_t stretchRaw = 100;
    // The colour over the whole life (COLORREF).
    std::uint32_t colour = 0x00FFFFFF;
    // The glow: mode (0 none, 1 over the target, 2 over the frame behind), colour (COLORREF),
    // brightness raw x 0.02, extra blur rounds.
    std::int32_t glowMode = 0;
    std::uint32_t glowColour = 0, glowBrightnessRaw = 0;
    std::int32_t blurRounds = 0;
    // The balloon's two light maps (images after the base picture) and strengths.
    std::u16string lightMap1Path, lightMap2Path;
    std::int64_t lightMap1Value = 0, lightMap2Value = 0;
    std::uint32_t lightMap1Raw = 0, lightMap2Raw = 0;
    // The curve: band length and width, its fractal's levels and amplitude raw.
    std::uint32_t curveLength = 200, curveWidth = 20;
    std::uint32_t fractalLevels = 3, fractalAmplitudeRaw = 100;
    // The curve's physics section (empty: the fractal of the fields above).
    std::function<void(ArchiveWriter&)> curvePhysics;
    // The leaf's own geometry section (empty: a point geometry, one quad per parent particle).
    std::function<void(ArchiveWriter&)> leafGeometry;
    // A stem between the root and the leaf, emitting particles in all directions.
    bool emittingStem = false;
    EmitterFields stemEmitter;
    // The geometry section of a stem between the root and the leaf, whose particles the leaf
    // draws (empty: the leaf right under the root, one quad per root particle).
    std::function<void(ArchiveWriter&)> stem;
    // The geometry of a second stem between that stem and the leaf (empty: none).
    std::function<void(ArchiveWriter&)> innerStem;
};

inline ArchiveWriter& ConstGraph(ArchiveWriter& w) {
    return w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1);
}

// "KVI_PSTree_Leaf" of version 5 over a point geometry: one quad per parent particle.
inline ArchiveWriter& TreeLeaf(ArchiveWriter& w, const ParticleTreeFields& f) {
    w.Header("KVI_PSTree_Leaf", 5);
    w.WString(u"common_res.dll").Int64(202);
    w.Header("KVI_ImgFileTex", 1).Header("KVI_TextureSRC", 1);
    const bool maps = f.kind == TreeLeafKind::Balloon && !f.lightMap1Path.empty();
    w.WString(u"sprite").Int(maps ? 3 : 1).WString(f.imagePath).Int64(f.imageValue);
    if (maps) w.WString(f.lightMap1Path).Int64(f.lightMap1Value).WString(f.lightMap2Path).Int64(f.lightMap2Value);
    w.UInt(3).UInt(1).UInt(1).WString(f.imagePath).Int64(f.imageValue).Bool(false);
    w.UInt(100).Int(0);                                        // frame speed, reverse
    w.Long(0).Long(0).UInt(f.size);                            // mirrors, size
    w.Long(1).Int(1).UInt(f.colour).Long(0).Long(0).UInt(0);  // colour group: one colour
    w.Long(f.blendMode).Long(f.glowMode).UInt(0).Int(std::int32_t(f.glowColour));
    w.UInt(f.glowBrightnessRaw).Long(f.blurRounds);
    ConstGraph(w).UInt(f.stretchRaw).UInt(0);
    w.UInt(0).UInt(50).UInt(50);  // direction, pivot
    w.Header("KVI_PSTree_Node", 1).WString("leaf");
    if (f.leafGeometry)
        f.leafGeometry(w);
    else
        PointGeometry(w);
    return w.Int(0);
}

// The drawing leaf of the kind: a balloon or curve section before the leaf section.
inline ArchiveWriter& DrawingLeaf(ArchiveWriter& w, const ParticleTreeFields& f) {
    if (f.kind == TreeLeafKind::Balloon) {
        w.Header("KVI_PartyBalloon", 1).UInt(f.lightMap1Raw).UInt(f.lightMap2Raw);
    } else if (f.kind == TreeLeafKind::Curve) {
        w.Header("KVI_PSTree_Curve", 4).Long(1);
        if (f.curvePhysics)
            f.curvePhysics(w);
        else
            FractalCurve(w, f.fractalLevels, f.fractalAmplitudeRaw);
        w.UInt(f.curveLength).UInt(0).UInt(0);  // middle, end, start lengths
        for (int i = 0; i < 6; ++i) ConstGraph(w);
        w.UInt(f.curveWidth).Long(1);        // width, normalised
        w.UInt(0).Int(0).UInt(0);            // no inner glow
    }
    return TreeLeaf(w, f);
}

// "KVI_PSTree_Stem" over a sector emitter of all directions, with the leaf as its child.
inline ArchiveWriter& EmittingStem(ArchiveWriter& w, const ParticleTreeFields& f) {
    w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("stem");
    SectorEmitter(w, 0, 360, f.stemEmitter);
    w.Int(1);
    return DrawingLeaf(w, f);
}

// "KVI_PSTree_Stem" over the fields' stem geometry with the leaf as its one child, or the inner
// stem over its geometry with the leaf under it.
inline ArchiveWriter& TreeStem(ArchiveWriter& w, const ParticleTreeFields& f) {
    w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("stem");
    f.stem(w);
    w.Int(1);
    if (f.innerStem) {
        w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("inner stem");
        f.innerStem(w);
        w.Int(1);
    }
    return DrawingLeaf(w, f);
}

// The tree object of version 4: its root particle at (x, y) and one leaf, under a stem when
// the fields give or ask for one.
inline ObjectWriter ParticleTree(ParticleTreeFields f) {
    return [f](ArchiveWriter& w) {
        w.Header("KVI_PSTree_Root", 4);
        w.WString(u"common_res.dll").Int64(185);
        w.Vector3(f.x, f.y, 0.0f).Long(0).Long(1);  // position, stored word, restart
        w.UInt(100).UInt(0).UInt(f.speedRaw);       // size, transparency, speed
        w.Int(1);
        if (f.stem)
            TreeStem(w, f);
        else if (f.emittingStem)
            EmittingStem(w, f);
        else
            DrawingLeaf(w, f);
        ObjectSection(w, u"tree");
    };
}

}  // namespace tools::scene_objects
