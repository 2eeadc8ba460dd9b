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
