// The light effects. VX_LightFX brightens the picture by a multiplier that pulses with a sine,
// blinks or flickers with noise. VX_LightFX_II blends a colour over the frame in one of five
// blend techniques, with the same kinds of pulsing. VX_LightWaveFX moves a band of that
// colour back and forth between two points.
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "platform/d3dx9/d3dx9math.h"

class VX_LightFX final : public VX_FXClass<VX_LightFX> {
public:
    static constexpr const char16_t* Name = u"VX_LightFX";

    VX_LightFX();

    void Store(VX_IOF_Archive& archive) const override;
    // "multiplier" = fade x intensity x the pulse, then the screen quad.
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);
    // 0..1: pulse mode 0 a sine of 0.2 x the effect time, 1 that sine as on or off, 2 or more
    // noise.
    float Pulse() const;

    UINTSclaleTo<float> intensity{0.01f, 0.0f, 40};
    MediaParamT<int> pulseMode{0};
};

class VX_LightFX_II : public VX_FXClass<VX_LightFX_II> {
public:
    static constexpr const char16_t* Name = u"VX_LightFX_II";

    // The techniques of blend modes 0 to 4.
    static constexpr const char* BlendTechniques[5] = {
        "Blend_Normal", "Blend_Screen", "Blend_ColorDodge", "Linear_Dodge", "Blend_Sum"};
    static constexpr int CurrentVersion = 2;

    VX_LightFX_II() = default;

    void Store(VX_IOF_Archive& archive) const override;
    // The base preparation, then a 2 x 2 grid over the placement quad.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override { PrepareGrid(mask); }
    // "BlendColor", "Mask", "Background", the blend technique, the screen quad.
    void Draw(VX_ABRender* renderer) override;
    // Every blend mode but the normal one mixes with the frame drawn so far.
    bool NeedsBackground() override { return blendMode.value > 0; }
    bool KeepsBackground() override { return false; }
    // The frame is handed over whenever it was asked for, except in a spare-target run,
    // where the layer hands it over itself; so every counted switch is taken.
    bool SwapsBeforeDraw() override { return NeedsBackground() && drawMode.value != 2; }

    // Own fields, then the base section; a version 1 record takes the effect file 190 and
    // its blend mode 3 becomes 4. False when the record is cut short.
    bool Load(VX_IOF_Archive& archive, int version);
    // The record body after the class header: own fields and the base section.
    void SaveFields(VX_IOF_Archive& archive) const;
    // fade x (pulse mode 1 a sine of 0.2 x the effect time, 2 that sine as on or off, 3
    // noise, any other value steady 1).
    float Pulse() const;
    // The colour's bytes, lowest first, over 255.
    void ColourComponents(float rgb[3]) const;

    UINTSclaleTo<float> amount{0.01f, 0.0f, 0};
    MediaParamT<int> pulseMode{0};
    MediaParamT<int> blendMode{0};
    MediaParamT<unsigned long> colour{0ul};
};

class VX_LightWaveFX final : public VX_FXClass<VX_LightWaveFX, VX_LightFX_II> {
public:
    static constexpr const char16_t* Name = u"VX_LightWaveFX";

    VX_LightWaveFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The clock step, then the band's position between the points and its direction.
    void AdvanceTime(float objectTime) override;
    // "WaveDir", "WavePos", "BgSize", "WaveFreq", "BlendColor", "Mask", "Background",
    // technique "Blend_Normal", the screen quad.
    void Draw(VX_ABRender* renderer) override;
    // Its one technique lays the band over the target and reads no frame.
    bool NeedsBackground() override { return false; }

    // The points, the wave length, then a whole "VX_LightFX_II" record.
    bool Load(VX_IOF_Archive& archive, int version);
    // pi over the wave length in pixels; a wave length of 0 counts as one pixel.
    float WaveFrequency() const;

    MediaParamT<D3DXVECTOR3> start{D3DXVECTOR3(0, 0, 0)};
    MediaParamT<D3DXVECTOR3> end{D3DXVECTOR3(0, 0, 0)};
    MediaParamT<unsigned int> waveLength{0u};
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};
};
