// VX_WavesFX: straight waves travelling along a direction set in degrees.
// VX_UnderwaterFX: the wobbling under-water look of the fake-underwater layer, which alone
// makes, loads and stores it (it has no reader of its own).
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "scene/MediaControl.h"

class VX_WavesFX final : public VX_FXClass<VX_WavesFX> {
public:
    static constexpr const char16_t* Name = u"VX_WavesFX";

    VX_WavesFX();
    VX_WavesFX(const VX_WavesFX& other);

    void Store(VX_IOF_Archive& archive) const override;
    // "direction", "direction_n", "frequency", "amplitude" (with the fade), "time", the quad.
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);
    // The direction (1, 0) turned by 360 - angle degrees, and its normal, or with parallel
    // set the opposite direction.
    void UpdateDirections();

    UINTSclaleTo<float> amplitude{0.00025f, 0.0f, 50};
    UINTSclaleTo<float> waveLength{0.0005f, 0.001f, 50};
    MediaParamT<unsigned int> angle{0u};
    MediaParamT<int> parallel{0};
    D3DXVECTOR4 direction{1, 0, 0, 0};
    D3DXVECTOR4 normal{0, 1, 0, 0};

private:
    void AttachControls();

    SmartCalbackCtrl<VX_WavesFX> angleControl{&VX_WavesFX::UpdateDirections};
    SmartCalbackCtrl<VX_WavesFX> parallelControl{&VX_WavesFX::UpdateDirections};
};

class VX_UnderwaterFX final : public VX_FXClass<VX_UnderwaterFX> {
public:
    static constexpr const char16_t* Name = u"VX_UnderwaterFX";

    VX_UnderwaterFX();
    // The values of the other effect, its parameters announced.
    void AssignValues(const VX_UnderwaterFX& other);

    void Store(VX_IOF_Archive& archive) const override;
    // "frequency" (two floats, the first times the picture's aspect), "amplitude", "time".
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> amplitude{0.000125f, 0.0f, 50};
    UINTSclaleTo<float> waveLength{0.002f, 0.001f, 50};
};
