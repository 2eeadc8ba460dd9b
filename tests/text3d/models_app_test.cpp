// Scenes with butterflies and a clock played by the saver application in its test window,
// headless on the simulated clock: each appears against the plain scene; the butterflies fly
// and the clock's minute hand goes round with the local time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SceneRunner.h"
#include "text3d/AC_ClockArrow.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/objects3d.h"

namespace {

using namespace test_support;
namespace o3 = tools::objects3d;

std::vector<std::uint8_t> Scene(std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(tools::OneSlide(std::move(objects)));
}

// A local time whose minute goes on by one every other reading (each frame reads it once per
// hand), from 3:00.
int readings = 0;
bool RunningTime(std::tm& out) {
    out = {};
    out.tm_hour = 3;
    out.tm_min = (readings++ / 2) % 60;
    return true;
}

struct TimeSourceReset {
    ~TimeSourceReset() { SetLocalTimeSource(nullptr); }
};

TEST(ModelScenes, ButterfliesAndClocksAppearAndMove) {
    o3::ButterflyFields butterflies;
    butterflies.model.count = 50;
    butterflies.model.size = 40;
    o3::ClockFields clock;
    clock.left = 28, clock.right = 228, clock.top = 28, clock.bottom = 228;
    clock.centreX = clock.centreY = 128;  // the middle of the 256 x 256 background
    clock.model.size = 200;
    const struct {
        std::string name;
        std::vector<std::uint8_t> scene;
        Region where;
    } cases[] = {
        {"butterflies", Scene({[&](tools::ArchiveWriter& w) { o3::WriteButterfly(w, butterflies); }}),
         Whole},
        {"clock", Scene({[&](tools::ArchiveWriter& w) { o3::WriteClock(w, clock); }}), Middle},
    };
    TimeSourceReset reset;
    SetLocalTimeSource(&RunningTime);
    PlayEachRow(Player::Headless, "", Scene({}), cases,
                {.times = {0.6, 1.2}, .width = 640, .height = 400},
                [](const auto& c, const Picture& plain, const Picture& first, const Picture& second) {
                    ASSERT_FALSE(plain.Empty() || first.Empty() || second.Empty());
                    const int area = int(double(plain.width) * (c.where.x1 - c.where.x0) *
                                         plain.height * (c.where.y1 - c.where.y0));
                    EXPECT_GT(Moved(first, plain, c.where, 24), area / 50) << "it appears";
                    EXPECT_GT(Moved(second, plain, c.where, 24), area / 50) << "it stays";
                    EXPECT_GT(Moved(first, second, c.where, 24), 100) << "it moves";
                });
}

}  // namespace
