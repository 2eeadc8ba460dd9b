// The static-object texts: read from their archive sections by class name, their scroll
// clock and quad, the link's hit test and cursor, and what they draw through the real layer
// with the built-in text effect of common_res.dll.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "platform/win32/window.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/record_cuts.h"
#include "text3d/VX_StaticText.h"
#include "tools/scene_objects/static_texts.h"

using namespace test_support;
using controls_test::FixedTimeLine;
using d3d9_test::Channel;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

namespace {

// A time line of fixed period in a given state.
class StateTimeLine final : public KVI_Timing {
public:
    StateTimeLine(float period, int shownState) : period(period), shownState(shownState) {}
    float GetFade() const override { return 1.0f; }
    float GetPeriod() const override { return period; }
    int GetState() const override { return shownState; }
    float period;
    int shownState;
};

const so::StoredLink TextPicture{u"Q:\\text.png", 1};
const so::StoredLink BackPicture{u"Q:\\back.png", 2};

class StaticTexts : public controls_test::ControlPixels {
protected:
    // A 16 x 16 picture under the link from a pixel function, with the extents given.
    void SetTexture(const so::StoredLink& stored, const std::function<D3DCOLOR(UINT, UINT)>& px,
                    float u = 1.0f, float v = 1.0f) {
        std::vector<D3DCOLOR> argb(256);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x) argb[y * 16 + x] = px(x, y);
        VX_ImageFileLink link(stored.path, stored.value);
        TextureFrames& frames = document.textureFramesByLink[LinkKey(link)];
        frames = OneTextureFrames(16, 16, argb, 0.1f);
        frames.uExtent = u;
        frames.vExtent = v;
    }
    // Text image: an opaque white bar in rows 4 to 7, clear elsewhere; background green.
    void SetBarPictures(float u = 1.0f, float v = 1.0f) {
        SetTexture(TextPicture, [](UINT, UINT y) { return y >= 4 && y < 8 ? 0xFFFFFFFFu : 0x00FFFFFFu; },
                   u, v);
        SetTexture(BackPicture, [](UINT, UINT) { return 0xFF00FF00u; });
    }
    std::vector<D3DCOLOR> Draw(KVI_ParticleSystemCtrl& made, int frames = 3) {
        StartLayer();
        ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        for (int i = 1; i <= frames; ++i) list[0]->Update(float(i) / 30);
        DrawFrame(list);
        return BackBuffer();
    }
    static so::StaticTextFields Fields(float x0, float y0, float x1, float y1) {
        so::StaticTextFields f;
        f.object.quad = so::RectQuad(x0, y0, x1 - x0, y1 - y0);
        return f;
    }
};

TEST_F(StaticTexts, ReadTheirSectionsAndCarryTheRecord) {
    so::StaticTextFields f = Fields(10, 20, 50, 60);
    f.text = u"Hello";
    f.shadowOn = 1;
    f.shadowColour = 0x00332211;
    f.shadowTransparency = 50;
    f.shadowAmount = 3;
    f.shadowDegrees = 90;
    f.colour3 = 0x123456;
    f.transparency4 = 20;
    f.value6 = 7;
    const so::ParticleBlockFields block = so::StaticTextBlock(TextPicture, BackPicture);
    auto text = Read<VX_StaticText>([&](ArchiveWriter& w) { so::StaticTextSection(w, f, block); });
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textParams.text.value, u"Hello");
    EXPECT_EQ(text->shadowOn.value, 1);
    EXPECT_EQ(text->shadowColour.value, 0x00332211u);
    EXPECT_EQ(text->shadowColour.Alpha(), 127);
    EXPECT_EQ(text->shadowAmount.value, 3u);
    EXPECT_NEAR(text->shadowDirection.Direction().x, 0.0f, 1e-6f);
    EXPECT_NEAR(text->shadowDirection.Direction().y, 1.0f, 1e-6f);
    EXPECT_EQ(text->colour3.value, 0x123456u);
    EXPECT_EQ(text->colour4.Alpha(), 204);
    EXPECT_EQ(text->value6.value, 7u);
    EXPECT_EQ(text->quad.Corner(3).x, 50.0f);
    EXPECT_EQ(text->params.pictures.value.links.size(), 2u);

    auto scroll = Read<VX_ScrollingTex>([&](ArchiveWriter& w) {
        so::ScrollingTextSection(w, 3, f, block);
    });
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->scrollDirection.value, 3);
    EXPECT_EQ(scroll->textParams.text.value, u"Hello");
    auto link = Read<VX_TextLink>([&](ArchiveWriter& w) { so::TextLinkSection(w, 42, f, block); });
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkValue.value, 42u);
    EXPECT_EQ(link->shadowAmount.value, 3u);

    // Cut short anywhere, a record fails cleanly.
    ArchiveWriter w;
    so::TextLinkSection(w, 42, f, block);
    test_support::ExpectCutsGiveNoObject(w, {12, 40, w.Size() / 2, w.Size() - 3});
}

