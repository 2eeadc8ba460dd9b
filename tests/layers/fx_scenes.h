// Scene archives with the shader effects, for the tests that play them through the saver
// application and the program: one slide whose layer shows common_res.dll's picture 6, and
// a document that carries a small tile for the pattern brush.
#pragma once

#include <vector>

#include "tests/player/resources_support.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace fx_test {

using Writer = tools::ObjectWriter;

inline constexpr char16_t TilePath[] = u"C:\\Scenes\\tile.png";

// A 16 x 16 tile of four coloured quadrants, as the scene stores it.
inline std::vector<std::uint8_t> Tile() { return resources_test::QuadrantsPng(); }

// A show of one slide whose layer (the plain one or the fake-underwater layer) shows
// common_res.dll's picture 6, with the given objects; the document carries the tile under
// TilePath.
inline std::vector<std::uint8_t> Scene(bool underwater, const std::vector<Writer>& objects) {
    tools::SceneLayer layer;
    if (underwater) layer.derived = tools::scene_objects::FakeUndervater();
    tools::SceneDescription scene = tools::OneSlide(objects, layer);
    // Built in steps: GCC 12 at -O3 takes the nested braced temporaries' strings for
    // uninitialized.
    tools::SceneLinkFiles tile;
    tile.link = {TilePath, 1};
    tile.files.push_back({0, u"", Tile(), u"tile.png"});
    scene.resources.images.push_back(std::move(tile));
    return tools::WriteScene(scene);
}

// The effects the scenes show.
inline Writer BackgroundCopyDown(int dy) { return tools::scene_objects::BackgroundCopy(dy); }
inline Writer Waves() { return tools::scene_objects::WavesFX(); }
inline Writer Water() { return tools::scene_objects::WaterFX(); }
inline Writer PatternOfTile() { return tools::scene_objects::PatternBrush({TilePath, 1}); }

// The scenes the application and the program play, each against the plain scene: the bounds
// of the mean difference over the middle (the effect shows; the scene is still seen through
// it).
struct EffectCase {
    const char* name;
    std::vector<std::uint8_t> scene;
    double least, most;
};
inline std::vector<EffectCase> EffectCases() {
    return {
        {"fx-waves", Scene(false, {Waves()}), 0.5, 40},
        {"fx-water", Scene(false, {Water()}), 0.5, 40},
        {"fx-pattern", Scene(false, {PatternOfTile()}), 20, 255},
        {"fx-underwater", Scene(true, {}), 0.5, 40},
    };
}

}  // namespace fx_test
