// VX_MoveFX: shifts the picture along its direction, constantly forwards or backwards or
// swinging between two amplitudes on a time wave, scaled by the fade.
// VX_WaterfallFX: falling water: translucent copies of the frame sliding along the direction
// on a sawtooth and fading in and out, over a noise pass whose map drifts the same way.
#pragma once

#include <vector>

#include "layers/VX_DirectionBased.h"
#include "scene/SmartCOLORREF.h"
#include "scene/VX_FileLink3.h"

class VX_MoveFX final : public VX_FXClass<VX_MoveFX, VX_DirectionBased> {
public:
    static constexpr const char16_t* Name = u"VX_MoveFX";

    VX_MoveFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The base step, then the shift along the direction for the mode and the fade.
    void AdvanceTime(float objectTime) override;
    // "Direction" = the shift, then the screen quad.
    void Draw(VX_ABRender* renderer) override;

    // Versions 1 and 2 lack the back amplitude (it takes the forward one) and number the
    // modes from the sine: their 0, 1 and 2 are 3, 4 and 5 now.
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<int> moveMode{0};
    UINTSclaleTo<float> backAmplitude{0.0002f, 0.0f, 0};
    float shift[2] = {0, 0};
};

class VX_WaterfallFX final : public VX_FXClass<VX_WaterfallFX, VX_DirectionBased> {
public:
    static constexpr const char16_t* Name = u"VX_WaterfallFX";

    struct Layer {
        float shiftX = 0, shiftY = 0, translucency = 0;
    };

    VX_WaterfallFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The layer list sized to the layer count, the noise map's texture, the base's prepare,
    // then a 2 x 2 grid over the placement quad.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The base step, then each layer's place on the sawtooth and the noise map's drift.
    void AdvanceTime(float objectTime) override;
    // The noise pass and one colour-wave draw per layer, over the grid.
    void Draw(VX_ABRender* renderer) override;
    // Nothing to draw while switched off or with neither layers nor noise: the frame then
    // stays where it is rather than being handed over for a draw that never comes.
    bool CanDraw() const override;

    bool Load(VX_IOF_Archive& archive, int version);

    // Most layers a prepare makes. Any count can be drawn, each layer one more draw of the
    // quad per frame, but the count comes from the record unchecked: billions would allocate
    // and draw without bound. 1024 copies (a thousandth of a cycle apart) are far past what a
    // waterfall shows and still draw within a frame; larger counts are held there.
    static constexpr unsigned int MaxLayers = 1024;

    UINTSclaleTo<float> translucency{-0.01f, 1.0f, 0};
    MediaParamT<unsigned int> layerCount{0u};
    UINTSclaleTo<float> noiseAmplitude{0.0001f, 0.0f, 0};
    UINTSclaleTo<float> reserve{1.0f, 0.0f, 0};
    UINTSclaleTo<float> threshold{-0.001f, 1.0f, 0};
    VX_ImageFileLink noiseMap;
    SmartCOLORREF baseColour{0};
    MediaParamT<int> off{0};
    std::vector<Layer> layers;
    ComHolder<IDirect3DTexture9> noiseTexture;
    float noiseShift[2] = {0, 0};
};
