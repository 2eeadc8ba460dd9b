// The deformations about a line through a centre: VX_StretchFX stretches the picture away
// from the line by a signed amplitude; VX_PerspectiveFX tilts it about the line as if it
// turned in depth.
#pragma once

#include "layers/VX_CentralBased.h"

class VX_StretchFX final : public VX_FXClass<VX_StretchFX, VX_LineBased> {
public:
    static constexpr const char16_t* Name = u"VX_StretchFX";

    VX_StretchFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The centre's prepare, both lines, then a 2 x 2 grid over the placement quad.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override { PrepareGrid(mask); }
    // The base step, then the amplitude for the mode (mode 0 is -a2, mode 1 +a1) and fade.
    void AdvanceTime(float objectTime) override;
    // The line parameters and "amplitude"; grid or screen.
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<int> stretchMode{0};
    UINTSclaleTo<float> amplitude{0.01f, 0.0f, 0};
    UINTSclaleTo<float> backAmplitude{0.01f, 0.0f, 0};
    float currentAmplitude = 0.0f;
};

class VX_PerspectiveFX final : public VX_FXClass<VX_PerspectiveFX, VX_LineBased> {
public:
    static constexpr const char16_t* Name = u"VX_PerspectiveFX";

    VX_PerspectiveFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The centre's prepare, both lines with Lt left unnormalised, a 2 x 2 grid.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The line parameters, "amplitude" (the shrink towards the line) and "p_amplitude" (the
    // perspective term) of the turning angle; grid or screen.
    void Draw(VX_ABRender* renderer) override;

    // Version 1 has a side switch in place of the mode and no back turn: it becomes mode 3
    // (a sine) swinging to one side only, or to both when the switch is neither 0 nor 1.
    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> turn{0.002f, 0.0f, 0};
    UINTSclaleTo<float> backTurn{0.002f, 0.0f, 0};
    UINTSclaleTo<float> depth{10.0f, 0.0f, 0};
    MediaParamT<int> turnMode{0};
};
