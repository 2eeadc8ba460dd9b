// VX_HeatDistortion: air shimmer. A bump image from the resource module scrolls diagonally
// on a clock of its own and displaces the picture by a strength.
#pragma once

#include "layers/VX_FX_Constructor.h"

class VX_HeatDistortion final : public VX_FXClass<VX_HeatDistortion> {
public:
    static constexpr const char16_t* Name = u"VX_HeatDistortion";

    VX_HeatDistortion();

    void Store(VX_IOF_Archive& archive) const override;
    // The base preparation, the 2 x 2 grid, and the bump image 62 of the module.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The base clock step, then the same step on the rising clock.
    void AdvanceTime(float objectTime) override;
    // The common parameters, "stenght", "Offset", "bump_scale", "Bumpmap", then the grid
    // (draw mode 0) or the screen quad.
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);

    // Its own clock: step, running time (the "Offset") and, in elapsed, the object time of
    // the last step.
    MediaSpeedParam risingSpeed;
    UINTSclaleTo<float> strength{0.002f, 0.0f, 0};
    UINTSclaleTo<float> bumpScale{-0.009f, 1.0f, 0};
    ComHolder<IDirect3DTexture9> bumpTexture;
};
