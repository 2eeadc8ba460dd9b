// VX_BumpFX: lights the picture as a relief. A bump image gives the heights, a light comes
// from an azimuth and an elevation, and the relief fades in with the fade or a time wave.
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "player/TextureFrames.h"
#include "scene/KVI_SmartAngle.h"

class VX_BumpFX final : public VX_FXClass<VX_BumpFX> {
public:
    static constexpr const char16_t* Name = u"VX_BumpFX";

    VX_BumpFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The base preparation, the 2 x 2 grid, then the bump image's frames and the bump quad.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The animation clock's step, then the base clock step.
    void AdvanceTime(float objectTime) override;
    // "Background", "BumpStep", "BumpTexScale", "LightDir", "AmbientLight", "Animator",
    // "Bumpmap1"; the grid with "Main" in draw mode 0, else the screen quad with "MainFX".
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);
    // The grid over the placement quad with picture coordinates, and the bump texture scale:
    // the quad's left and top in picture coordinates, one over its width and height (0 for
    // a side without extent).
    void BuildBumpQuad();
    // (1 / width, 1 / height) of the bump image; 0 for a side of no pixels.
    void BumpStep(float out[2]) const;
    // The relief's strength of appearance: the fade, or the time wave of kind + 1 times the
    // fade.
    float Appearance() const;

    MediaParamT<int> animatorMode{1};
    MediaParamT<int> waveKind{1};
    UINTSclaleTo<float> strength{0.1f, 0.0f, 100};
    VX_ImageFileLink bumpLink;
    KVI_SmartAngle elevation;
    KVI_SmartAngle azimuth;
    // Its own clock (step, running time, and in elapsed the object time of the last step).
    MediaSpeedParam animationSpeed;
    ComHolder<IDirect3DTexture9> spareTexture;
    TextureFrames bumpFrames;
    float bumpTexScale[4] = {0, 0, 0, 0};
};
