// The program on an X server (run under xvfb-run) playing scenes with the static-object texts
// and the text sprites, written by the scene writers: each screenshot of its test window is
// compared with the same scene without the text (it appears), and two screenshots a second
// apart with each other (the scrolling texts move, the others stay put).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/resources_support.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/static_texts.h"
#include "tools/scene_objects/text_sprites.h"

namespace {

using namespace test_support;
namespace so = tools::scene_objects;
namespace ts = tools::text_sprites;

// The GUID the text sprites' picture is kept under.
const std::u16string TextKey = u"{3C5A7E90-1B2D-4F6A-8C0E-2A4B6C8D0E1F}";

// A 128 x 32 picture of eight white letter-like bars on clear (white, transparent) ground.
std::vector<std::uint8_t> TextPicture() {
    std::vector<std::uint8_t> rgba(128 * 32 * 4, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            const bool bar = y >= 6 && y < 26 && x % 16 >= 3 && x % 16 < 13;
            if (!bar) rgba[(std::size_t(y) * 128 + x) * 4 + 3] = 0;
        }
    return resources_test::EncodePng(128, 32, rgba);
}

// One slide over the 256 x 256 picture with the object; the text sprites' picture kept in the
// document under their key.
tools::SceneDescription Scene(tools::ObjectWriter object) {
    tools::SceneDescription scene = tools::OneSlide({object});
    scene.resources.guidImages.push_back({TextKey, u"", true, TextPicture(), u"text.png"});
    return scene;
}

// A text sprite in the middle of the scene, 128 x 32 like its picture.
ts::StaticTextFields SpriteText() {
    ts::StaticTextFields f;
    f.key = TextKey;
    f.stat.centre[0] = 128, f.stat.centre[1] = 128;
    f.stat.width = 128, f.stat.height = 32;
    f.stat.fx.sprite.colour = 0x0000FFFF;  // yellow
    return f;
}

tools::SceneDescription SpriteScene(int kind) {
    const ts::StaticTextFields f = SpriteText();
    if (kind == 0) return Scene([f](tools::ArchiveWriter& w) { ts::WriteStaticTextSection(w, f); });
    if (kind == 1)
        return Scene([f](tools::ArchiveWriter& w) { ts::WriteTextLinkSection(w, 3, f); });
    ts::ScrollingTextFields s;
    s.text = f;
    s.duration = 8;  // a pass in 8 s: the text shows for its first 5 s
    s.direction = 1;
    s.textureWidth = 128, s.textureHeight = 32;
    return Scene([s](tools::ArchiveWriter& w) { ts::WriteScrollingTextSection(w, s); });
}

// The static-object texts with the light beam of common_res.dll as their text.
tools::SceneDescription StaticObjectScene(bool scrolling) {
    so::StaticTextFields f;
    f.object.quad = so::RectQuad(64, 96, 128, 64);
    if (!scrolling)
        return tools::OneSlide({so::StaticText(
            f, so::StaticTextBlock({u"common_res.dll", 272}, {u"common_res.dll", 271}))});
    f.timeLine.random = true;  // shown 4 s at a time, no fades: a period of 4 s
    f.timeLine.shownLow = f.timeLine.shownHigh = 400;
    f.timeLine.fadeIn = f.timeLine.fadeOut = 0;
    f.object.spinSpeedRaw = 3;  // 1.2 s of scroll clock a second
    return tools::OneSlide(
        {so::ScrollingText(2, f, so::StaticTextBlock({u"common_res.dll", 272}))});
}

TEST(TextSpritesOnX, EachTextAppearsAndTheScrollingOnesMove) {
    PlayOptions options;
    options.times = {0.5, 1.5};
    const std::vector<Picture> plain =
        PlayOnX("text-sprites-plain", tools::WriteScene(tools::OneSlide({})), options);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_FALSE(plain[0].Empty()) << "run under xvfb-run with xwd and convert";
    struct Case {
        const char* name;
        tools::SceneDescription scene;
        bool moves;
    };
    const Case cases[] = {
        {"static-object-text", StaticObjectScene(false), false},
        {"scrolling-static-object-text", StaticObjectScene(true), true},
        {"text-sprite", SpriteScene(0), false},
        {"text-link-sprite", SpriteScene(1), false},
        {"scrolling-text-sprite", SpriteScene(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Picture> shots = PlayOnX(c.name, tools::WriteScene(c.scene), options);
        ASSERT_EQ(shots.size(), 2u);
        ASSERT_FALSE(shots[0].Empty() || shots[1].Empty());
        EXPECT_GT(Moved(shots[0], plain[0], Whole, 24), 800) << "it appears";
        EXPECT_GT(Moved(shots[1], plain[1], Whole, 24), 800) << "it stays";
        // The rows above and below the middle of the scene keep the picture.
        EXPECT_LT(Moved(shots[1], plain[1], Rows(0.0, 0.2), 24), 20) << "above it";
        EXPECT_LT(Moved(shots[1], plain[1], Rows(0.8, 1.0), 24), 20) << "below it";
        const int moved = Moved(shots[1], shots[0], Whole, 24);
        if (c.moves)
            EXPECT_GT(moved, 400) << "it moves";
        else
            EXPECT_LT(moved, 20) << "it stays put";
    }
}

}  // namespace
