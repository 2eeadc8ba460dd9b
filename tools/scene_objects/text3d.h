// Writers of the text and 3D objects' archive records, field by field from short
// descriptions, for the built-in scene and the tests' scenes.
#pragma once

#include <cstdint>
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

}  // namespace tools::text3d
