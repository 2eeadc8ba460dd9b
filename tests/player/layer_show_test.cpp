// The layer as the slide show drives it: two slides over several changes, a device loss in
// the middle, and the off-screen targets of the slide that is not current given up.
#include "player/VX_SlideShow_Light.h"
#include "tests/support/PixelFixture.h"

namespace test_support {
namespace {

constexpr int Tolerance = 10;

const char* const InvertEffect = R"(vxfx 1 "invert";
texture Background;
sampler Bg { Texture = Background; AddressU = Clamp; AddressV = Clamp;
             MinFilter = Point; MagFilter = Point; MipFilter = None; }
fragment Main """
void main() { vec4 s = texture(Bg, vx_Tex0.xy); vx_FragColor = vec4(1.0 - s.rgb, 1.0); }
""";
technique Main { pass P0 { fragment = Main; CullMode = None; } }
)";

D3DCOLOR Invert(D3DCOLOR c) { return (c & 0xFF000000u) | (~c & 0x00FFFFFFu); }

// Reads the frame below but does not say so beforehand: the layer makes its targets when the
// frame first asks for them.
class UndeclaredReader : public TestObject {
public:
    bool ReadsFrameBelow() override { return false; }
};

class ShowTest : public PixelFixture {
protected:
    // What the slide's one object is.
    enum class Kind { Reader, HiddenReader, UndeclaredReader, Plain };

    // A slide of 1 s (no fades) showing the picture of its own link, with one object: by
    // default one that reads the frame below and draws it inverted.
    VX_SlideContainer& AddSlide(const char16_t* path, ComHolder<ID3DXEffect>& fx,
                                Kind kind = Kind::Reader) {
        auto* slide = new VX_SlideContainer();
        slide->fadeIn.value = 0.0f;
        slide->fadeOut.value = 0.0f;
        slide->display.value = 1.0f;
        slide->layer = VX_SafePtr<VX_2D_Light>(new VX_2D_Light());
        slide->layer->backgroundLink.Assign(path, 0);
        slide->BuildRenderObjects();
        auto* reader = kind == Kind::UndeclaredReader ? new UndeclaredReader() : new TestObject();
        reader->readsFrame = kind != Kind::Plain;
        if (kind != Kind::Plain)
            reader->draw = [&fx](VX_ABRender& r) {
                fx->SetTexture("Background", r.GetTargetTexture().Get());
                r.DrawFx(r.GetScreenQuad(), &fx);
            };
        slide->firstObjects.push_back(VX_SafePtr<KVI_RenderObj>(reader));
        show.slides.push_back(VX_SafePtr<VX_SlideContainer>(slide));
        return *slide;
    }
    void Picture(const char16_t* path, D3DCOLOR color) {
        std::vector<D3DCOLOR> argb(std::size_t(W) * H, color);
        Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device.get(), W, H, argb);
        TextureInfo info;
        tex->AddRef();
        info.texture.Attach(tex.get());
        info.SetSize(W, H);
        document.imageFramesByLink[ResourceKey{path, 0}].SetSingle(info);
    }
    D3DCOLOR Frame(float t) {
        show.Update(t);
        device->BeginScene();
        show.Draw(0);
        device->EndScene();
        return At(BackBuffer(), 32, 24);
    }

    VX_SlideShow_Light show;
};

