// VX_FireFX: animated fire drawn with a pattern and a noise texture scrolling at three rates,
// in two colours. As a scene object it covers an 8 x 8 grid over its placement quad, its
// brightness and density following the fade; embedded in the flame layer it is drawn over the
// layer's flame quad with the fire's own look (AsEffect).
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "scene/SmartCOLORREF.h"

class LayerQuad;

class VX_FireFX final : public VX_FXClass<VX_FireFX> {
public:
    static constexpr const char16_t* Name = u"VX_FireFX";

    static constexpr int CurrentVersion = 3;

    VX_FireFX();
    VX_FireFX(const VX_FireFX& other);
    // Member by member, as the flame layer takes a fire it has read: parameter values with
    // their history, scaled values announced, textures and effect shared.
    void Assign(const VX_FireFX& other);

    void Store(VX_IOF_Archive& archive) const override;
    // Effect and mask, the pattern and noise textures, the 8 x 8 grid.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The grid over the placement quad, u from 0 to 1 / pattern width.
    void BuildQuad() override;
    // The scene fire over the grid: technique "Main" with colours, brightness and density.
    void Draw(VX_ABRender* renderer) override;

    // The flame layer's fire over the mesh: technique "AsEffect".
    void AsEffect(VX_ABRender* renderer, LayerQuad& mesh);
    // "WorldViewProj" and "ViewProj" for the frame, "Noise", "Pattern", "c11" to "c13".
    void BindFireMatrices(const D3DXMATRIX& frameWorld);

    // Versions 2 and 3 read the own fields (version 2 the placement quad and spare value
    // too), every version the base section.
    bool Load(VX_IOF_Archive& archive, int version);
    // The record body (version 3) after the class header.
    void Save3(VX_IOF_Archive& archive) const;
    // The pattern width used for the grid: never below one raw step, so a width of 0 spans
    // 100 patterns rather than infinitely many.
    float PatternWidth() const;

    SmartCOLORREF firstColour{0x0000FFFFu};
    SmartCOLORREF secondColour{0x000000FFu};
    MediaParamT<int> fireMode{0};
    VX_ImageFileLink patternLink{93, Module};
    VX_ImageFileLink noiseLink{8, Module};
    UINTSclaleTo<float> density{0.01f, -1.0f, 100};
    UINTSclaleTo<float> brightness{0.02f, 0.0f, 15};
    UINTSclaleTo<float> patternWidth{0.01f, 0.0f, 100};
    ComHolder<IDirect3DTexture9> patternTexture;
    ComHolder<IDirect3DTexture9> noiseTexture;

private:
    // Runs the draw with the device's clip planes off, restoring them afterwards.
    template <class F>
    void WithoutClipPlanes(F draw);
};
