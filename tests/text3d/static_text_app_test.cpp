// Scenes with each static-object text played by the saver application in its test window,
// headless on the simulated clock: each appears against the plain scene; the still texts stay
// put and the scrolling text moves through its quad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/static_texts.h"

namespace {

using namespace test_support;
namespace so = tools::scene_objects;

std::vector<std::uint8_t> Scene(std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(tools::OneSlide(std::move(objects)));
}

TEST(StaticTextScenes, EachTextAppearsAndTheScrollingOneMoves) {
    // The light beam of common_res.dll as the text, the soft dot as the background.
    const so::ParticleBlockFields block =
        so::StaticTextBlock({u"common_res.dll", 272}, {u"common_res.dll", 271});
    const so::ParticleBlockFields textOnly = so::StaticTextBlock({u"common_res.dll", 272});
    so::StaticTextFields still;
    still.object.quad = so::RectQuad(64, 64, 128, 128);
    so::StaticTextFields shadowed = still;
    shadowed.shadowOn = 1;
    shadowed.shadowAmount = 8;
    shadowed.shadowDegrees = 45;
    so::StaticTextFields scrolling = still;
    scrolling.timeLine.random = true;  // shown 4 s at a time, no fades: a period of 4 s
    scrolling.timeLine.shownLow = scrolling.timeLine.shownHigh = 400;
    scrolling.timeLine.fadeIn = scrolling.timeLine.fadeOut = 0;
    scrolling.object.spinSpeedRaw = 5;  // two seconds of scroll clock a second
    const struct {
        std::string name;
        std::vector<std::uint8_t> scene;
        bool moves;
    } cases[] = {
        {"static text", Scene({so::StaticText(still, block)}), false},
        {"static text with shadow", Scene({so::StaticText(shadowed, block)}), false},
        {"text link", Scene({so::TextLink(7, still, block)}), false},
        {"scrolling text", Scene({so::ScrollingText(2, scrolling, textOnly)}), true},
    };
    PlayEachRow(Player::Headless, "", Scene({}), cases,
                {.times = {0.6, 1.2}, .width = 640, .height = 400},
                [](const auto& c, const Picture& plain, const Picture& first, const Picture& second) {
                    ASSERT_FALSE(plain.Empty() || first.Empty() || second.Empty());
                    EXPECT_GT(Moved(first, plain, Whole, 24), 200) << "the text appears";
                    const int moved = Moved(first, second, Whole, 24);
                    if (c.moves)
                        EXPECT_GT(moved, 200) << "and scrolls";
                    else
                        EXPECT_LT(moved, 50) << "and stays put";
                });
}

}  // namespace
