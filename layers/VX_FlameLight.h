// VX_FlameLight: a 2D light layer that puts a band of fire along the bottom of the picture,
// drawn right after the background so the slide's objects lie over it, and can run the whole
// finished frame through a heat shimmer on its way to the back buffer. FlameDistortion: that
// shimmer, a bump-map shader over a full-picture quad with a clock of its own.
#pragma once

#include "layers/VX_FireFX.h"
#include "player/LayerQuad.h"
#include "player/VX_2D_Light.h"

class FlameDistortion {
public:
    // The quad's buffer, the bump texture and the effect of the current document; whether
    // an effect is held.
    bool Restore();
    // The quad over a w x h picture; the aspect h / w.
    void SetSize(float width, float height);
    // One clock step, then "stenght", "Offset" and "bump_scale" on the effect. Nothing while
    // no effect is held.
    void Advance(float t);
    // "Background", "Bumpmap" and technique "BumpmapDistortLow2" over the quad.
    void Draw(IDirect3DTexture9* background);

    LayerQuad quad;
    VX_ImageFileLink bumpMap{62, VX_FX_Constructor::Module};
    VX_HLSLEffectFile effectFile{63, VX_FX_Constructor::Module};
    // Its clock: step, running time, and in elapsed the layer time of the last step.
    MediaSpeedParam speed;
    UINTSclaleTo<float> strength{0.002f, 0.0f, 25};
    UINTSclaleTo<float> bumpScale{-0.009f, 1.0f, 88};
    ComHolder<ID3DXEffect> effect;
    ComHolder<IDirect3DTexture9> bumpTexture;
    float aspect = 1.0f;

    FlameDistortion() { speed.Configure(0.001f, 0.0f, 50); }
};

class VX_FlameLight final : public VX_2D_Light {
public:
    static constexpr int CurrentVersion = 2;

    VX_FlameLight();

    void Store(VX_IOF_Archive& archive) const override;
    // The base resources, the flame quad, the distortion (its switch turned off when its
    // effect cannot be made), the view, and the fire's effect and textures.
    void RestoreDeviceResources() override;
    void SetDefaultStates() override;
    // The distortion pass of the off-screen frame onto the back buffer, then the borders.
    void DrawViewBorders(int argument) override;
    // The picture, then the fire when the flame switch is on.
    void DrawBackground(int argument) override;
    // The fire's clock, the camera, the distortion's clock and parameters.
    void Update(float t) override;
    bool CollectBounds(std::vector<BoundsRect>& bounds) override;
    bool WantsOffscreen() override { return distortionSwitch.value == 1; }
    // The base view, the distortion quad and the flame band over the picture.
    void ResetView() override;

    // Own fields, the fire (version 2) and the "VX_2D_Light" section.
    bool Load(VX_IOF_Archive& archive, int version);
    // Top and bottom of the flame band for a picture of height h.
    void FlameBand(float h, float& top, float& bottom) const;

    MediaParamT<int> flameSwitch{1};
    MediaParamT<int> distortionSwitch{1};
    MediaParamT<unsigned int> flameOffset{0u};
    VX_FireFX fire;
    FlameDistortion distortion;
    LayerQuad flameQuad;
};
