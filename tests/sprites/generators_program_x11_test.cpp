// The program on an X server (run under xvfb-run) given generator scenes by `vxpack put`: each
// screenshot of its test window shows the generator against the same scene without it, and
// the animated ones change between two screenshots. One generator of each way of drawing
// (mask and composite, joined mask, glowing masks over the frame below, the plant's own
// effect, stage-0 sprites, effect 116); the application test plays every class headless.
#include <gtest/gtest.h>

#include <set>

#include "tests/sprites/generators_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(GeneratorsOnX, EachWayOfDrawingShowsAndAnimates) {
    const std::set<std::string> ways = {"radial-rays", "bling",  "falling-stars",
                                        "plant",       "smoke", "static-animation"};
    PlayOptions options;
    options.times = {1.5, 3.5};  // the glowing generators copy the frame below: slow frames on a loaded machine
    const std::vector<Picture> plain = PlayOnX("generators-plain", generators_scenes::PlainScene(), options);
    ASSERT_EQ(plain.size(), 2u);
    for (const generators_scenes::GeneratorCase& c : generators_scenes::Cases()) {
        if (!ways.count(c.name)) continue;
        // The glowing generators draw slowly on a loaded machine: an animated one is given
        // time to move.
        PlayOptions own = options;
        if (c.animates)
            own.until = [](const std::vector<Picture>& f) {
                return Moved(f[1], f[0], Whole, 0) > 20;
            };
        const std::vector<Picture> shots = PlayOnX("generators-" + c.name, c.scene, own);
        ASSERT_EQ(shots.size(), 2u) << c.name;
        generators_scenes::ExpectGenerator(c, plain[0], shots[0], shots[1], 0);
    }
}

}  // namespace