TEST_F(StaticTexts, BindingUsesTheBuiltInTextEffect) {
    SetBarPictures();
    VX_StaticText made;
    made.params.effectFile = VX_HLSLEffectFile(270, u"common_res.dll");
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(TextPicture.path, TextPicture.value);
    made.params.pictures.value = pictures;
    VX_StaticText& c = Build(made);
    EXPECT_EQ(c.params.effectFile.GetValue(), 198);
    ASSERT_TRUE(c.params.effect) << "effect 198 of common_res.dll did not load";
    EXPECT_EQ(c.params.effect->SetTechnique("Main"), D3D_OK);
    EXPECT_EQ(c.params.effect->SetTechnique("Shadow"), D3D_OK);
}

// The scroll clock runs at the derived speed (raw * 0.4); the offset crosses from the start
// offset to -E over one period, or back for the odd directions.
TEST_F(StaticTexts, ScrollingOffsetCrossesTheQuadOncePerPeriod) {
    const struct {
        int direction;
        float start;   // the start offset the quad gives
        float reset;   // the restart position
        float after;   // after 10 s of scroll clock
    } cases[] = {
        // Quad 8 units high on a 16-pixel image with V = 0.5: b = 0.25.
        {0, 0.25f, 0.25f, -0.5f},
        {1, 0.25f, -0.5f, 0.25f},
        // Quad 32 wide on a 16-pixel image with U = 1: a = 2.
        {2, 2.0f, 2.0f, -1.0f},
        {3, 2.0f, -1.0f, 2.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("direction " + std::to_string(k.direction));
        SetBarPictures(1.0f, 0.5f);
        VX_ScrollingTex made;
        made.scrollDirection.value = k.direction;
        made.quad.SetRect(32, 8, D3DXVECTOR3(32, 24, 0));  // x 16 .. 48, y 20 .. 28
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(TextPicture.path, TextPicture.value);
        made.params.pictures.value = pictures;
        made.spinSpeed.SetValue(5u);  // two seconds of scroll clock per second
        VX_ScrollingTex& c = Build(made);
        c.timing.SetTimeLine(new FixedTimeLine(1.0f, 10.0f));
        EXPECT_FLOAT_EQ(c.startOffset, k.start);
        c.Restart();
        EXPECT_FLOAT_EQ(c.scrollOffset, k.reset);
        for (int i = 0; i <= 50; ++i) c.Update(0.1f * float(i));
        EXPECT_NEAR(c.scrollOffset, k.after, 1e-4f);
        EXPECT_NEAR(std::abs(c.scrollRate), (c.Vertical() ? 0.5f : 1.0f) / 10 + k.start / 10, 1e-6f);

        // The quad shows one texel per scene unit along the axis.
        DX_V::PCT* v = mech->LockLayer(0);
        ASSERT_TRUE(v);
        const float a = c.Vertical() ? 1.0f : 2.0f, b = c.Vertical() ? 0.25f : 0.5f;
        EXPECT_FLOAT_EQ(v[0].v, b);
        EXPECT_FLOAT_EQ(v[2].u, a);
        EXPECT_FLOAT_EQ(v[3].v, 0.0f);
        EXPECT_EQ(v[0].x, 16.0f);
        EXPECT_EQ(v[0].y, 28.0f);
        mech->UnlockLayer(0);

        // Hidden, or without a period: back to the restart position every frame.
        c.timing.SetTimeLine(new StateTimeLine(10.0f, TimeLineHidden));
        c.Update(5.1f);
        EXPECT_FLOAT_EQ(c.scrollOffset, k.reset);
        c.timing.SetTimeLine(new FixedTimeLine(1.0f, 0.0f));
        c.Update(5.2f);
        c.Update(5.3f);
        EXPECT_FLOAT_EQ(c.scrollOffset, k.reset);
    }
}

TEST_F(StaticTexts, LinkHitsItsQuadAndShowsTheHand) {
    VX_TextLink made;
    made.quad.SetRect(20, 10, D3DXVECTOR3(30, 25, 0));  // x 20 .. 40, y 20 .. 30
    VX_TextLink& c = Build(made);
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{20, 20, true}, {40, 30, true}, {30, 25, true},
                 {19, 25, false}, {41, 25, false}, {30, 19, false}, {30, 31, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        EXPECT_EQ(c.HitTest(float(k.x), float(k.y)), k.hit);
        EXPECT_EQ(c.OnMouseMove(k.x, k.y), k.hit ? 1 : 0);
        EXPECT_EQ(SetCursor(LoadCursorW(nullptr, IDC_ARROW)),
                  LoadCursorW(nullptr, k.hit ? IDC_HAND : IDC_ARROW));
        EXPECT_EQ(c.ClickResult(k.x, k.y), k.hit);
    }
    // While hidden: no hand anywhere, and every click answers true.
    c.timing.SetTimeLine(new StateTimeLine(0.0f, TimeLineHidden));
    EXPECT_EQ(c.OnMouseMove(30, 25), 0);
    EXPECT_TRUE(c.ClickResult(0, 0));
    c.OnMouseClick(0, 0);
    EXPECT_TRUE(c.lastClick);
}

TEST_F(StaticTexts, TextOverItsBackgroundWithAndWithoutShadow) {
    SetBarPictures();
    // Quad x 16 .. 48, y 8 .. 40: two scene units per texel; the bar covers y 16 .. 24.
    auto make = [&](int shadowOn, bool background = true) {
        auto text = std::make_unique<VX_StaticText>();
        text->quad.SetRect(32, 32, D3DXVECTOR3(32, 24, 0));
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(TextPicture.path, TextPicture.value);
        if (background) pictures.links.emplace_back(BackPicture.path, BackPicture.value);
        text->params.pictures.value = pictures;
        text->shadowOn.value = shadowOn;
        text->shadowColour.value = 0x000000FFu;  // red
        text->shadowAmount.value = 4;
        text->shadowDirection.value = 90;
        text->shadowDirection.Update();
        return text;
    };
    auto plain = make(0);
    std::vector<D3DCOLOR> px = Draw(*plain);
    EXPECT_TRUE(ColorNear(At(px, 32, 20), 0xFFFFFFFFu, 3)) << "the text";
    EXPECT_TRUE(ColorNear(At(px, 32, 12), 0xFF00FF00u, 3)) << "the background above it";
    EXPECT_TRUE(ColorNear(At(px, 32, 32), 0xFF00FF00u, 3)) << "the background below it";
    EXPECT_TRUE(ColorNear(At(px, 8, 20), GradientPixel(8, 20), 2)) << "outside the quad";

    // Four texels up (direction 90 degrees): the shadow shows above the text, not below.
    auto shadowed = make(1);
    px = Draw(*shadowed);
    EXPECT_TRUE(ColorNear(At(px, 32, 12), 0xFFFF0000u, 3)) << "the shadow";
    EXPECT_TRUE(ColorNear(At(px, 32, 20), 0xFFFFFFFFu, 3)) << "the text over its shadow";
    EXPECT_TRUE(ColorNear(At(px, 32, 28), 0xFF00FF00u, 3));

    // Without a background picture the layer's picture shows around the text.
    auto bare = make(0, false);
    px = Draw(*bare);
    EXPECT_TRUE(ColorNear(At(px, 32, 20), 0xFFFFFFFFu, 3));
    EXPECT_TRUE(ColorNear(At(px, 32, 12), GradientPixel(32, 12), 2));
    EXPECT_TRUE(ColorNear(At(px, 32, 32), GradientPixel(32, 32), 2));
}

TEST_F(StaticTexts, ScrollingTextMovesThroughItsQuad) {
    SetBarPictures();
    // Quad x 16 .. 48, y 8 .. 40, one unit per texel vertically: b = 2 (the image fills the
    // top half). At restart the text sits just below the quad; half a period later it is in
    // the middle of its way.
    VX_ScrollingTex made;
    made.quad.SetRect(32, 32, D3DXVECTOR3(32, 24, 0));
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(TextPicture.path, TextPicture.value);
    made.params.pictures.value = pictures;
    made.spinSpeed.SetValue(5u);
    StartLayer();
    ObjectList list;
    list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
    auto& c = static_cast<VX_ScrollingTex&>(
        *static_cast<KVI_ParticleSystemMech*>(list[0].Get())->Control());
    c.timing.SetTimeLine(new FixedTimeLine(1.0f, 10.0f));
    c.Restart();
    EXPECT_FLOAT_EQ(c.startOffset, 2.0f);
    list[0]->Update(0.0f);
    DrawFrame(list);
    std::vector<D3DCOLOR> px = BackBuffer();
    for (UINT y = 8; y < 40; y += 2)
        ASSERT_TRUE(ColorNear(At(px, 32, y), GradientPixel(32, y), 2)) << "no text yet at " << y;
    // The rate is -(1 + 2) / 10 per second of scroll clock, 0.03 per 0.05 s frame. At offset
    // 0 the image shows unshifted: the bar's rows 4 .. 7 at y 12 .. 16.
    for (int i = 1; i <= 200 && c.scrollOffset > 0.0f; ++i) list[0]->Update(0.05f * float(i));
    ASSERT_NEAR(c.scrollOffset, 0.0f, 0.04f);
    DrawFrame(list);
    px = BackBuffer();
    EXPECT_TRUE(ColorNear(At(px, 32, 14), 0xFFFFFFFFu, 6)) << "the text passes its place";
    EXPECT_TRUE(ColorNear(At(px, 32, 30), GradientPixel(32, 30), 2));
}

}  // namespace
