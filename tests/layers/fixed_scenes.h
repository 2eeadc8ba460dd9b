// Scenes of the fixed-function layers for the tests that play them through the saver
// application and the program: one slide per layer over common_res.dll's picture 6, and what
// two frames a second apart show of each (the water rings, the falling glyphs, the lake under
// a still picture, the swaying ball).
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Picture.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace fixed_scenes {

inline std::vector<std::uint8_t> Scene(const tools::ObjectWriter& derived) {
    tools::SceneLayer layer;
    layer.derived = derived;
    return tools::WriteScene(tools::OneSlide({}, layer));
}

struct LayerCase {
    const char* name;
    std::vector<std::uint8_t> scene;
    test_support::Region moves;  // where more than 500 pixels change between the two frames
    bool stillAbove;             // nothing changes above the moving rows
    bool green;                  // more than 500 pixels of bright green glyphs
    int tolerance = 8;           // the channel difference that counts as a change
};

inline std::vector<LayerCase> LayerCases() {
    using namespace tools::scene_objects;
    using test_support::Rows;
    using test_support::Whole;
    return {
        {"fixed-water-rings", Scene(WaterRingLight()), Whole, false, false},
        {"fixed-matrix-code", Scene(MatrixCodeLight()), Whole, false, true},
        // The picture fills the window's height; the lake is its lower 37.5 %. Over the
        // program's own fallback picture its ripples are faint.
        {"fixed-fake-lake", Scene(FakeLake2D()), Rows(0.64, 1.0), true, false, 2},
        {"fixed-glass-ball", Scene(GlassBallLight()), Whole, false, false},
    };
}

// Checks the two frames of a case.
inline void ExpectLayerMoves(const LayerCase& c, const test_support::Picture& before,
                             const test_support::Picture& after) {
    using test_support::Moved;
    ASSERT_FALSE(before.Empty()) << c.name;
    ASSERT_EQ(before.pixels.size(), after.pixels.size()) << c.name;
    EXPECT_GT(Moved(before, after, c.moves, c.tolerance), 500) << c.name;
    if (c.stillAbove) {
        EXPECT_EQ(Moved(before, after, test_support::Rows(0.0, c.moves.y0 - 0.04), c.tolerance), 0)
            << c.name;
    }
    if (c.green) {
        int green = 0;
        for (std::uint32_t p : after.pixels)
            if (((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60) ++green;
        EXPECT_GT(green, 500) << c.name;
    }
}

}  // namespace fixed_scenes
