// The program on an X server (run under xvfb-run) playing scenes with the static-object texts
// and the text sprites, written by the scene writers: each screenshot of its test window is
// compared with the same scene without the text (it appears), and two screenshots a second
// apart with each other (the scrolling texts move, the others stay put). The still texts share
// one scene and the scrolling ones another, each in rows of its own.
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

// A text sprite 128 x 32 like its picture, centred across the scene at height y.
ts::StaticTextFields SpriteText(float y) {
    ts::StaticTextFields f;
    f.key = TextKey;
    f.stat.centre[0] = 128, f.stat.centre[1] = y;
    f.stat.width = 128, f.stat.height = 32;
    f.stat.fx.sprite.colour = 0x0000FFFF;  // yellow
    return f;
}

// The static-object texts' record with the light beam of common_res.dll as its text, in the
// rows [y, y + h) of the scene.
so::StaticTextFields ObjectText(float y, float h) {
    so::StaticTextFields f;
    f.object.quad = so::RectQuad(64, y, 128, h);
    return f;
}

// One slide over the 256 x 256 picture with the objects; the text sprites' picture kept in the
// document under their key.
tools::SceneDescription Scene(std::vector<tools::ObjectWriter> objects) {
    tools::SceneDescription scene = tools::OneSlide(std::move(objects));
    scene.resources.guidImages.push_back({TextKey, u"", true, TextPicture(), u"text.png"});
    return scene;
}

// The still texts, one above the other: a static-object text over its background (scene rows
// 56..88), a text sprite (104..136) and a text link sprite (160..192).
tools::SceneDescription StillScene() {
    const ts::StaticTextFields sprite = SpriteText(120), link = SpriteText(176);
    return Scene({so::StaticText(ObjectText(56, 32), so::StaticTextBlock({u"common_res.dll", 272},
                                                                         {u"common_res.dll", 271})),
                  [sprite](tools::ArchiveWriter& w) { ts::WriteStaticTextSection(w, sprite); },
                  [link](tools::ArchiveWriter& w) { ts::WriteTextLinkSection(w, 3, link); }});
}

// The scrolling texts: a static-object text (scene rows 56..104) and a text sprite (144..176).
tools::SceneDescription ScrollingScene() {
    so::StaticTextFields object = ObjectText(56, 48);
    object.timeLine.random = true;  // shown 4 s at a time, no fades: a period of 4 s
    object.timeLine.shownLow = object.timeLine.shownHigh = 400;
    object.timeLine.fadeIn = object.timeLine.fadeOut = 0;
    object.object.spinSpeedRaw = 3;  // 1.2 s of scroll clock a second
    ts::ScrollingTextFields sprite;
    sprite.text = SpriteText(160);
    sprite.duration = 8;  // a pass in 8 s: the text shows for its first 5 s
    sprite.direction = 1;
    sprite.textureWidth = 128, sprite.textureHeight = 32;
    return Scene({so::ScrollingText(2, object, so::StaticTextBlock({u"common_res.dll", 272})),
                  [sprite](tools::ArchiveWriter& w) { ts::WriteScrollingTextSection(w, sprite); }});
}

// Window rows of scene rows [a, b): the window shows the picture's width at 600 / 256 pixels a
// scene unit, and of its height the middle 400 pixels.
Region SceneRows(double a, double b) {
    const double scale = 600.0 / 256.0, top = 128.0 - 200.0 / scale;
    return Rows((a - top) * scale / 400.0, (b - top) * scale / 400.0);
}

TEST(TextSpritesOnX, EachTextAppearsAndTheScrollingOnesMove) {
    PlayOptions options;
    options.times = {0.5, 1.5};
    const std::vector<Picture> plain =
        PlayOnX("text-sprites-plain", tools::WriteScene(tools::OneSlide({})), options);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_FALSE(plain[0].Empty()) << "run under xvfb-run with xwd and convert";
    const std::vector<Picture> still =
        PlayOnX("texts-still", tools::WriteScene(StillScene()), options);
    // The scrolling texts in the late shot, moved since the first, whenever the loaded
    // machine takes that shot: the sprite's pass shows its text for 5 s of every 8.
    PlayOptions scrollingOptions = options;
    scrollingOptions.until = [&plain](const std::vector<Picture>& f) {
        for (const Region& r : {SceneRows(56, 104), SceneRows(144, 176)})
            if (Moved(f[1], plain[1], r, 24) <= 800 || Moved(f[1], f[0], r, 24) <= 400)
                return false;
        return true;
    };
    const std::vector<Picture> scrolling =
        PlayOnX("texts-scrolling", tools::WriteScene(ScrollingScene()), scrollingOptions);
    ASSERT_EQ(still.size(), 2u);
    ASSERT_EQ(scrolling.size(), 2u);
    struct Case {
        const char* name;
        const std::vector<Picture>& shots;
        Region where;  // the object's rows in the window
        bool moves;
    };
    const Case cases[] = {
        {"static-object text", still, SceneRows(56, 88), false},
        {"text sprite", still, SceneRows(104, 136), false},
        {"text link sprite", still, SceneRows(160, 192), false},
        {"scrolling static-object text", scrolling, SceneRows(56, 104), true},
        {"scrolling text sprite", scrolling, SceneRows(144, 176), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Picture>& shots = c.shots;
        ASSERT_FALSE(shots[0].Empty() || shots[1].Empty());
        EXPECT_GT(Moved(shots[0], plain[0], c.where, 24), 800) << "it appears";
        EXPECT_GT(Moved(shots[1], plain[1], c.where, 24), 800) << "it stays";
        const int moved = Moved(shots[1], shots[0], c.where, 24);
        if (c.moves)
            EXPECT_GT(moved, 400) << "it moves";
        else
            EXPECT_LT(moved, 20) << "it stays put";
    }
    // Between and below the texts the scene keeps its picture.
    for (const Region& r : {SceneRows(140, 156), SceneRows(196, 212)})
        EXPECT_LT(Moved(still[1], plain[1], r, 24), 20);
    for (const Region& r : {SceneRows(108, 140), SceneRows(180, 212)})
        EXPECT_LT(Moved(scrolling[1], plain[1], r, 24), 20);
}

}  // namespace
