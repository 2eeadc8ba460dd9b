// Flow sprites drawn through the real layer on an offscreen device: they appear where their
// records say, in their texture's colour blended or added over the picture, and move.
#include <gtest/gtest.h>

#include "sprites/SpriteArrayRenderObj.h"
#include "sprites/VX_FlowConstructor.h"
#include "tests/player/resources_support.h"
#include "tests/support/PixelFixture.h"

namespace {

using d3d9_test::ColorNear;
using test_support::ObjectList;
using test_support::PixelFixture;
using platform::com::Ref;

constexpr D3DCOLOR Red = 0xFFFF0000u;

class SpritePixels : public PixelFixture {
protected:
    // A flow of one 16-pixel sprite with a red image, moving right at `speed`.
    SpriteArrayRenderObj& AddFlow(ObjectList& objects, float speed, int blend, D3DCOLOR texel) {
        VX_FlowConstructor flow;
        flow.spriteCount.value = 1;
        flow.spriteSize.value = 16;
        flow.speed = speed;
        flow.blend.value = blend;
        flow.image.Assign(u"red.png", 3);
        Ref<IDirect3DTexture9> t =
            d3d9_test::MakeTexture(device.get(), 2, 2, {texel, texel, texel, texel});
        TextureInfo info;
        // The extra reference is the one info.texture takes over through Attach. Local t gives its
        // own back when the method returns, so without this line the stored texture would lose its
        // reference.
        t->AddRef();
        info.texture.Attach(t.get());
        info.SetSize(2, 2);
        // The key must hold the same path and number as flow.image above, or the sprite would be
        // drawn with the document's fallback picture instead of this texture.
        document.imageFramesByLink[ResourceKey{u"red.png", 3}].SetSingle(info);
        auto* obj = static_cast<SpriteArrayRenderObj*>(flow.CreateRenderObject());
        objects.push_back(VX_SafePtr<KVI_RenderObj>(obj));
        // The position is the sprite's centre, so 16 pixels around (16, 16) cover 8 to 24 on both
        // axes. The tests choose their sample points from that.
        obj->Array().sprites[0].position = {16, 16, 0};
        return *obj;
    }
};

TEST_F(SpritePixels, TheSpriteIsDrawnWhereItIsAndMoves) {
    StartLayer();
    // Scene units must equal back buffer pixels, since the test uses one set of numbers for sprite
    // positions and for the pixels it reads.
    ASSERT_EQ(document.docView.sceneWidth, int(W));
    ObjectList objects;
    SpriteArrayRenderObj& sprite = AddFlow(objects, 100.0f, 0, Red);
    // Update takes the time on the clock, not a step. This call sets the starting point at zero,
    // and the later ones end at 0.25, which is the whole time travelled.
    sprite.Update(0.0f);
    DrawFrame(objects);
    std::vector<D3DCOLOR> frame = BackBuffer();
    EXPECT_TRUE(ColorNear(At(frame, 16, 16), Red, 8));
    EXPECT_TRUE(ColorNear(At(frame, 10, 10), Red, 8));
    EXPECT_TRUE(ColorNear(At(frame, 40, 16), test_support::GradientPixel(40, 16), 8));
    // 0.25 s at 100 pixels per second (in four frames): 25 pixels to the right.
    for (float t : {0.0625f, 0.125f, 0.1875f, 0.25f}) sprite.Update(t);
    DrawFrame(objects);
    frame = BackBuffer();
    // The centre has gone from 16 to 41, so the sprite now covers 33 to 49 and the picture shows
    // again at its old place.
    EXPECT_TRUE(ColorNear(At(frame, 41, 16), Red, 8));
    EXPECT_TRUE(ColorNear(At(frame, 16, 16), test_support::GradientPixel(16, 16), 8));
}

// A sprite whose image the document cannot find is drawn with the document's fallback
// picture, whatever the image source: not as an untextured quad.
TEST_F(SpritePixels, ASpriteWithoutItsImageShowsTheFallbackPicture) {
    // The fallback picture is plain green, a colour the test can tell from the gradient. It is
    // made before the layer starts and outlives all three rounds.
    const resources_test::ProgramResources program{
        {resources_test::Dds(2, resources_test::SolidPng(8, 8, 0, 255, 0, 255))}};
    for (std::int32_t source : {0, 1, 2}) {
        SCOPED_TRACE(source);
        StartLayer();
        VX_FlowConstructor flow;
        flow.spriteCount.value = 1;
        flow.spriteSize.value = 16;
        flow.speed = 0.0f;
        flow.imageSource = source;
        flow.image.Assign(u"Q:\\missing.png", 4);
        ObjectList objects;
        auto* obj = static_cast<SpriteArrayRenderObj*>(flow.CreateRenderObject());
        objects.push_back(VX_SafePtr<KVI_RenderObj>(obj));
        obj->Array().sprites[0].position = {16, 16, 0};
        obj->Update(0.0f);
        DrawFrame(objects);
        const std::vector<D3DCOLOR> frame = BackBuffer();
        EXPECT_TRUE(ColorNear(At(frame, 16, 16), 0xFF00FF00u, 8)) << std::hex << At(frame, 16, 16);
        EXPECT_TRUE(ColorNear(At(frame, 40, 16), test_support::GradientPixel(40, 16), 8));
    }
}

TEST_F(SpritePixels, BlendModesAndTransparency) {
    // The added case uses a dark red, 0x40, to leave room for the sum. A full red would stop at
    // 255 whatever lay below it.
    const struct {
        int blend;
        unsigned int transparency;
        D3DCOLOR texel;
    } cases[] = {{0, 0, 0xFFFF0000u}, {0, 50, 0xFFFF0000u}, {1, 0, 0xFF400000u}};
    for (const auto& c : cases) {
        StartLayer();
        ObjectList objects;
        SpriteArrayRenderObj& sprite = AddFlow(objects, 0.0f, c.blend, c.texel);
        sprite.Control().colour.transparency.SetValue(c.transparency);
        // The transparency is set after the render object was made, so the sprite record has to be
        // initialised again to take it up. The position comes last, so that nothing InitSprite
        // writes can move the sprite off the sampled pixel.
        sprite.Control().InitSprite(sprite.Array().sprites[0]);
        sprite.Array().sprites[0].position = {16, 16, 0};
        sprite.Update(0.0f);
        DrawFrame(objects);
        const D3DCOLOR below = test_support::GradientPixel(16, 16);
        const D3DCOLOR got = At(BackBuffer(), 16, 16);
        const int r = d3d9_test::Channel(got, 16), g = d3d9_test::Channel(got, 8);
        const int belowR = d3d9_test::Channel(below, 16), belowG = d3d9_test::Channel(below, 8);
        if (c.blend == 1) {
            EXPECT_NEAR(r, belowR + 0x40, 8);  // added
            EXPECT_NEAR(g, belowG, 8);
        } else if (c.transparency == 50) {
            // Half transparency gives an alpha of 127 out of 255, leaving 128 parts for the
            // picture. With a red of 100 below, (32385 + 12800) / 255 gives 177. The sprite has no
            // green, so that channel just drops to about half.
            EXPECT_NEAR(r, (255 * 127 + belowR * 128) / 255, 8);  // half over the picture
            EXPECT_NEAR(g, belowG * 128 / 255, 8);
        } else {
            EXPECT_NEAR(r, 255, 8);
            EXPECT_NEAR(g, 0, 8);
        }
    }
}

}  // namespace
