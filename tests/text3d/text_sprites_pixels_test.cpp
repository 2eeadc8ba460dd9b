// The text sprites drawn through the real layer offscreen with the text effect of
// common_res.dll: the static text shows its picture upright in the sprite colour within its
// sprite only, and not at all without its picture; the scrolling text runs through its sprite
// by the pixels its duration gives, in each of the four directions, and leaves a gap between
// passes.
#include <gtest/gtest.h>

#include <algorithm>

#include "sprites/VX_FXObj.h"
#include "tests/support/PixelFixture.h"
#include "tests/text3d/text_support.h"
#include "text3d/VX_StaticTextConstructor.h"

namespace {

using d3d9_test::Channel;
using platform::com::Ref;
using test_support::ObjectList;
using test_support::PixelFixture;

// A text pixel: the white text over the gradient picture, whose blue is 0x80 everywhere.
bool IsText(D3DCOLOR c) { return Channel(c, 0) > 0xC0 && Channel(c, 8) > 0xC0; }

class TextSpritePixels : public PixelFixture {
protected:
    // A w x h text picture kept under the object's key: `pixel` says which texels are text.
    void KeepPicture(VX_StaticTextConstructor& t, UINT w, UINT h,
                     const std::function<bool(UINT, UINT)>& text) {
        std::vector<D3DCOLOR> argb(std::size_t(w) * h);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                argb[std::size_t(y) * w + x] = text(x, y) ? 0xFFFFFFFFu : 0;
        Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device.get(), w, h, argb);
        tex->AddRef();
        document.texturesByKey[t.textKey].Attach(tex.get());
    }
    template <class T>
    T& Place(T& t, ObjectList& objects) {
        t.effectLink.Assign(u"common_res.dll", VX_StaticTextConstructor::TextSpriteEffectId);
        t.colour.SetValue(COLORREF(0x00FFFFFF));
        t.viewSpeed.value = 50;  // view clock factor 1
        objects.push_back(VX_SafePtr<KVI_RenderObj>(t.CreateRenderObject()));
        auto& control = static_cast<T&>(static_cast<VX_FXObj&>(*objects.back()).Control());
        EXPECT_TRUE(control.effect) << "effect 294 did not load";
        return control;
    }
};

TEST_F(TextSpritePixels, TheStaticTextShowsItsPictureUprightInItsSprite) {
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    for (bool picture : {true, false}) {
        SCOPED_TRACE(picture);
        VX_StaticTextConstructor t;
        t.centre.value = {32, 24, 0};
        t.width.value = 32;
        t.height.value = 16;
        // The text is the picture's upper half.
        if (picture) KeepPicture(t, 32, 16, [](UINT, UINT y) { return y < 8; });
        ObjectList objects;
        Place(t, objects);
        const std::vector<D3DCOLOR> frame = Frame(objects, 0.1f);
        if (!picture) {
            EXPECT_EQ(frame, plain);  // no picture under its key: nothing drawn
            continue;
        }
        int text = 0, wrong = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x) {
                const bool inText = x >= 16 && x < 48 && y >= 16 && y < 24;
                const bool inSprite = x >= 16 && x < 48 && y >= 16 && y < 32;
                const D3DCOLOR c = At(frame, x, y);
                if (inText && x > 16 && x < 47 && y > 16 && y < 23) {
                    text += IsText(c);
                } else if (!inSprite || y > 24) {
                    // The clear half and everything around the sprite keep the picture.
                    wrong += !d3d9_test::ColorNear(c, At(plain, x, y), 3);
                }
            }
        EXPECT_EQ(text, 30 * 6);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TextSpritePixels, TheSpriteColourTransparencyAndFadeTintTheText) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return 0xFF000000u; });
    VX_StaticTextConstructor t;
    t.centre.value = {32, 24, 0};
    t.width.value = 20;
    t.height.value = 20;
    KeepPicture(t, 4, 4, [](UINT, UINT) { return true; });
    ObjectList objects;
    VX_StaticTextConstructor& control = Place(t, objects);
    control.colour.SetValue(COLORREF(0x000080FF));  // orange: red 255, green 128
    auto* line = new text_test::FixedTimeLine(TimeLineShown, 1.0f);
    control.timing.SetTimeLine(line);
    // Over black: the colour times the alpha byte and the time line's fade.
    const struct {
        unsigned int transparency;
        float fade;
        int red, green;
    } cases[] = {{0, 1.0f, 255, 128}, {50, 1.0f, 127, 64}, {0, 0.5f, 127, 64}, {50, 0.5f, 63, 32}};
    float time = 0.0f;
    for (const auto& c : cases) {
        control.colour.transparency.SetValue(c.transparency);
        line->Set(c.fade < 1.0f ? TimeLineFadingOut : TimeLineShown, c.fade);
        const D3DCOLOR pixel = At(Frame(objects, time += 0.1f), 32, 24);
        EXPECT_NEAR(Channel(pixel, 16), c.red, 4) << c.transparency << " " << c.fade;
        EXPECT_NEAR(Channel(pixel, 8), c.green, 4) << c.transparency << " " << c.fade;
        EXPECT_NEAR(Channel(pixel, 0), 0, 3);
    }
}

