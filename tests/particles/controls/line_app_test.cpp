// Scenes with each line control played by the saver application in its test window, headless
// on the simulated clock: each frame against the plain scene, and two frames a second apart
// against each other; and the lines along a wave stored as a few hundred points against their
// twins along the same wave stored as 200,000.
#include <gtest/gtest.h>

#include "platform/win32/crt_random.h"
#include "tests/particles/controls/line_scenes.h"

namespace {

using test_support::Picture;

// The pixels redder than in the plain scene: where a red ribbon is drawn.
std::vector<bool> RedMask(const Picture& with, const Picture& plain) {
    std::vector<bool> mask(std::size_t(with.width) * std::size_t(with.height));
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x)
            mask[std::size_t(y) * std::size_t(with.width) + std::size_t(x)] =
                with.R(x, y) - with.B(x, y) > plain.R(x, y) - plain.B(x, y) + 40;
    return mask;
}

}  // namespace

TEST(LineScenes, EachLineAppearsAndWhereItAnimatesMoves) {
    control_scenes::PlayEach(test_support::Player::Headless, line_scenes::LineCases());
}

// A line whose path has far more points than its ribbon holds nodes is drawn along its whole
// length, coarser: it covers the pixels its twin of 300 points covers, and hardly any more.
// Both play from the same random state, so that the shots fly alike.
TEST(LineScenes, ALineOfAPathOf200000PointsDrawsWhatItsTwinOf300Draws) {
    const test_support::PlayOptions options{.times = {1.5, 2.5}, .width = 640, .height = 400};
    const Picture plain = test_support::PlayHeadless(control_scenes::Scene({}), options)[0];
    ASSERT_FALSE(plain.Empty());
    const auto few = line_scenes::WaveLineCases(300);
    const auto many = line_scenes::WaveLineCases(200000);
    ASSERT_EQ(few.size(), many.size());
    for (std::size_t i = 0; i < few.size(); ++i) {
        SCOPED_TRACE(few[i].name);
        platform::SeedRand(1);
        const std::vector<Picture> twin = test_support::PlayHeadless(few[i].scene, options);
        platform::SeedRand(1);
        const std::vector<Picture> drawn = test_support::PlayHeadless(many[i].scene, options);
        ASSERT_EQ(twin.size(), 2u);
        ASSERT_EQ(drawn.size(), 2u);
        for (std::size_t f = 0; f < 2; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const std::vector<bool> a = RedMask(twin[f], plain), b = RedMask(drawn[f], plain);
            std::size_t inA = 0, inB = 0, inBoth = 0;
            for (std::size_t k = 0; k < a.size(); ++k) {
                inA += a[k];
                inB += b[k];
                inBoth += a[k] && b[k];
            }
            std::printf("%s, frame %zu: twin %zu pixels, long path %zu, both %zu\n",
                        few[i].name.c_str(), f, inA, inB, inBoth);
            ASSERT_GT(inA, 1000u) << "the twin draws its ribbon";
            EXPECT_GT(double(inBoth), 0.95 * double(inA));
            EXPECT_LT(double(inB), 1.05 * double(inA));
        }
    }
}
