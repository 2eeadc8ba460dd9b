// Field writers of the text sprites: the "VX_StaticTextConstructor" section with its text
// record and text key, and the scrolling and link sections around it, each ending with the
// anchored FX section of tools/scene_objects/fx_sprites.h.
#pragma once

#include <cstdint>
#include <string>

#include "tools/scene_objects/fx_sprites.h"

namespace tools::text_sprites {

// The text sprites' effect in common_res.dll.
inline constexpr std::int64_t TextSpriteEffect = 294;

// The static text record (version 3 unless told otherwise). The anchored section carries the
// centre, the sprite's height and width, the effect link and the sprite (one, red, its alpha
// faded by the time line, as the text controls make them).
struct StaticTextFields {
    std::int32_t version = 3;
    std::int32_t valueA = 0, valueB = 0;
    std::u16string text = u"Text";
    std::int32_t fontHeight = 32;
    std::uint32_t fontWeight = 700;
    std::int32_t fontThird = 0;
    std::u16string face = u"Sans";
    // Version 1 only: fade-in, fade-out, on and off times in milliseconds.
    std::uint32_t legacyMs[4] = {0, 0, 0, 0};
    // From version 3: the key the document keeps the text image under.
    std::u16string key = u"{5E7A1C20-3B4D-4E5F-8A6B-7C8D9E0F1A2B}";
    std::u16string keyText;
    bool keyFlag = true;
    sprites::StatFxFields stat;

    StaticTextFields() {
        stat.fx.effectValue = TextSpriteEffect;
        stat.fx.sprite.count = 1;
        stat.fx.sprite.colour = 0x000000FF;
        stat.fx.sprite.fadeTarget = 1;
        stat.fx.sprite.name = u"text sprite";
        stat.width = 128;
        stat.height = 32;
    }
};

inline ArchiveWriter& WriteStaticTextSection(ArchiveWriter& w, const StaticTextFields& f) {
    w.Header("VX_StaticTextConstructor", f.version).Int(f.valueA).Int(f.valueB).WString(f.text);
    w.Int(f.fontHeight).UInt(f.fontWeight).Int(f.fontThird).WString(f.face);
    if (f.version < 2)
        for (std::uint32_t ms : f.legacyMs) w.UInt(ms);
    if (f.version > 2) w.WString(f.key).WString(f.keyText).Bool(f.keyFlag);
    sprites::WriteStatBaseFx(w, f.stat);
    return w;
}

// The scrolling text (version 2 unless told otherwise): seconds per pass, the direction (0 and
// 1 horizontal, 2 and 3 vertical), from version 2 the text image's texture height and width.
struct ScrollingTextFields {
    std::int32_t version = 2;
    std::uint32_t duration = 4;
    std::int32_t direction = 0;
    float textureHeight = 32.0f, textureWidth = 128.0f;
    StaticTextFields text;
};

inline ArchiveWriter& WriteScrollingTextSection(ArchiveWriter& w, const ScrollingTextFields& f) {
    w.Header("VX_ScrollingTextConstructor", f.version).UInt(f.duration).Int(f.direction);
    if (f.version > 1) w.Float(f.textureHeight).Float(f.textureWidth);
    return WriteStaticTextSection(w, f.text);
}

inline ArchiveWriter& WriteTextLinkSection(ArchiveWriter& w, std::uint32_t linkValue,
                                           const StaticTextFields& f) {
    w.Header("VX_TextLinkConstructor", 1).UInt(linkValue);
    return WriteStaticTextSection(w, f);
}

}  // namespace tools::text_sprites
