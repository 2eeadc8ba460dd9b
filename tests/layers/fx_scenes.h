// Scene archives with the shader effects, for the tests that play them through the saver
// application and the program: one slide whose layer shows common_res.dll's picture 6, and
// a document that carries a small tile for the pattern brush.
#pragma once

#include <functional>
#include <vector>

#include "tests/layers/fx_support.h"
#include "tests/player/resources_support.h"

namespace fx_test {

using Writer = std::function<void(ArchiveWriter&)>;

inline constexpr char16_t TilePath[] = u"C:\\Scenes\\tile.png";

// A 16 x 16 tile of four coloured quadrants, as the scene stores it.
inline std::vector<std::uint8_t> Tile() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8, low = y >= 8;
            rgba.insert(rgba.end(), {std::uint8_t(right ? 255 : 0), std::uint8_t(low ? 255 : 0),
                                     std::uint8_t(right && low ? 0 : 255), 255});
        }
    return resources_test::EncodePng(16, 16, rgba);
}

// A show of one slide whose layer shows common_res.dll's picture 6, with the given objects;
// the document carries the tile under TilePath.
inline std::vector<std::uint8_t> Scene(bool underwater, const std::vector<Writer>& objects) {
    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", 2).Int(1);
    w.Header("VX_SlideContainer", 6).Int(1).Float(1.0f).Float(1.0f).Float(10.0f);
    w.Int(0).WString(u"Slide 0");
    if (underwater) {
        w.Header("FakeUndervater", 2).Header("VX_UnderwaterFX", 1).UInt(400).UInt(20);
        FxFields f;
        f.speedRaw = 25;
        f.effectValue = 88;
        FxSection(w, 4, f);
    }
    w.Header("VX_2D_Light", 2).WString(u"common_res.dll").Int64(6);
    w.Int(int(objects.size()));
    for (const Writer& object : objects) object(w);
    w.Int(0);
    w.Int(0);   // no playlist
    w.Long(1);  // the show's value
    w.Header("VX_DocResManager", 4).Int(1).WString(TilePath).Int64(1);
    w.Int(1).EmbeddedFile(0, u"", Tile(), u"tile.png");
    w.Int(0).Int(0).Int(0).Int(0);
    w.Int(1).Int(0);
    return w.Data();
}

inline FxFields Mode(int drawMode, int effectId) {
    FxFields f;
    f.drawMode = drawMode;
    f.effectValue = effectId;
    return f;
}

// The effects the scenes show.
inline Writer BackgroundCopyDown(int dy) {
    return [dy](ArchiveWriter& w) {
        w.Header("VX_BackgroundCopy", 1).Int(0).Int(0).Int(0).Int(0).Int(0).Int(dy);
        w.Long(0).Long(0);
        FxSection(w, 4, Mode(1, 75));
    };
}
inline Writer Waves() {
    return [](ArchiveWriter& w) {
        w.Header("VX_WavesFX", 1).UInt(400).UInt(100).UInt(30).Long(0);
        FxSection(w, 4, Mode(1, 77));
    };
}
inline Writer Water() {
    return [](ArchiveWriter& w) {
        w.Header("VX_WaterFX", 1).UInt(20).UInt(20).UInt(20).UInt(20).UInt(40).UInt(30);
        w.UInt(5).Int(0xFFFFFF).WString(u"common_res.dll").Int64(89);
        FxSection(w, 4, Mode(1, 90));
    };
}
inline Writer PatternOfTile() {
    return [](ArchiveWriter& w) {
        w.Header("VX_PatternBrush", 1).WString(TilePath).Int64(1);
        w.Long(0).Long(0).UInt(0).UInt(100).UInt(0).UInt(0);
        FxSection(w, 4, Mode(0, 78));
    };
}

}  // namespace fx_test
