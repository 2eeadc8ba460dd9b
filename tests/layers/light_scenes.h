// Scenes for the end-to-end tests of the light, blur, fire, day-to-night, heat-distortion and
// bump effects and the flame layer: a show of one slide over common_res.dll's picture 6 (256 x
// 256 scene pixels), on the plain layer or a flame layer, with the objects the test writes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/Picture.h"

#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace light_scenes {

using Writer = tools::ObjectWriter;

// A show of one slide whose layer (the plain one, or a flame layer without (0) or with (1) its
// shimmer) shows common_res.dll's picture 6, with the given objects.
inline std::vector<std::uint8_t> Scene(int flame, const std::vector<Writer>& objects) {
    tools::SceneLayer layer;
    if (flame >= 0) layer.derived = tools::scene_objects::FlameLight(flame);
    return tools::WriteScene(tools::OneSlide(objects, layer));
}

// A scene against the plain one: the region compared, the bounds of the mean difference there
// (the effect shows; the scene is still seen through it) and which way the brightness goes.
enum Sign { Any, Brighter, Darker };
struct LightCase {
    const char* name;
    std::vector<std::uint8_t> scene;
    test_support::Region region;
    double least, most;
    Sign sign;
};

inline void ExpectChange(const LightCase& c, const test_support::Picture& shot,
                         const test_support::Picture& plain, int step) {
    ASSERT_FALSE(shot.Empty()) << c.name;
    ASSERT_EQ(shot.pixels.size(), plain.pixels.size()) << c.name;
    const test_support::Change d = test_support::Compare(shot, plain, c.region, 0, 0, step);
    EXPECT_GT(d.mean, c.least) << c.name;
    EXPECT_LT(d.mean, c.most) << c.name << ": the scene is still seen through the effect";
    if (c.sign == Brighter) {
        EXPECT_GT(d.brightness, 0.0) << c.name;
    }
    if (c.sign == Darker) {
        EXPECT_LT(d.brightness, 0.0) << c.name;
    }
}

}  // namespace light_scenes
