// VX_WaterFX: a water surface drawn from a bump map that circles slowly, with refraction
// constants, two wave directions, shadows, a highlight vector and a colour tint.
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "scene/MediaControl.h"

class VX_WaterFX final : public VX_FXClass<VX_WaterFX> {
public:
    static constexpr const char16_t* Name = u"VX_WaterFX";

    // The refraction held where the shader constants have no finite value: below the
    // smallest raw (at 0 "P1" and "P2" are infinite) it is raised to raw 1's value, and from
    // 1 (raw 10000) up, where "P2" divides by zero or takes the root of a negative number, it
    // is held at raw 9999's value. Every value in between passes unchanged.
    static constexpr float LeastRefraction = 0.0001f;
    static constexpr float MostRefraction = 0.9999f;

    VX_WaterFX();
    VX_WaterFX(const VX_WaterFX& other);

    void Store(VX_IOF_Archive& archive) const override;
    // The bump map's current frame from the document, then the base.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The base step, then the bump transform turned by 4.5 radians per unit of effect time.
    void AdvanceTime(float objectTime) override;
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);
    // (1, 0) turned by the angle in degrees.
    void UpdateDirection();

    UINTSclaleTo<float> refraction{0.0001f, 0.0f, 20};
    UINTSclaleTo<float> bumpMotion{0.001f, 0.0f, 20};
    UINTSclaleTo<float> secondWave{0.00025f, 0.0f, 20};
    UINTSclaleTo<float> firstWaveLength{0.0005f, 0.001f, 20};
    MediaParamT<unsigned int> angle{40u};
    UINTSclaleTo<float> shadows{0.01f, 0.0f, 0};
    UINTSclaleTo<float> highlight{0.1f, 0.0f, 0};
    MediaParamT<unsigned long> colour{0xFFFFFFul};
    VX_ImageFileLink bumpMap{89, Module};
    ComHolder<IDirect3DTexture9> bumpTexture;
    float bumpTransform[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR4 direction{1, 0, 0, 0};

private:
    SmartCalbackCtrl<VX_WaterFX> angleControl{&VX_WaterFX::UpdateDirection};
};
