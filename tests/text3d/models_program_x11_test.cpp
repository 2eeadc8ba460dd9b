// The program on an X server (run under xvfb-run) playing scenes with butterflies and with a
// clock, written by the scene writer: each screenshot of its test window is compared with the
// same scene without the object (it appears); the butterflies' two screenshots a second apart
// with each other (they fly). The clock follows the wall clock, whose minute hand turns too
// slowly to be told from the screenshots' own noise in a second; its hands at given times are
// checked where the test sets the local time (the pixel and headless scene tests).
#include <gtest/gtest.h>

#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/objects3d.h"

namespace {

using namespace test_support;
namespace o3 = tools::objects3d;

TEST(ModelsOnX, ButterfliesAndAClockAppearAndTheButterfliesFly) {
    PlayOptions options;
    options.times = {0.5, 1.5};
    const std::vector<Picture> plain =
        PlayOnX("models-plain", tools::WriteScene(tools::OneSlide({})), options);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_FALSE(plain[0].Empty()) << "run under xvfb-run with xwd and convert";
    o3::ButterflyFields butterflies;
    butterflies.model.count = 50;
    butterflies.model.size = 40;
    o3::ClockFields clock;
    clock.left = 28, clock.right = 228, clock.top = 28, clock.bottom = 228;
    clock.centreX = clock.centreY = 128;
    clock.model.size = 200;
    struct Case {
        const char* name;
        tools::ObjectWriter object;
        Region where;
        bool moves;
    };
    const Case cases[] = {
        {"models-butterflies", [&](tools::ArchiveWriter& w) { o3::WriteButterfly(w, butterflies); },
         Whole, true},
        {"models-clock", [&](tools::ArchiveWriter& w) { o3::WriteClock(w, clock); }, Middle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Picture> shots =
            PlayOnX(c.name, tools::WriteScene(tools::OneSlide({c.object})), options);
        ASSERT_EQ(shots.size(), 2u);
        ASSERT_FALSE(shots[0].Empty() || shots[1].Empty());
        EXPECT_GT(Moved(shots[0], plain[0], c.where, 24), 2000) << "it appears";
        EXPECT_GT(Moved(shots[1], plain[1], c.where, 24), 2000) << "it stays";
        if (c.moves) {
            EXPECT_GT(Moved(shots[1], shots[0], c.where, 24), 500) << "they fly";
        }
    }
}

}  // namespace
