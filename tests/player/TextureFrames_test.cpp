/*
 * Tests animated pictures as lists of textures and delays: the frame clock, the making of textures
 * from image data, and the multiplying of colours by alpha. The clock tests need no device and
 * feed one object a series of times, each step starting from the state the last one left.
 * TextureFrames and the document's DocImageFrames must step forward alike. The device tests build
 * textures from small pictures and read pixels, sizes and tags back.
 */
#include "player/TextureFrames.h"

#include <gtest/gtest.h>

#include "tests/player/resources_support.h"

using namespace resources_test;

namespace {

// A call time, then the frame and clock expected after that call.
struct Step {
    float t;
    unsigned int frame;
    float clock;
};

// Steps run in order on a single object, so moving or dropping one changes what the later ones
// should give.
struct ClockCase {
    const char* what;
    std::vector<float> delays;
    bool backward;
    std::vector<Step> steps;
};

TEST(TextureFrames, FramesStepByTheirDelays) {
    // In the first case 0.85 - 0.6 only equals frame 1's delay of 0.25, so the frame holds until
    // 0.86. At 5.0 more than four seconds have passed, yet the frame moves once, from 2 round to
    // 0, and the clock takes the call's time rather than the sum of the delays. Backward, too, the
    // wait is that of the frame being left: 2 gives way at 1.7, being 1.1 after 0.6.
    const ClockCase cases[] = {
        {"forward, strictly after the delay, one frame per call, wrapping",
         {0.5f, 0.25f, 1.0f},
         false,
         {{0.5f, 0, 0.0f},
          {0.6f, 1, 0.6f},
          {0.85f, 1, 0.6f},
          {0.86f, 2, 0.86f},
          {5.0f, 0, 5.0f},
          {5.6f, 1, 5.6f}}},
        {"backward: frame 0 gives way to the last",
         {0.5f, 0.25f, 1.0f},
         true,
         {{0.6f, 2, 0.6f}, {1.7f, 1, 1.7f}, {2.0f, 0, 2.0f}}},
        {"a clock that goes back restarts the frame there without stepping",
         {0.5f, 0.5f},
         false,
         {{0.6f, 1, 0.6f}, {0.2f, 1, 0.2f}, {0.6f, 1, 0.2f}, {0.71f, 0, 0.71f}}},
        {"one delay: the frame stays at 0", {0.1f}, false, {{1.0f, 0, 1.0f}, {2.0f, 0, 2.0f}}},
        {"no delays: only the clock follows a time that went back",
         {},
         false,
         {{3.0f, 0, 0.0f}, {-1.0f, 0, -1.0f}}},
    };
    for (const ClockCase& c : cases) {
        TextureFrames frames;
        frames.delays = c.delays;
        // Three empty slots in every case: wrapping follows the number of delays, so a single
        // delay keeps frame 0 despite them.
        frames.textures.resize(3);
        for (const Step& s : c.steps) {
            if (c.backward)
                frames.AdvanceBackward(s.t);
            else
                frames.AdvanceForward(s.t);
            EXPECT_EQ(frames.frameIndex, s.frame) << c.what << " at " << s.t;
            EXPECT_FLOAT_EQ(frames.frameClock, s.clock) << c.what << " at " << s.t;
        }
        // The document's frame list steps the same way forward.
        if (!c.backward) {
            DocImageFrames doc;
            // Written straight to the field, because SetDelays holds the list to the number of
            // textures and there are none here.
            doc.delays = c.delays;
            for (const Step& s : c.steps) {
                doc.Advance(s.t);
                EXPECT_EQ(doc.frameIndex, s.frame) << c.what << " (document) at " << s.t;
            }
        }
    }
}

TEST(TextureFrames, DelaysNeverOutnumberTextures) {
    DocImageFrames doc;
    doc.textures.resize(2);
    // Four delays for two textures are cut to two. The frame index runs over the delays, so a
    // longer list would lead it past the textures.
    doc.SetDelays({0.1f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(doc.delays.size(), 2u);
    // Steps of 0.15 exceed the 0.1 delay, so each call after the first changes the frame and the
    // index wraps many times.
    for (float t = 0.0f; t < 2.0f; t += 0.15f) {
        doc.Advance(t);
        EXPECT_LT(doc.frameIndex, doc.textures.size());
    }
    TextureFrames frames = TextureFrames::FromAnimatedTexture(doc);
    frames.delays.push_back(0.1f);  // delays replaced behind the clock's back
    // An index beyond both lists has to be brought back into range by the next step, not used as
    // it stands.
    frames.frameIndex = 7;
    frames.AdvanceForward(100.0f);
    EXPECT_LT(frames.frameIndex, frames.delays.size());
    EXPECT_EQ(frames.CurrentTexture(), nullptr);
}

class TextureFramesDevice : public DeviceTest {};

TEST_F(TextureFramesDevice, ImagesFitTheirTexturesByTheFilter) {
    ImageData wide, square, broken;
    std::vector<std::uint8_t> png = SolidPng(100, 50, 200, 100, 50);
    wide.Assign(png.data(), png.size());
    wide.delay = 0.3f;
    png = SolidPng(16, 16, 1, 2, 3);
    square.Assign(png.data(), png.size());
    broken.Assign("not an image", 12);

    TextureFrames unscaled;
    // One good image is enough for success. Without a filter the picture keeps its size and the
    // texture is rounded up to powers of two: 100 x 50 sits in 128 x 64, so the used part ends at
    // 100 / 128 = 50 / 64 = 0.78125 both ways.
    EXPECT_TRUE(CreateTexturesFromImageData(unscaled, {broken, wide}, false, D3DX_FILTER_NONE));
    ASSERT_EQ(unscaled.textures.size(), 2u);
    EXPECT_FALSE(unscaled.textures[0]) << "a failed image keeps its slot";
    ASSERT_TRUE(unscaled.textures[1]);
    EXPECT_EQ(unscaled.imageWidth, 100u);
    EXPECT_EQ(unscaled.imageHeight, 50u);
    EXPECT_EQ(unscaled.textureWidth, 128u);
    EXPECT_EQ(unscaled.textureHeight, 64u);
    EXPECT_FLOAT_EQ(unscaled.uExtent, 0.78125f);
    EXPECT_FLOAT_EQ(unscaled.vExtent, 0.78125f);
    EXPECT_FLOAT_EQ(unscaled.aspect, 0.5f);
    EXPECT_FLOAT_EQ(unscaled.delays[1], 0.3f);

    TextureFrames stretched;
    EXPECT_TRUE(
        CreateTexturesFromImageData(stretched, {wide, square}, false, D3DX_FILTER_TRIANGLE));
    // With a scaling filter the picture fills its whole texture, so the extent is 1.
    EXPECT_FLOAT_EQ(stretched.uExtent, 1.0f);
    EXPECT_EQ(stretched.imageWidth, 16u) << "the last image's size remains";

    TextureFrames dxt;
    EXPECT_TRUE(CreateTexturesFromImageData(dxt, {square}, true, D3DX_FILTER_NONE));
    EXPECT_EQ(Desc(dxt.textures[0].Get()).Format, D3DFMT_DXT1);

    TextureFrames none;
    EXPECT_FALSE(CreateTexturesFromImageData(none, {broken, broken}, false, D3DX_FILTER_TRIANGLE))
        << "a list whose every image failed is not a success";
    // An empty list counts as failure too, and the extent stays 1.
    EXPECT_FALSE(CreateTexturesFromImageData(none, {}, false, D3DX_FILTER_TRIANGLE));
    EXPECT_FLOAT_EQ(none.uExtent, 1.0f);
}

TEST_F(TextureFramesDevice, PremultipliesOnceAndTagsTheTexture) {
    // Alpha 255, 128 and 0 over the colour (200, 100, 50).
    auto argb = d3d9_test::MakeTexture(dev.get(), 3, 1, {0xFFC86432, 0x80C86432, 0x00C86432});
    TextureFrames frames;
    frames.textures.emplace_back(argb.get());
    // The holder took over the test's reference without adding one; this call replaces it, so that
    // both owners can release.
    argb.get()->AddRef();
    frames.textures.push_back(frames.textures[0]);  // shared by two frames: still once
    EXPECT_TRUE(frames.PremultiplyAlpha());
    std::vector<D3DCOLOR> pixels = ReadLevel0(argb.get());
    // c * a / 256, truncated: full alpha turns 200 into 199.
    EXPECT_EQ(pixels[0], 0xFFC76331u);
    // At alpha 128 each channel is exactly halved: 200, 100, 50 become 100, 50, 25 (0x64, 0x32,
    // 0x19).
    EXPECT_EQ(pixels[1], 0x80643219u);
    EXPECT_EQ(pixels[2], 0x00000000u);
    EXPECT_TRUE(IsTaggedPremultiplied(argb.get()));
    // Still reports success when there is nothing left to do. A second multiplication would have
    // taken the first pixel's red from 199 to 198.
    EXPECT_TRUE(frames.PremultiplyAlpha());
    EXPECT_EQ(ReadLevel0(argb.get())[0], 0xFFC76331u) << "a tagged texture is not done again";

    // The format has no alpha channel, so the 0x80 in the top byte must not be taken for one.
    auto opaque = d3d9_test::MakeTexture(dev.get(), 1, 1, {0x80C86432}, D3DFMT_X8R8G8B8);
    EXPECT_FALSE(PremultiplyTexture(opaque.get()));
    TextureFrames other;
    other.textures.emplace_back(opaque.get());
    opaque.get()->AddRef();
    other.PremultiplyAlpha();
    EXPECT_FALSE(IsTaggedPremultiplied(opaque.get())) << "X8R8G8B8 is neither changed nor tagged";

    ImageData image;
    // DXT1 stores blocks of 4 x 4 pixels, so this picture is a single block. Only the tag is
    // checked, not the colours.
    std::vector<std::uint8_t> png = SolidPng(4, 4, 9, 9, 9, 9);
    image.Assign(png.data(), png.size());
    TextureFrames dxt;
    CreateTexturesFromImageData(dxt, {image}, true, D3DX_FILTER_NONE);
    dxt.PremultiplyAlpha();
    EXPECT_TRUE(IsTaggedPremultiplied(dxt.textures[0].Get())) << "DXT1 is tagged as done";
}

}  // namespace
