// The three effects that cycle once per 2 pi of effect time ("Shift" is the cycle's
// fraction): VX_KestrelLinear along a direction, VX_KestrelRadial on one of two axes about a
// centre, VX_KestrelVortical as a vortex on a tilted ellipse about a centre.
#pragma once

#include "layers/VX_CentralBased.h"
#include "layers/VX_DirectionBased.h"

// The fraction of the 2 pi cycle that the effect time has reached.
float KestrelShift(float effectTime);

class VX_KestrelLinear final : public VX_FXClass<VX_KestrelLinear, VX_DirectionBased> {
public:
    static constexpr const char16_t* Name = u"VX_KestrelLinear";

    VX_KestrelLinear();

    void Store(VX_IOF_Archive& archive) const override;
    // The base's prepare, then a 2 x 2 grid over the placement quad.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override { PrepareGrid(mask); }
    // The common parameters, "Direction" = direction x amplitude, "Shift"; grid or screen.
    void Draw(VX_ABRender* renderer) override;

    // The record is the "VX_DirectionBased" section.
    bool Load(VX_IOF_Archive& archive, int version);
};

class VX_KestrelRadial final : public VX_FXClass<VX_KestrelRadial, VX_CentralBased> {
public:
    static constexpr const char16_t* Name = u"VX_KestrelRadial";

    VX_KestrelRadial();

    void Store(VX_IOF_Archive& archive) const override;
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override { PrepareGrid(mask); }
    // The common parameters, "Center", "Amplitude" = (A, 0) or (0, A) by the axis, "Shift".
    void Draw(VX_ABRender* renderer) override;

    // Version 1 has no axis switch: it is 0 then.
    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> amplitude{0.005f, 0.0f, 0};
    MediaParamT<int> axis{0};
};

class VX_KestrelVortical final : public VX_FXClass<VX_KestrelVortical, VX_CentralBased> {
public:
    static constexpr const char16_t* Name = u"VX_KestrelVortical";

    VX_KestrelVortical();

    void Store(VX_IOF_Archive& archive) const override;
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override { PrepareGrid(mask); }
    // The common parameters, "Center", the ellipse's turn "r_matrix2" and its inverse
    // "r_matrix3", "ElipsDeform", "Amplitude" (negated when reverse is 1), "Shift".
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> deformation{0.001f, 0.0f, 0};
    MediaParamT<unsigned int> ellipseAngle{0u};
    MediaParamT<int> reverse{0};
    UINTSclaleTo<float> amplitude{0.005f, 0.0f, 0};
};
