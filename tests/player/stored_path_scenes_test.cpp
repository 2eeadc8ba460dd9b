// The scenes of objects of long stored paths that the benchmark measures (10 objects of 20,000
// B-spline points of each kind that holds a path), played headless through the saver
// application: each draws its sparks over the sky, where the plain sky scene shows the sky
// alone. A record the player cannot read, or an object that never draws, leaves the sky as
// it is, and the benchmark's memory would then not be what the points cost.
#include <gtest/gtest.h>

#include <vector>

#include "tests/player/hostile_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using test_support::Picture;

TEST(StoredPointScenes, EachKindDrawsOverTheSky) {
    test_support::PlayOptions options;
    options.times = {0.6, 2.0};
    const std::vector<Picture> plain = test_support::PlayHeadless(hostile_scenes::PlainSkyScene(), options);
    ASSERT_EQ(plain.size(), 2u);
    // The objects lie on heights 288 to 648 of the 768 of the stage.
    const test_support::Region objects = test_support::Rows(0.3, 0.9);
    for (const hostile_scenes::HostileScene& s : hostile_scenes::StoredPointScenes()) {
        SCOPED_TRACE(s.name);
        const std::vector<Picture> frames = test_support::PlayHeadless(s.scene, options);
        ASSERT_EQ(frames.size(), 2u);
        ASSERT_FALSE(frames[1].Empty());
        // A spark is 16 units wide: ten objects' sparks change far more than 500 pixels.
        EXPECT_GT(test_support::Moved(frames[1], plain[1], objects), 500);
        // The top of the stage stays the sky.
        EXPECT_EQ(test_support::Moved(frames[1], plain[1], test_support::Rows(0.0, 0.2)), 0);
    }
}

}  // namespace