TEST_F(ShowTest, DeviceLossInTheMiddleOfAShowOfTwoSlides) {
    auto invert = MakeEffect(InvertEffect);
    constexpr D3DCOLOR Red = 0xFFC02010u, Blue = 0xFF1030C0u;
    Picture(u"C:\\a.png", Red);
    Picture(u"C:\\b.png", Blue);
    VX_SlideContainer& a = AddSlide(u"C:\\a.png", invert);
    VX_SlideContainer& b = AddSlide(u"C:\\b.png", invert);

    EXPECT_TRUE(ColorNear(Frame(0.0f), Invert(Red), Tolerance));
    EXPECT_TRUE(ColorNear(Frame(0.5f), Invert(Red), Tolerance));
    // The device is lost and reset while the first slide is current.
    show.ReleaseSlides();
    EXPECT_FALSE(a.layer->Targets().current);
    invert->OnLostDevice();
    D3DPRESENT_PARAMETERS pp = d3d9_test::WindowedParams(W, H);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    invert->OnResetDevice();
    show.RestoreCurrentSlide();
    EXPECT_TRUE(ColorNear(Frame(0.75f), Invert(Red), Tolerance));
    // The second slide takes over; the first gives up its targets until it is current again.
    EXPECT_TRUE(ColorNear(Frame(1.25f), Invert(Blue), Tolerance));
    EXPECT_FALSE(a.layer->Targets().current);
    EXPECT_TRUE(b.layer->Targets().current);
    EXPECT_TRUE(ColorNear(Frame(2.0f), Invert(Blue), Tolerance));
    EXPECT_TRUE(ColorNear(Frame(2.5f), Invert(Red), Tolerance));
    EXPECT_TRUE(a.layer->Targets().current);
    EXPECT_FALSE(b.layer->Targets().current);
    EXPECT_EQ(a.layer->PushedViews(), 0u);
}

TEST_F(ShowTest, OnlyASlideWithAnObjectThatReadsTheFrameKeepsTargets) {
    auto invert = MakeEffect(InvertEffect);
    constexpr D3DCOLOR Red = 0xFFC02010u;
    Picture(u"C:\\a.png", Red);
    struct Case {
        const char* name;
        Kind kind;
        bool targetsAtStart;  // made when the slide becomes current
        bool targetsAfterFrame;
        D3DCOLOR shown;
    };
    const Case cases[] = {
        {"a reader", Kind::Reader, true, true, Invert(Red)},
        {"a hidden reader", Kind::HiddenReader, true, true, Red},
        {"a reader that says nothing", Kind::UndeclaredReader, false, true, Invert(Red)},
        {"no reader", Kind::Plain, false, false, Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show.current = VX_SafePtr<VX_SlideContainer>();
        show.slides.clear();
        VX_SlideContainer& slide = AddSlide(u"C:\\a.png", invert, c.kind);
        auto* object = static_cast<TestObject*>(slide.firstObjects[0].Get());
        show.Update(0.0f);  // the slide becomes current and starts
        EXPECT_EQ(bool(slide.layer->Targets().current), c.targetsAtStart);
        const bool hidden = c.kind == Kind::HiddenReader;
        if (hidden) object->SetVisible(false);
        EXPECT_TRUE(ColorNear(Frame(0.1f), c.shown, Tolerance));
        EXPECT_EQ(bool(slide.layer->Targets().current), c.targetsAfterFrame);
        EXPECT_EQ(object->draws, hidden ? 0 : 1);
        // A device reset makes the same choice again.
        show.ReleaseSlides();
        show.RestoreCurrentSlide();
        EXPECT_EQ(bool(slide.layer->Targets().current), c.targetsAtStart);
        EXPECT_TRUE(ColorNear(Frame(0.2f), c.shown, Tolerance));
    }
}

TEST_F(ShowTest, ASlideWithoutReadersBetweenTwoWithReadersHoldsNoTargets) {
    auto invert = MakeEffect(InvertEffect);
    constexpr D3DCOLOR Red = 0xFFC02010u, Blue = 0xFF1030C0u;
    Picture(u"C:\\a.png", Red);
    Picture(u"C:\\b.png", Blue);
    VX_SlideContainer& a = AddSlide(u"C:\\a.png", invert);
    VX_SlideContainer& b = AddSlide(u"C:\\b.png", invert, Kind::Plain);
    EXPECT_TRUE(ColorNear(Frame(0.0f), Invert(Red), Tolerance));
    EXPECT_TRUE(a.layer->Targets().current);
    EXPECT_TRUE(ColorNear(Frame(1.25f), Blue, Tolerance));
    EXPECT_FALSE(a.layer->Targets().current);
    EXPECT_FALSE(b.layer->Targets().current);
    EXPECT_TRUE(ColorNear(Frame(2.5f), Invert(Red), Tolerance));
    EXPECT_TRUE(a.layer->Targets().current);
    EXPECT_FALSE(b.layer->Targets().current);
}

}  // namespace
}  // namespace test_support
