// VX_DayToNight: tints the picture towards night: it multiplies by one colour, soft-lights
// with another and desaturates, the whole eased in with the object's fade along a quarter
// sine.
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "scene/SmartCOLORREF.h"
#include "scene/SmartColorHSB.h"

class VX_DayToNight final : public VX_FXClass<VX_DayToNight> {
public:
    static constexpr const char16_t* Name = u"VX_DayToNight";

    VX_DayToNight() = default;

    void Store(VX_IOF_Archive& archive) const override;
    // The base preparation, then a 2 x 2 grid over the placement quad.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override { PrepareGrid(mask); }
    // The common parameters, "mul_color", "soft_light_color", "Fade", "Disaturate", then
    // the grid (draw mode 0) or the screen quad.
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);
    // sin(fade x pi / 2).
    float EasedFade() const;

    SmartCOLORREF multiplyColour{0u};
    SmartColorHSB softLightColour;
    UINTSclaleTo<float> desaturation{0.01f, 0.0f, 0};
};
