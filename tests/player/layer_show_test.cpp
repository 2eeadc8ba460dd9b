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

class ShowTest : public PixelFixture {
protected:
    // A slide of 1 s (no fades) showing the picture of its own link, with one object that
    // reads the frame below and draws it inverted.
    VX_SlideContainer& AddSlide(const char16_t* path, ComHolder<ID3DXEffect>& fx) {
        auto* slide = new VX_SlideContainer();
        slide->fadeIn.value = 0.0f;
        slide->fadeOut.value = 0.0f;
        slide->display.value = 1.0f;
        slide->layer = VX_SafePtr<VX_2D_Light>(new VX_2D_Light());
        slide->layer->backgroundLink.Assign(path, 0);
        slide->BuildRenderObjects();
        auto* reader = new TestObject();
        reader->readsFrame = true;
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

}  // namespace
}  // namespace test_support
