// Field writers for the node-based particle systems: the system object with its root node and
// root particle, and a picture node of one quad per root particle showing an image link.
#pragma once

#include <cstdint>
#include <string>

#include "tools/ArchiveWriter.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/scene.h"

namespace tools::scene_objects {

struct NodeSystemFields {
    float x = 0.0f, y = 0.0f;
    // The root particle's turn: raw units of 0.4 degrees per second.
    std::uint32_t rotationSpeedRaw = 0;
    std::uint32_t speedRaw = 100;
    // The picture node: quad width, the image (path, value), its colour 0x00BBGGRR.
    std::uint32_t size = 100;
    std::u16string imagePath;
    std::int64_t imageValue = 0;
    std::uint32_t colour = 0x00FFFFFF;
};

// "KVI_PtclSysPhys_Points" and "KVI_PtclSys_Physics" (no controller).
inline ArchiveWriter& PointsSections(ArchiveWriter& w) {
    return w.Header("KVI_PtclSysPhys_Points", 1).Header("KVI_PtclSys_Physics", 2).WString("");
}

// The "KVI_PtclSys_Node" section of version 2 with no children or effects after `children`.
inline ArchiveWriter& NodeSection(ArchiveWriter& w, const char* name, int children) {
    return w.Header("KVI_PtclSys_Node", 2).WString(name).Int(children);
}

// A picture node of one particle per parent, its image from the document by link.
inline ArchiveWriter& PictureNode(ArchiveWriter& w, const NodeSystemFields& f) {
    w.Header("KVI_PtclSysNode_Picture", 3);
    w.WString(u"common_res.dll").Int64(185);  // the particle quad effect
    // The texture source: an image file source with one link, then speed and reverse.
    w.Header("KVI_ImgFileTex", 1).Header("KVI_TextureSRC", 1);
    w.WString(u"sprite").Int(1).WString(f.imagePath).Int64(f.imageValue);
    w.UInt(3).UInt(1).UInt(1).WString(f.imagePath).Int64(f.imageValue).Bool(false);
    w.UInt(100).Int(0);
    w.UInt(f.size).Long(0).Long(0);
    w.Long(1).Int(1).UInt(f.colour).Long(0).Long(0).UInt(0);  // colour group
    w.Header("KVI_PtclSysNode_Emitter", 1);
    w.Header("KVI_PtclSysPhys_ConstPntGroup", 1).UInt(1);
    PointsSections(w);
    NodeSection(w, "picture", 0);
    return w.WString("").Int(0);
}

// The system object: its root particle at (x, y), turning, and one picture node.
inline ObjectWriter NodeSystem(NodeSystemFields f) {
    return [f](ArchiveWriter& w) {
        w.Header("KVI_PtclSys_Constructor", 2);
        w.Header("KVI_PtclSysNode_Root", 1);
        w.Header("KVI_PtclSysPhys_RootPnt", 2).Vector3(f.x, f.y, 0.0f);
        w.Int(1).Int(0).UInt(f.rotationSpeedRaw).UInt(0);  // angle group
        w.UInt(100).UInt(0);                                // size, transparency
        PointsSections(w);
        NodeSection(w, "root", 1);
        PictureNode(w, f);
        w.WString("").Int(0);  // the root's extension and effects
        w.UInt(f.speedRaw);
        ObjectSection(w, u"particles");
    };
}

}  // namespace tools::scene_objects
