// A show of slides over pictures of their own, played headless through the saver application:
// each slide shows its own picture when its turn comes, the slides built after the first frame
// leave the playing slide's picture where it was, and the show comes back to the first slide's
// picture as it was. Slides on layers of their own textures and buffers (a lake, water rings,
// a glass ball), which rest while another slide plays, look as they did when their turn comes
// again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/SceneRunner.h"
#include "tests/support/SolidPng.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace {

using test_support::Picture;

struct SlidePicture {
    int width, height;
    std::uint32_t rgb;  // at the right edge; the left edge is black
    tools::ObjectWriter layer = nullptr;  // the plain layer when null
};

// Slides shown 0.6 s between fades of 0.2 s, each over a picture of its own that grows from
// black at its left edge to its colour at the right, so that a picture laid out otherwise
// shows otherwise.
std::vector<std::uint8_t> ShowOf(const std::vector<SlidePicture>& pictures) {
    tools::SceneDescription scene;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const SlidePicture& p = pictures[i];
        const std::u16string name = u"slide-" + std::u16string(1, char16_t(u'0' + i)) + u".png";
        const tools::SceneLink link{u"C:\\Show\\" + name, 0x01D9A3C41E2B7000 + std::int64_t(i)};
        std::vector<std::uint32_t> argb;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                std::uint32_t c = 0xFF000000u;
                for (int shift : {16, 8, 0})
                    c |= (((p.rgb >> shift) & 0xFFu) * std::uint32_t(x) / std::uint32_t(p.width - 1))
                         << shift;
                argb.push_back(c);
            }
        tools::SceneSlide slide;
        slide.mode = 0;
        slide.fadeIn = slide.fadeOut = 0.2f;
        slide.display = 0.6f;
        slide.layer.background = link;
        slide.layer.derived = p.layer;
        scene.slides.push_back(std::move(slide));
        scene.resources.images.push_back(
            {link, {{0, u"", test_support::PixelsPng(p.width, p.height, argb), name}}});
    }
    return tools::WriteScene(scene);
}

TEST(SlidePictures, EachSlideShowsItsOwnPictureAndTheBuildsLeaveThePlayingOneAlone) {
    // Pictures of other sizes and shapes than the first, which a layout of theirs would move.
    const std::vector<SlidePicture> pictures = {
        {256, 192, 0xFF4020}, {128, 128, 0x20FF40}, {512, 256, 0x4020FF}};
    test_support::PlayOptions options;
    options.width = 640;
    options.height = 480;
    // The first frame (before the other slides are built), the first slide later, the second,
    // the third, and the first again.
    options.times = {0.0, 0.5, 1.3, 2.3, 3.3};
    const std::vector<Picture> frames = test_support::PlayHeadless(ShowOf(pictures), options);
    ASSERT_EQ(frames.size(), options.times.size());
    for (const Picture& f : frames) ASSERT_FALSE(f.Empty());

    EXPECT_EQ(test_support::Moved(frames[1], frames[0], test_support::Whole, 2), 0)
        << "the slides built while the first plays leave its picture as it was";
    EXPECT_EQ(test_support::Moved(frames[4], frames[0], test_support::Whole, 2), 0)
        << "the first slide's picture again, made anew";
    // At the right of the middle row, each slide's own colour.
    const auto dominant = [](const Picture& f) {
        const int x = f.width * 7 / 8, y = f.height / 2;
        const int r = f.R(x, y), g = f.G(x, y), b = f.B(x, y);
        return r > g + 60 && r > b + 60 ? 'r' : g > r + 60 && g > b + 60 ? 'g'
                                            : b > r + 60 && b > g + 60   ? 'b'
                                                                         : '?';
    };
    EXPECT_EQ(dominant(frames[0]), 'r');
    EXPECT_EQ(dominant(frames[2]), 'g');
    EXPECT_EQ(dominant(frames[3]), 'b');
}

// The first slide is made whole at load; the others are made resting while it plays and made
// whole at their turn. Every slide draws its layer at its second turn too; the lake and the
// water rings look then as at their first (their water moves: close, not equal). The slides
// built while the lake plays leave it in its own placement: its picture fills the screen to
// the right edge, where a placement of the glass ball's would leave a black bar.
TEST(SlidePictures, SlidesOnLayersOfTheirOwnResourcesLookAsBeforeWhenTheyPlayAgain) {
    namespace so = tools::scene_objects;
    const std::vector<SlidePicture> pictures = {{256, 192, 0xFF4020, so::FakeLake2D(6)},
                                                {128, 128, 0x20FF40, so::WaterRingLight()},
                                                {512, 256, 0x4020FF, so::GlassBallLight()}};
    test_support::PlayOptions options;
    options.width = 640;
    options.height = 480;
    // Each slide in the middle of its turn, twice.
    options.times = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5};
    const std::vector<Picture> frames = test_support::PlayHeadless(ShowOf(pictures), options);
    ASSERT_EQ(frames.size(), options.times.size());
    for (const Picture& f : frames) ASSERT_FALSE(f.Empty());
    const char* const names[] = {"the lake", "the water rings", "the glass ball"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const Picture& first = frames[i];
        const Picture& second = frames[i + 3];
        int lit = 0;
        for (int y = 0; y < second.height; y += 8)
            for (int x = 0; x < second.width; x += 8) lit += !second.Black(x, y);
        EXPECT_GT(lit, 3000) << "the second turn draws the layer, not the clear colour";
        if (i == 2) continue;  // the ball has turned on since its first turn
        const test_support::Change again = test_support::Compare(second, first, test_support::Whole);
        EXPECT_LT(again.mean, 6.0);
        EXPECT_LT(std::abs(again.brightness), 3.0);
    }
    EXPECT_FALSE(frames[0].Black(frames[0].width - 3, frames[0].height / 4));
}

}  // namespace
