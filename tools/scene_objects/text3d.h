// Writers of the text and 3D objects' archive records, field by field from short
// descriptions, for the built-in scene and the tests' scenes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ArchiveWriter.h"

namespace tools::text3d {

// A time line as the archive stores it: always shown, or shown and hidden at random for
// hundredths of seconds drawn from the two ranges, with fades.
struct TimeLine {
    bool random = false;
    std::uint32_t hiddenLow = 0, hiddenHigh = 0;
    std::uint32_t shownLow = 100, shownHigh = 100;
    std::uint32_t fadeIn = 50, fadeOut = 50;  // hundredths of a second
};

inline ArchiveWriter& WriteTimeLine(ArchiveWriter& w, const TimeLine& line) {
    if (!line.random) return w.Header("KVI_ContinuesTimeLine", 1).Header("KVI_Timing", 1);
    w.Header("KVI_RandomTimeLine", 1).UInt(line.hiddenLow).UInt(line.hiddenHigh);
    w.UInt(line.shownLow).UInt(line.shownHigh).UInt(line.fadeIn).UInt(line.fadeOut);
    return w.Header("KVI_Timing", 1);
}

// The scene-object section (version 4): name, parallax 100, GUID, timing mode with its
// time line.
struct SceneObject {
    std::u16string name = u"text";
    GUID id{0x7E47, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    std::int32_t timingMode = 0;
    TimeLine timeLine;
};

inline ArchiveWriter& WriteSceneObject(ArchiveWriter& w, const SceneObject& o) {
    w.Header("VX_ABObj_Constructor", 4).WString(o.name).UInt(100);
    w.Header("KVI_RenderObjData", 1).Guid(o.id);
    w.Header("KVI_SmartTiming", 1).Long(o.timingMode).Long(0).Long(0);
    return WriteTimeLine(w, o.timeLine);
}

// The text block of a text object.
struct TextBlock {
    std::int32_t recordVersion = 2;
    std::u16string text = u"Text";
    std::u16string face = u"Sans";
    std::uint32_t height = 32;
    std::int32_t weight = 700, style = 0;
    std::uint32_t colour = 0x00FFFFFF;  // COLORREF, red in the low byte
    std::uint32_t transparency = 0;     // percent
    std::int32_t verticalAlignment = 1, horizontalAlignment = 1;
    std::int32_t thirdValue = 0;
};

// The "KVI_Text" section (header included) and the scene-object section after it.
inline ArchiveWriter& WriteTextSection(ArchiveWriter& w, const TextBlock& t,
                                       const SceneObject& o) {
    w.Header("KVI_Text", 1).Int(t.recordVersion).WString(t.text);
    w.Int(1).WString(t.face).UInt(t.height).Long(t.weight).Long(t.style);
    w.Int(std::int32_t(t.colour)).UInt(t.transparency);
    w.Long(t.verticalAlignment).Long(t.horizontalAlignment);
    if (t.recordVersion > 1) w.Long(t.thirdValue);
    return WriteSceneObject(w, o);
}

// A file link: a path (or module name) and its stamp (or resource id).
struct Link {
    std::u16string path;
    std::int64_t value = 0;
};

// A named image list of record version 3 naming the links.
inline ArchiveWriter& WriteImageList(ArchiveWriter& w, const std::vector<Link>& links) {
    w.WString(links.empty() ? u"" : links.front().path).Int(std::int32_t(links.size()));
    for (const Link& l : links) w.WString(l.path).Int64(l.value);
    w.UInt(3).UInt(1).UInt(1);
    w.WString(links.empty() ? u"" : links.front().path);
    w.Int64(links.empty() ? 0 : links.front().value);
    return w.Bool(false);
}

// One text effect record: switch, colour, transparency, amount.
struct TextEffect {
    std::int32_t on = 0;
    std::uint32_t colour = 0;
    std::uint32_t transparency = 0;
    std::uint32_t amount = 0;
};

inline ArchiveWriter& WriteTextEffect(ArchiveWriter& w, const TextEffect& e) {
    return w.Long(e.on).Int(std::int32_t(e.colour)).UInt(e.transparency).UInt(e.amount);
}

// A 2D text: the effect link, its quad (corners 0 top-left, 1 bottom-left, 2 top-right,
// 3 bottom-right), the shadow, its three pictures (mask, effect, background), the fill, the
// fade modes and its own time line.
struct Text2D {
    Link effect{u"common_res.dll", 232};
    float left = 0, top = 0, right = 100, bottom = 50;
    TextEffect shadow;
    std::uint32_t shadowDirection = 0;  // degrees
    std::vector<Link> pictures;
    std::int32_t fillMode = 0;
    std::vector<Link> fillPictures{{u"common_res.dll", 297}};
    std::uint32_t fillScaleRaw = 100;
    std::uint32_t speedRaw = 100;
    std::int32_t fadeInMode = 0, fadeOutMode = 0;
    TimeLine ownTimeLine;
    TextBlock text;
    SceneObject object;
};

inline ArchiveWriter& Write2DText(ArchiveWriter& w, const Text2D& t) {
    w.Header("KVI_2DTex", 1).WString(t.effect.path).Int64(t.effect.value);
    w.Vector3(t.left, t.top, 0).Vector3(t.left, t.bottom, 0);
    w.Vector3(t.right, t.top, 0).Vector3(t.right, t.bottom, 0);
    WriteTextEffect(w, {});
    WriteTextEffect(w, {});
    WriteTextEffect(w, t.shadow);
    w.UInt(0).UInt(t.shadowDirection);
    WriteImageList(w, t.pictures);
    w.Long(t.fillMode);
    WriteImageList(w, t.fillPictures);
    w.UInt(t.fillScaleRaw).UInt(t.speedRaw);
    w.Int(0).UInt(0).Int(0).UInt(0);  // colours A and B
    w.UInt(0).UInt(0);
    w.Long(t.fadeInMode).Long(t.fadeOutMode);
    WriteTimeLine(w, t.ownTimeLine);
    return WriteTextSection(w, t.text, t.object);
}

// One letter's quad in mesh units: corners 0 top-left, 1 bottom-left, 2 top-right,
// 3 bottom-right.
struct Box {
    float left = 0, top = 0, right = 1, bottom = 1;
};

inline ArchiveWriter& WriteBox(ArchiveWriter& w, const Box& b) {
    w.Vector3(b.left, b.top, 0).Vector3(b.left, b.bottom, 0);
    return w.Vector3(b.right, b.top, 0).Vector3(b.right, b.bottom, 0);
}

// The raw mesh block: header, vertex bytes, indices (16- or 32-bit by the options) and one
// subset id per face.
struct MeshBlock {
    std::int32_t options = 0x20;
    std::int32_t fvf = 0x012;  // XYZ | NORMAL
    std::int32_t vertexSize = 24;
    std::vector<float> vertices;  // vertexSize / 4 floats each
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> subsets;
    // Counts written in the header in place of the real ones, when set.
    std::optional<std::int32_t> faceCount, vertexCount;
};

inline ArchiveWriter& WriteMeshBlock(ArchiveWriter& w, const MeshBlock& m) {
    const std::int32_t floatsPerVertex = m.vertexSize > 0 ? m.vertexSize / 4 : 1;
    w.Int(m.faceCount.value_or(std::int32_t(m.subsets.size())));
    w.Int(m.vertexCount.value_or(std::int32_t(m.vertices.size()) / floatsPerVertex));
    w.Int(m.options).Int(m.fvf).Int(m.vertexSize);
    for (float f : m.vertices) w.Float(f);
    for (std::uint32_t i : m.indices) {
        if (m.options & 1) w.UInt(i);
        else w.Raw<std::uint16_t>(std::uint16_t(i));
    }
    for (std::uint32_t s : m.subsets) w.UInt(s);
    return w;
}

// A 3D text: its placement, light, motion, letter animation, mesh, bounds, letters and bend.
struct Text3D {
    std::int32_t version = 2;
    float x = 0, y = 0, z = 0;
    std::uint32_t depthRaw = 25;
    std::uint32_t ambient = 64, lightB = 90, lightA = 90;
    std::int32_t axis = 1, motionMode = 0;
    std::uint32_t motionAmplitudeRaw = 0, motionSpeedRaw = 0;
    std::int32_t letterMode = 0, letterRepeat = 0;
    std::uint32_t letterAmplitude = 0, letterSpeedRaw = 100, letterDelayRaw = 0,
                  letterPeriodRaw = 0;
    MeshBlock mesh;
    Box bounds;
    std::vector<Box> letters;
    std::uint32_t bendRaw = 0;
    std::int32_t bendSide = 0;
    TextBlock text;
    SceneObject object;
};

inline ArchiveWriter& Write3DText(ArchiveWriter& w, const Text3D& t) {
    w.Header("KVI_3DTex", t.version).Vector3(t.x, t.y, t.z).UInt(t.depthRaw);
    w.Int(1).UInt(t.ambient).UInt(t.lightB).UInt(t.lightA);
    w.Long(t.axis).Long(t.motionMode).UInt(t.motionAmplitudeRaw).UInt(t.motionSpeedRaw);
    w.Long(t.letterMode).Long(t.letterRepeat).UInt(t.letterAmplitude).UInt(t.letterSpeedRaw);
    w.UInt(t.letterDelayRaw).UInt(t.letterPeriodRaw);
    WriteMeshBlock(w, t.mesh);
    WriteBox(w, t.bounds);
    w.Int(std::int32_t(t.letters.size()));
    for (const Box& b : t.letters) WriteBox(w, b);
    if (t.version >= 2) w.UInt(t.bendRaw).Long(t.bendSide);
    return WriteTextSection(w, t.text, t.object);
}

// A box per letter, from (left, top, 0) to (right, bottom, -depth) in mesh units, each face
// written with both windings (so no culling hides it) and with outward normals; the faces
// away from the viewer come last in each subset. Letter i is subset i + 1.
inline MeshBlock LetterBoxes(const std::vector<Box>& boxes, float depth) {
    MeshBlock m;
    auto quad = [&](std::uint32_t subset, const float (&c)[4][3], const float (&n)[3]) {
        const std::uint32_t base = std::uint32_t(m.vertices.size() / 6);
        for (const auto& p : c) m.vertices.insert(m.vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
        for (std::uint32_t tri : {0u, 1u, 2u, 2u, 1u, 3u, 0u, 2u, 1u, 2u, 3u, 1u})
            m.indices.push_back(base + tri);
        m.subsets.insert(m.subsets.end(), 4, subset);
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const std::uint32_t s = std::uint32_t(i + 1);
        const float d = -depth;
        quad(s, {{b.left, b.top, 0}, {b.left, b.bottom, 0}, {b.right, b.top, 0}, {b.right, b.bottom, 0}},
             {0, 0, 1});
        quad(s, {{b.left, b.top, d}, {b.left, b.bottom, d}, {b.right, b.top, d}, {b.right, b.bottom, d}},
             {0, 0, -1});
    }
    return m;
}

}  // namespace tools::text3d

