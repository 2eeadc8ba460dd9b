// What the 2D text draws through the real layer with the text effect of common_res.dll: its
// colour fill and shadow, its fades and shifts by time-line mode, its fill picture and the
// background it keeps while hidden; the frame read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "player/KVI_DocResManagerTmp.h"
#include "tests/layers/fx_support.h"
#include "tests/support/PixelFixture.h"
#include "tests/text3d/text_support.h"
#include "text3d/KVI_2DTex.h"

using namespace test_support;
using d3d9_test::Channel;
using text_test::FixedTimeLine;

namespace {

// The quad of every text here, in scene units (one unit = one picture pixel).
constexpr float Left = 16, Top = 16, Right = 48, Bottom = 32;
// The mask (32 x 16) is opaque in columns 8..23 and rows 4..11: on the screen the text
// covers x 24..39, y 20..27.
bool InMask(UINT x, UINT y) { return x >= 8 && x < 24 && y >= 4 && y < 12; }

constexpr D3DCOLOR Red = 0xFFFF0000u;
constexpr D3DCOLOR Black = 0xFF000000u;
constexpr D3DCOLOR Cyan = 0xFF00FFFFu;

class TextPixels : public PixelFixture {
protected:
    void SetUp() override {
        PixelFixture::SetUp();
        StartLayer();
    }

    // A picture the document gives for the link.
    VX_ImageFileLink Picture(const char16_t* path, UINT w, UINT h,
                             const std::function<D3DCOLOR(UINT, UINT)>& pixel) {
        std::vector<D3DCOLOR> argb(std::size_t(w) * h);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) argb[std::size_t(y) * w + x] = pixel(x, y);
        Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device.get(), w, h, argb);
        VX_ImageFileLink link(path, 0);
        TextureFrames& frames = document.textureFramesByLink[LinkKey(link)];
        frames = TextureFrames();
        tex->AddRef();
        frames.textures.emplace_back();
        frames.textures.back().Attach(tex.get());
        frames.delays = {0.1f};
        frames.imageWidth = frames.textureWidth = w;
        frames.imageHeight = frames.textureHeight = h;
        return link;
    }

    // A red text over the quad with the mask, an empty effect picture and a background that
    // is transparent but for an opaque cyan band in its first three columns.
    void Describe(KVI_2DTex& text) {
        text.effectLink = VX_HLSLEffectFile(KVI_2DTex::TextEffectId, u"common_res.dll");
        text.quad.corners[0].value = {Left, Top, 0};
        text.quad.corners[1].value = {Left, Bottom, 0};
        text.quad.corners[2].value = {Right, Top, 0};
        text.quad.corners[3].value = {Right, Bottom, 0};
        text.pictures.value.links = {
            Picture(u"{mask}", 32, 16,
                    [](UINT x, UINT y) { return InMask(x, y) ? 0xFFFFFFFFu : 0u; }),
            Picture(u"{effect}", 32, 16, [](UINT, UINT) { return 0u; }),
            Picture(u"{background}", 32, 16,
                    [](UINT x, UINT) { return x < 3 ? Cyan : 0u; }),
        };
        text.params.font.colour.value = 0x000000FF;  // COLORREF red
        text.params.horizontalAlignment.value = 1;
        text.params.verticalAlignment.value = 1;
        text.timing.value = TimingContinuous;
    }

    // The render object's copy, with a time line of the given state and fade.
    KVI_2DTex& Add(ObjectList& list, KVI_2DTex& made, int state = TimeLineShown,
                   float fade = 1.0f) {
        KVI_RenderObj* object = made.CreateRenderObject();
        list.push_back(VX_SafePtr<KVI_RenderObj>(object));
        auto& clone = static_cast<KVI_2DTex&>(*static_cast<KVI_TextObj*>(object)->Text());
        EXPECT_TRUE(clone.effect) << "the text effect did not load";
        clone.timing.current = VX_SafePtr<KVI_Timing>(new FixedTimeLine(state, fade));
        return clone;
    }

    std::vector<D3DCOLOR> Frame(ObjectList& list) {
        for (auto& o : list) o->Update(0.1f);
        DrawFrame(list);
        return BackBuffer();
    }
    std::vector<D3DCOLOR> Plain() {
        ObjectList none;
        return Frame(none);
    }

    // The plain frame's pixel with red laid over it at coverage a.
    static D3DCOLOR RedOver(D3DCOLOR plain, float a) {
        auto mix = [&](int shift, float top) {
            return D3DCOLOR(std::lround(top * 255 * a + Channel(plain, shift) * (1 - a)));
        };
        return 0xFF000000u | (mix(16, 1) << 16) | (mix(8, 0) << 8) | mix(0, 0);
    }
};

