// Field writers for the particle trees: the tree object with its root particle and one leaf of
// a quad per particle showing an image link, under the root or under a stem of a geometry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/ArchiveWriter.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particles_engine.h"
#include "tools/scene_objects/scene.h"

namespace tools::scene_objects {

struct ParticleTreeFields {
    float x = 0.0f, y = 0.0f;
    std::uint32_t speedRaw = 100;
    // The leaf: quad width, the image (path, value), blend mode (0 normal, 1 additive).
    std::uint32_t size = 100;
    std::u16string imagePath;
    std::int64_t imageValue = 0;
    std::int32_t blendMode = 0;
    // The stretch along x, raw 100 = 1.0.
    std::uint32_t stretchRaw = 100;
    // The geometry section of a stem between the root and the leaf, whose particles the leaf
    // draws (empty: the leaf right under the root, one quad per root particle).
    std::function<void(ArchiveWriter&)> stem;
};

// "KVI_PSTree_Leaf" of version 5 over a point geometry: one quad per parent particle.
inline ArchiveWriter& TreeLeaf(ArchiveWriter& w, const ParticleTreeFields& f) {
    w.Header("KVI_PSTree_Leaf", 5);
    w.WString(u"common_res.dll").Int64(202);
    w.Header("KVI_ImgFileTex", 1).Header("KVI_TextureSRC", 1);
    w.WString(u"sprite").Int(1).WString(f.imagePath).Int64(f.imageValue);
    w.UInt(3).UInt(1).UInt(1).WString(f.imagePath).Int64(f.imageValue).Bool(false);
    w.UInt(100).Int(0);                                        // frame speed, reverse
    w.Long(0).Long(0).UInt(f.size);                            // mirrors, size
    w.Long(1).Int(1).UInt(0x00FFFFFF).Long(0).Long(0).UInt(0);  // colour group: white
    w.Long(f.blendMode).Long(0).UInt(0).Int(0).UInt(0).Long(0);  // blend, no glow
    w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1).UInt(f.stretchRaw).UInt(0);
    w.UInt(0).UInt(50).UInt(50);  // direction, pivot
    w.Header("KVI_PSTree_Node", 1).WString("leaf");
    PointGeometry(w);
    return w.Int(0);
}

// "KVI_PSTree_Stem" over the fields' stem geometry with the leaf as its one child.
inline ArchiveWriter& TreeStem(ArchiveWriter& w, const ParticleTreeFields& f) {
    w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("stem");
    f.stem(w);
    w.Int(1);
    return TreeLeaf(w, f);
}

// The tree object of version 4: its root particle at (x, y) and one leaf, under a stem when
// the fields give one.
inline ObjectWriter ParticleTree(ParticleTreeFields f) {
    return [f](ArchiveWriter& w) {
        w.Header("KVI_PSTree_Root", 4);
        w.WString(u"common_res.dll").Int64(185);
        w.Vector3(f.x, f.y, 0.0f).Long(0).Long(1);  // position, stored word, restart
        w.UInt(100).UInt(0).UInt(f.speedRaw);       // size, transparency, speed
        w.Int(1);
        if (f.stem)
            TreeStem(w, f);
        else
            TreeLeaf(w, f);
        ObjectSection(w, u"tree");
    };
}

}  // namespace tools::scene_objects
