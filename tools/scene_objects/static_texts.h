// Field writers for the static-object texts: the "VX_StaticText" section with its text record
// and shadow, the scrolling and link sections around it, each ending with the static object's
// sections.
#pragma once

#include <cstdint>
#include <string>

#include "tools/scene_objects/particle_controls.h"
#include "tools/scene_objects/text3d.h"

namespace tools::scene_objects {

struct StaticTextFields {
    std::u16string text = u"Text";
    std::u16string face = u"Sans";
    std::uint32_t height = 24;
    std::int32_t weight = 400, style = 0;
    std::int32_t fontColour = 0x00FFFFFF;
    std::int32_t values[3] = {0, 0, 0};
    std::int32_t colour = 0;
    std::uint32_t unsignedValues[2] = {0, 0};
    std::int32_t intValue = 0;
    std::int32_t colour2 = 0;
    std::uint32_t unsignedValue = 0;
    std::int32_t shadowOn = 0;
    std::int32_t shadowColour = 0;
    std::uint32_t shadowTransparency = 0;  // percent
    std::uint32_t shadowAmount = 0;         // texels
    std::uint32_t shadowDegrees = 0;
    std::int32_t colour3 = 0, colour4 = 0;
    std::uint32_t transparency3 = 0, transparency4 = 0;
    std::uint32_t value5 = 0, value6 = 0;
    StaticObjectFields object;
    // The object's time line: a scrolling text crosses its quad once per shown period.
    text3d::TimeLine timeLine;
};

inline ArchiveWriter& StaticTextSection(ArchiveWriter& w, const StaticTextFields& f,
                                        const ParticleBlockFields& block) {
    w.Header("VX_StaticText", 1).WString(f.text).WString(f.face).UInt(f.height);
    w.Int(f.weight).Int(f.style).Int(f.fontColour);
    w.Int(f.values[0]).Int(f.values[1]).Int(f.values[2]).Int(f.colour);
    w.UInt(f.unsignedValues[0]).UInt(f.unsignedValues[1]).Int(f.intValue).Int(f.colour2);
    w.UInt(f.unsignedValue).Int(f.shadowOn).Int(f.shadowColour).UInt(f.shadowTransparency);
    w.UInt(f.shadowAmount).UInt(f.shadowDegrees);
    w.Int(f.colour3).UInt(f.transparency3).Int(f.colour4).UInt(f.transparency4);
    w.UInt(f.value5).UInt(f.value6);
    w.Header("KVI_StaticObject", 1).UInt(f.object.spinSpeedRaw).Int(f.object.direction);
    w.Header("KVI_SingleParticle", 1);
    WriteQuad(w, f.object.quad);
    ParticleControlSection(w, block);
    text3d::SceneObject object;
    object.name = u"static text";
    object.timeLine = f.timeLine;
    return text3d::WriteSceneObject(w, object);
}

// Direction 0 and 1 scroll vertically, 2 and 3 horizontally.
inline ArchiveWriter& ScrollingTextSection(ArchiveWriter& w, std::int32_t direction,
                                           const StaticTextFields& f,
                                           const ParticleBlockFields& block) {
    w.Header("VX_ScrollingTex", 1).Int(direction);
    return StaticTextSection(w, f, block);
}

inline ArchiveWriter& TextLinkSection(ArchiveWriter& w, std::uint32_t linkValue,
                                      const StaticTextFields& f, const ParticleBlockFields& block) {
    w.Header("VX_TextLink", 1).UInt(linkValue);
    return StaticTextSection(w, f, block);
}

// A block whose pictures are the text image and, second, the background, with the effect
// link a scene of these texts stores (replaced by the built-in text effect when bound).
inline ParticleBlockFields StaticTextBlock(StoredLink text, StoredLink background = {}) {
    ParticleBlockFields block;
    block.pictures = {text};
    if (!background.path.empty()) block.pictures.push_back(background);
    block.effect = StoredLink{u"common_res.dll", 198};
    block.colours = {0x00FFFFFFu, 0x00000000u};
    return block;
}

inline ObjectWriter StaticText(StaticTextFields f, ParticleBlockFields block) {
    return [f, block](ArchiveWriter& w) { StaticTextSection(w, f, block); };
}
inline ObjectWriter ScrollingText(std::int32_t direction, StaticTextFields f,
                                  ParticleBlockFields block) {
    return [direction, f, block](ArchiveWriter& w) {
        ScrollingTextSection(w, direction, f, block);
    };
}
inline ObjectWriter TextLink(std::uint32_t linkValue, StaticTextFields f,
                             ParticleBlockFields block) {
    return [linkValue, f, block](ArchiveWriter& w) { TextLinkSection(w, linkValue, f, block); };
}

}  // namespace tools::scene_objects
