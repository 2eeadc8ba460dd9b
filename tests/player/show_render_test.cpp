// The slide show drawn for real: two slides whose layers show a white picture, faded by the
// show's black overlay, read back from the offscreen device.
#include <gtest/gtest.h>

#include "player/VX_SlideShow_Light.h"
#include "tests/support/PixelFixture.h"

namespace {

class ShowRender : public test_support::PixelFixture {
protected:
    VX_SafePtr<VX_SlideContainer> Slide() {
        auto* slide = new VX_SlideContainer;  // fade-in 1, display 10, fade-out 1
        slide->layer = VX_SafePtr<VX_2D_Light>(new VX_2D_Light);
        slide->BuildRenderObjects();
        return VX_SafePtr<VX_SlideContainer>(slide);
    }
    D3DCOLOR Centre() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        show.Draw(0);
        device->EndScene();
        return At(BackBuffer(), W / 2, H / 2) | 0xFF000000u;  // the colour; alpha is not shown
    }
    VX_SlideShow_Light show;
};

}  // namespace

TEST_F(ShowRender, TheOverlayFadesEachSlideOutAndTheNextIn) {
    // Both layers name the same picture: white.
    layer = std::make_unique<VX_2D_Light>();
    SetPicture(8, 8, [](UINT, UINT) { return D3DCOLOR(0xFFFFFFFF); });
    show.slides.push_back(Slide());
    show.slides.push_back(Slide());
    struct Step {
        float at;
        D3DCOLOR expected;
    };
    const Step steps[] = {
        {100.0f, 0xFFFFFFFF},                         // the first slide starts fully faded in
        {109.0f, 0xFFFFFFFF},  {110.5f, 0xFF808080},  // half way through its fade-out
        {111.25f, 0xFF000000},                        // the second slide, just begun: black
        {111.75f, 0xFF808080},                        // half way through its fade-in
        {112.5f, 0xFFFFFFFF},
    };
    for (const Step& s : steps) {
        show.Update(s.at);
        EXPECT_TRUE(test_support::ColorNear(Centre(), s.expected, 3)) << "at " << s.at;
    }
    EXPECT_EQ(show.current.Get(), show.slides[1].Get());
}

TEST_F(ShowRender, ATransparentOverlayIsNotDrawnAndLeavesTheSameFrame) {
    layer = std::make_unique<VX_2D_Light>();
    SetPicture(W, H, test_support::GradientPixel);
    show.slides.push_back(Slide());
    show.slides.push_back(Slide());
    // The current slide's frame with the transparent overlay drawn over it, as it was drawn
    // before.
    ScreenQuad transparent;
    transparent.SetGeometryColor(show.GetScreenQuad(), 0x00000000);
    auto drawnOver = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        device->BeginScene();
        show.current->Draw(0);
        show.current->layer->DrawScreenColored(&transparent);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->EndScene();
        return BackBuffer();
    };
    // Shown at once and on; half way through the fade-out and the next slide's fade-in (the
    // overlay drawn half black); then shown, the overlay's colours written back to
    // transparent.
    const D3DCOLOR picture = test_support::GradientPixel(W / 2, H / 2) | 0xFF000000u;
    const D3DCOLOR half = 0xFF000000u | ((picture >> 1) & 0x7F7F7Fu);
    struct Step {
        float at;
        bool transparent;
        D3DCOLOR centre;
    };
    const Step steps[] = {{100.0f, true, picture}, {105.0f, true, picture},
                          {110.5f, false, half},   {111.25f, false, 0xFF000000u},
                          {111.75f, false, half},  {112.5f, true, picture},
                          {115.0f, true, picture}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        show.Update(step.at);
        EXPECT_EQ(show.OverlayAlpha() == 0.0f, step.transparent);
        EXPECT_TRUE(test_support::ColorNear(Centre(), step.centre, 3));
        if (step.transparent) {
            EXPECT_EQ(BackBuffer(), drawnOver());
        }
    }
    EXPECT_EQ(show.current.Get(), show.slides[1].Get());
}

TEST_F(ShowRender, ASlideStartsOverTheWholeBackBufferWiderThanItIsHigh) {
    // The 64 x 48 back buffer: width and height differ, so a start that took one for the
    // other would leave a band of the frame uncovered.
    layer = std::make_unique<VX_2D_Light>();
    SetPicture(W, H, [](UINT, UINT) { return D3DCOLOR(0xFFFFFFFF); });  // fits exactly
    show.slides.push_back(Slide());
    show.Update(100.0f);
    const VX_2D_Light& started = *show.current->layer;
    EXPECT_FLOAT_EQ(started.Placement().Right(), float(W));
    EXPECT_FLOAT_EQ(started.Placement().Bottom(), float(H));
    Centre();
    const std::vector<D3DCOLOR> pixels = BackBuffer();
    for (UINT y : {0u, H / 2, H - 1})
        for (UINT x : {0u, W / 2, W - 1})
            EXPECT_TRUE(test_support::ColorNear(At(pixels, x, y) | 0xFF000000u, 0xFFFFFFFFu, 3))
                << x << ", " << y << ": " << std::hex << At(pixels, x, y);
}

TEST_F(ShowRender, TheHalfFadedOverlayDarkensEveryEdgePixelAsMuchAsTheMiddle) {
    // The overlay's edges lie on pixel boundaries: half way through a fade-out it darkens the
    // first and last rows and columns as much as the rest, on a single-sampled back buffer and
    // on an antialiased one (where an overlay through the edge pixels' centres left half of
    // their samples white).
    for (bool multisampled : {false, true}) {
        SCOPED_TRACE(multisampled ? "multisampled" : "single-sampled");
        if (multisampled) {
            device = d3d9_test::MakeMultisampledDevice(d3d.get(), W, H);
            ASSERT_TRUE(device);
            MakeDeviceCurrent(device.get());
        }
        layer = std::make_unique<VX_2D_Light>();
        // The back buffer's size, so that no border strip takes part of the frame.
        SetPicture(W, H, [](UINT, UINT) { return D3DCOLOR(0xFFFFFFFF); });
        VX_SlideShow_Light fading;
        fading.slides.push_back(Slide());
        fading.slides.push_back(Slide());
        fading.Update(100.0f);
        fading.Update(110.5f);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        fading.Draw(0);
        device->EndScene();
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        int wrong = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x)
                if (!test_support::ColorNear(At(pixels, x, y) | 0xFF000000u, 0xFF808080u, 3) &&
                    ++wrong <= 4)
                    ADD_FAILURE() << x << ", " << y << ": " << std::hex << At(pixels, x, y);
        EXPECT_EQ(wrong, 0);
    }
}