TEST_F(TextSpritePixels, TheScrollingTextRunsThroughItsSprite) {
    // A 40 x 40 sprite at the middle (x 12..51, y 4..43) showing a 40 x 40 text block one
    // texel per pixel. With 3 s a pass and 0.1 s frames the shift moves 0.1 a frame: 4 pixels.
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    const struct {
        int direction;
        bool vertical;
        // After k frames the text covers [first, last) along the axis (sprite coordinates,
        // 0..40); empty when first == last.
        struct At {
            int frames, first, last;
        } spans[4];
    } cases[] = {
        {0, false, {{5, 0, 20}, {10, 0, 40}, {15, 20, 40}, {25, 0, 0}}},  // to the right
        {1, false, {{5, 20, 40}, {10, 0, 40}, {15, 0, 20}, {25, 0, 0}}},  // to the left
        // The vertical texts start shown whole.
        {2, true, {{5, 20, 40}, {15, 0, 0}, {25, 0, 20}, {30, 0, 40}}},  // down
        {3, true, {{5, 0, 20}, {15, 20, 40}, {20, 0, 40}, {35, 0, 0}}},  // up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        VX_ScrollingTextConstructor t;
        t.centre.value = {32, 24, 0};
        t.width.value = t.height.value = 40;
        t.textureWidth = t.textureHeight = 40;
        t.scrollDuration.value = 3;
        t.direction.value = c.direction;
        KeepPicture(t, 40, 40, [](UINT, UINT) { return true; });
        ObjectList objects;
        Place(t, objects);
        int frame = 0;
        for (const auto& span : c.spans) {
            std::vector<D3DCOLOR> pixels;
            while (frame < span.frames) {
                ++frame;
                pixels = Frame(objects, 0.1f * float(frame));
            }
            // The text along the middle line of the sprite, and nothing of it across the axis
            // outside the sprite.
            int first = 40, last = 0, count = 0;
            for (int i = 0; i < 40; ++i) {
                const UINT x = c.vertical ? 32 : UINT(12 + i), y = c.vertical ? UINT(4 + i) : 24;
                if (!IsText(At(pixels, x, y))) continue;
                first = std::min(first, i);
                last = std::max(last, i + 1);
                ++count;
            }
            SCOPED_TRACE(span.frames);
            if (span.first == span.last) {
                EXPECT_EQ(count, 0) << "between passes the sprite is empty";
            } else {
                EXPECT_NEAR(first, span.first, 1);
                EXPECT_NEAR(last, span.last, 1);
                EXPECT_GE(count, span.last - span.first - 2);
            }
            int outside = 0;
            for (UINT y = 0; y < H; ++y)
                for (UINT x = 0; x < W; ++x)
                    if (x < 12 || x >= 52 || y < 4 || y >= 44)
                        outside += !d3d9_test::ColorNear(At(pixels, x, y), At(plain, x, y), 3);
            EXPECT_EQ(outside, 0);
        }
    }
}

}  // namespace
