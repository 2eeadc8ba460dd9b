// A scene per fixed-function layer played by the saver application in its test window, its
// images taken from common_res.dll beside the test: two scene frames a second apart differ
// where the layer moves (the water rings, the falling glyphs, the lake, the swaying ball).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/layers/fixed_scenes.h"
#include "tests/player/resources_support.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;
using platform::resources::PackItem;
using platform::resources::ResourceKey;

// The program's fallback picture (built-in image 2), the height image a lake without a stored
// bump map computes its map from: rings of rising and falling grey.
PackItem FallbackPicture() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r = std::sqrt(double((x - 32) * (x - 32) + (y - 32) * (y - 32)));
            const auto v = std::uint8_t(127.5 + 127.5 * std::sin(r * 0.8));
            rgba.insert(rgba.end(), {v, v, v, 255});
        }
    const std::vector<std::uint8_t> png = resources_test::EncodePng(64, 64, rgba);
    return {ResourceKey::Name(u"DDS"), ResourceKey::Number(2),
            std::vector<BYTE>(png.begin(), png.end())};
}

TEST(FixedLayerApplication, EachLayerMovesWhereItShould) {
    PlayOptions options;
    options.width = 640;
    options.height = 480;
    options.times = {2.0, 3.0};  // the rain has filled the columns by the first
    options.resources = {FallbackPicture()};
    for (const fixed_scenes::LayerCase& c : fixed_scenes::LayerCases()) {
        const std::vector<Picture> frames = PlayHeadless(c.scene, options);
        fixed_scenes::ExpectLayerMoves(c, frames.at(0), frames.at(1));
    }
}

}  // namespace