TEST_F(TextPixels, ColourFillWithAShadowCastAlongItsDirection) {
    const std::vector<D3DCOLOR> plain = Plain();
    struct Case {
        unsigned degrees;
        UINT sx, sy;  // a pixel inside the shadow, outside the text
        UINT fx, fy;  // a pixel past the shadow
    };
    // Angles turn counter-clockwise on the screen: 90 casts the shadow upwards.
    const Case cases[] = {
        {0, 41, 23, 44, 23}, {90, 31, 18, 31, 15}, {180, 22, 23, 20, 23}, {270, 31, 29, 31, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        ObjectList list;
        KVI_2DTex made;
        Describe(made);
        made.shadow.switchValue.value = 1;
        made.shadow.colour.value = 0;
        made.shadow.amount.value = 3;
        made.shadowDirection.value = c.degrees;
        made.shadowDirection.Update();
        Add(list, made);
        const std::vector<D3DCOLOR> px = Frame(list);
        EXPECT_TRUE(ColorNear(At(px, 31, 23), Red, 2)) << "inside the text";
        EXPECT_TRUE(ColorNear(At(px, c.sx, c.sy), Black, 2)) << "in the shadow";
        EXPECT_TRUE(ColorNear(At(px, c.fx, c.fy), At(plain, c.fx, c.fy), 2)) << "past it";
        EXPECT_TRUE(ColorNear(At(px, 12, 8), At(plain, 12, 8), 1)) << "off the quad";
    }
    // Without the switch no shadow is drawn.
    ObjectList list;
    KVI_2DTex made;
    Describe(made);
    made.shadow.amount.value = 3;
    Add(list, made);
    const std::vector<D3DCOLOR> px = Frame(list);
    EXPECT_TRUE(ColorNear(At(px, 41, 23), At(plain, 41, 23), 2));
}

TEST_F(TextPixels, AlphaFadesByTheTimeLineWhileTheBackgroundStays) {
    const std::vector<D3DCOLOR> plain = Plain();
    struct Case {
        int state;
        float fade;
        unsigned transparency;
        float coverage;
    };
    const Case cases[] = {
        {TimeLineShown, 0.3f, 0, 1.0f},       // shown: the fade is not used
        {TimeLineFadingIn, 0.25f, 0, 0.25f},  // fade-in mode 1
        {TimeLineFadingOut, 0.6f, 0, 0.6f},   // fade-out mode 1
        {TimeLineShown, 1.0f, 50, 127 / 255.0f},
        {TimeLineFadingIn, 0.5f, 50, 0.5f * 127 / 255.0f},
        {TimeLineHidden, 1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << " fade " << c.fade
                                          << " transparency " << c.transparency);
        ObjectList list;
        KVI_2DTex made;
        Describe(made);
        made.fadeInMode.value = 1;
        made.fadeOutMode.value = 1;
        made.params.font.colour.transparency.SetValue(c.transparency);
        Add(list, made, c.state, c.fade);
        const std::vector<D3DCOLOR> px = Frame(list);
        EXPECT_TRUE(ColorNear(At(px, 31, 23), RedOver(At(plain, 31, 23), c.coverage), 3));
        EXPECT_TRUE(ColorNear(At(px, 26, 21), RedOver(At(plain, 26, 21), c.coverage), 3));
        // The background picture's band on the quad's first columns, in every state.
        EXPECT_TRUE(ColorNear(At(px, 17, 24), Cyan, 2));
        EXPECT_TRUE(ColorNear(At(px, 21, 24), At(plain, 21, 24), 1));
    }
}

TEST_F(TextPixels, ShiftAndPositionFadesMoveTheTextInsideItsQuad) {
    const std::vector<D3DCOLOR> plain = Plain();
    struct Case {
        const char* what;
        int state;
        int mode;
        float fade;
        std::vector<std::pair<UINT, UINT>> red, clear;
    };
    const Case cases[] = {
        // Half way in from the right: the text window slides half the quad to the right.
        {"in from the right", TimeLineFadingIn, 3, 0.5f, {{44, 23}, {46, 21}}, {{31, 23}, {38, 23}}},
        // A quarter of the way from the left edge: 8 units to the left.
        {"in from the left", TimeLineFadingIn, 2, 0.75f, {{18, 23}, {30, 23}}, {{34, 23}, {38, 23}}},
        // Leaving upwards, half way: 8 units up, cut at the quad's top.
        {"out upwards", TimeLineFadingOut, 4, 0.5f, {{31, 17}, {26, 18}}, {{31, 23}, {31, 26}}},
        // Collapsing onto the centre, half way: half the size about (32, 24).
        {"collapsing", TimeLineFadingIn, 8, 0.5f, {{31, 23}, {33, 25}}, {{26, 23}, {37, 23}, {31, 21}}},
        // Onto the horizontal centre line: full width, half height.
        {"flattening", TimeLineFadingIn, 6, 0.5f, {{26, 23}, {37, 24}}, {{31, 21}, {31, 27}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectList list;
        KVI_2DTex made;
        Describe(made);
        (c.state == TimeLineFadingIn ? made.fadeInMode : made.fadeOutMode).value = c.mode;
        Add(list, made, c.state, c.fade);
        const std::vector<D3DCOLOR> px = Frame(list);
        for (auto [x, y] : c.red)
            EXPECT_TRUE(ColorNear(At(px, x, y), Red, 3)) << "red at " << x << "," << y;
        for (auto [x, y] : c.clear)
            EXPECT_TRUE(ColorNear(At(px, x, y), At(plain, x, y), 3)) << "clear at " << x << "," << y;
    }
}

TEST_F(TextPixels, TextureFillTilesTheFillPictureInSceneUnits) {
    const std::vector<D3DCOLOR> plain = Plain();
    for (float shift : {0.0f, 0.25f}) {
        SCOPED_TRACE(shift);
        ObjectList list;
        KVI_2DTex made;
        Describe(made);
        made.fillMode.value = 1;
        // 8 x 8: the left half green, the right half blue; tiled every 8 scene units.
        made.fillPictures.value.links = {Picture(u"{fill}", 8, 8, [](UINT x, UINT) {
            return x < 4 ? 0xFF00FF00u : 0xFF0000FFu;
        })};
        made.fillScale.SetValue(100u);
        // Fading in from the right by a quarter of the quad moves the fill with the text.
        made.fadeInMode.value = 3;
        Add(list, made, shift > 0 ? TimeLineFadingIn : TimeLineShown, 1.0f - shift);
        const std::vector<D3DCOLOR> px = Frame(list);
        const UINT dx = UINT(shift * 32);
        EXPECT_TRUE(ColorNear(At(px, 26 + dx, 23), 0xFF00FF00u, 3));
        EXPECT_TRUE(ColorNear(At(px, 30 + dx, 23), 0xFF0000FFu, 3));
        EXPECT_TRUE(ColorNear(At(px, 34 + dx, 22), 0xFF00FF00u, 3));
        EXPECT_TRUE(ColorNear(At(px, 22 + dx, 23), At(plain, 22 + dx, 23), 3)) << "beside";
    }
}

TEST_F(TextPixels, FewerThanThreePicturesDrawNothing) {
    const std::vector<D3DCOLOR> plain = Plain();
    ObjectList list;
    KVI_2DTex made;
    Describe(made);
    made.pictures.value.links.resize(2);
    Add(list, made);
    EXPECT_EQ(Frame(list), plain);
}

// The background is drawn first whatever the other pictures: with the text mask or the effect
// picture missing, the text is not drawn but its background is.
TEST_F(TextPixels, TheBackgroundShowsWhenATextPictureIsMissing) {
    const std::vector<D3DCOLOR> plain = Plain();
    for (std::size_t missing : {0u, 1u}) {
        SCOPED_TRACE(missing == 0 ? "no mask" : "no effect picture");
        ObjectList list;
        KVI_2DTex made;
        Describe(made);
        made.pictures.value.links[missing] = VX_ImageFileLink(u"Q:\\absent.png", 0);
        Add(list, made);
        const std::vector<D3DCOLOR> px = Frame(list);
        EXPECT_TRUE(ColorNear(At(px, 17, 24), Cyan, 2)) << std::hex << At(px, 17, 24);
        EXPECT_TRUE(ColorNear(At(px, 30, 24), At(plain, 30, 24), 2)) << "no text";
    }
}

TEST_F(TextPixels, ParametersOfEachPassFollowTheStateAndTheMask) {
    struct Case {
        const char* what;
        int state;
        float fade;
        int fillMode;
        std::vector<std::string> techniques;
    };
    const Case cases[] = {
        {"shown", TimeLineShown, 1.0f, 0, {"Background", "Shadow", "MainColorFill"}},
        {"fading in", TimeLineFadingIn, 0.5f, 1, {"Background", "Shadow", "MainTexFill"}},
        {"hidden", TimeLineHidden, 1.0f, 0, {"Background"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectList list;
        KVI_2DTex made;
        Describe(made);
        // A 512-texel-wide mask: the shadow moves 3/512 along its direction 0.
        made.pictures.value.links[0] =
            Picture(u"{wide mask}", 512, 16, [](UINT, UINT) { return 0xFFFFFFFFu; });
        made.shadow.switchValue.value = 1;
        made.shadow.amount.value = 3;
        made.shadow.colour.transparency.SetValue(80u);
        made.fillMode.value = c.fillMode;
        made.fillScale.SetValue(200u);
        made.fillPictures.value.links = {
            Picture(u"{fill}", 8, 4, [](UINT, UINT) { return 0xFF00FF00u; })};
        made.fadeInMode.value = 3;
        KVI_2DTex& text = Add(list, made, c.state, c.fade);
        fx_test::RecordingEffect* fx = fx_test::Record(text);
        fx_test::RecordingRenderer renderer(W, H);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 5);
        text.Draw(&renderer);
        DWORD clip = 0;
        device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
        EXPECT_EQ(clip, 5u) << "the clip planes are put back";
        EXPECT_EQ(fx->techniques, c.techniques);
        EXPECT_EQ(renderer.gridDraws, int(c.techniques.size()));
        EXPECT_EQ(fx->textures["TaxtImg"], c.techniques.size() > 1
                                               ? text.pictureFrames[0].CurrentTexture()
                                               : text.pictureFrames[2].CurrentTexture());
        if (c.state == TimeLineHidden) continue;
        // The window of a 32-unit quad in 512 texels, fading in from the right: shift x is
        // (ou + du) x (1 - fade).
        const float du = 32.0f / 512.0f, ou = (1.0f - du) * 0.5f;
        const float shiftX = c.state == TimeLineShown ? 0.0f : (ou + du) * (1 - c.fade);
        const std::vector<float>& shift = fx->Floats("Shift");  // the text pass's
        EXPECT_NEAR(shift[0], shiftX, 1e-6f);
        EXPECT_NEAR(shift[2], shiftX * 32.0f, 1e-4f);  // in scene units (W / U1)
        EXPECT_NEAR(fx->Floats("Fade_Alpha")[0], 1.0f, 1e-6f);
        const std::vector<float>& pos = fx->Floats("fade_pos");
        EXPECT_EQ(pos, (std::vector<float>{0, 0, 32, 24}));
        const std::vector<float>& colour = fx->Floats("Color");  // the font colour, opaque
        EXPECT_EQ(colour, (std::vector<float>{1, 0, 0, 1}));
        if (c.fillMode != 0) {
            // One tile is fill scale x the fill image's size in scene units.
            EXPECT_EQ(fx->Floats("fill_tex_scale"), (std::vector<float>{1 / 16.0f, 1 / 8.0f}));
            EXPECT_EQ(fx->textures["Filling"], text.fillFrames.CurrentTexture());
        }
    }
}

}  // namespace
