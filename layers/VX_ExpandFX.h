// The distortions about a centre point: VX_ExpandFX zooms the picture out of or into the
// centre, VX_RadialWaveFX sends rings out from it, VX_RotationFX turns the picture about it
// (optionally on a tilted ellipse) and VX_BendFX bends the picture about it by an angle.
#pragma once

#include "layers/VX_CentralBased.h"

class VX_ExpandFX final : public VX_FXClass<VX_ExpandFX, VX_CentralBased> {
public:
    static constexpr const char16_t* Name = u"VX_ExpandFX";

    VX_ExpandFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The base step, then the signed amplitude for the mode and the fade.
    void AdvanceTime(float objectTime) override;
    // The common parameters, "Center", "amplitude" = (x, 0) outwards or (0, |x|) inwards.
    void Draw(VX_ABRender* renderer) override;

    // Version 1 numbers the modes from the triangle wave: its mode m is m + 2 now.
    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> amplitude{0.005f, 0.0f, 50};
    UINTSclaleTo<float> backAmplitude{0.005f, 0.0f, 0};
    MediaParamT<int> expandMode{0};
    float currentAmplitude = 0.0f;
};

class VX_RadialWaveFX final : public VX_FXClass<VX_RadialWaveFX, VX_CentralBased> {
public:
    static constexpr const char16_t* Name = u"VX_RadialWaveFX";

    VX_RadialWaveFX();

    void Store(VX_IOF_Archive& archive) const override;
    // "bg_scale_factor", "center", "frequency", "amplitude" with the fade, "time".
    void Draw(VX_ABRender* renderer) override;

    // Version 1 holds no fields of its own.
    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> amplitude{0.00025f, 0.0f, 50};
    UINTSclaleTo<float> waveLength{0.0001f, 0.001f, 50};
    UINTSclaleTo<float> ringScale{1.0f, 25.0f, 50};
    MediaParamT<unsigned int> spareValue{0u};
    MediaParamT<int> waveDirection{0};
};

class VX_RotationFX final : public VX_FXClass<VX_RotationFX, VX_CentralBased> {
public:
    static constexpr const char16_t* Name = u"VX_RotationFX";

    VX_RotationFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The base step; the rotation is the effect time, negated when reversed.
    void AdvanceTime(float objectTime) override;
    // "coord_transf" (the turn on the tilted ellipse), "offset", "mix_color".
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);

    // The ellipse ratio k; a raw 0 would stretch by nothing and divide by zero, so it turns
    // on a circle.
    float EllipseRatio() const;

    UINTSclaleTo<float> ellipseRatio{0.001f, 0.0f, 0};
    MediaParamT<unsigned int> tiltAngle{0u};
    MediaParamT<int> reverse{0};
    float rotation = 0.0f;
};

class VX_BendFX final : public VX_FXClass<VX_BendFX, VX_CentralBased> {
public:
    static constexpr const char16_t* Name = u"VX_BendFX";

    VX_BendFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The centre's prepare, then a 2 x 2 grid over the placement quad.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override { PrepareGrid(mask); }
    // The base step, then the angle for the mode (mode 0 bends by -a1, mode 1 by +a1).
    void AdvanceTime(float objectTime) override;
    // The common parameters, "Center", "Angle" with the fade, "Bend"; grid or screen.
    void Draw(VX_ABRender* renderer) override;

    // Version 1 numbers the modes from the sine: its mode m is m + 3 now.
    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> bendAngle{0.002f, 0.0f, 0};
    UINTSclaleTo<float> backBendAngle{0.002f, 0.0f, 0};
    UINTSclaleTo<float> bendStrength{0.02f, 0.0f, 0};
    MediaParamT<int> bendMode{0};
    float currentAngle = 0.0f;
};
