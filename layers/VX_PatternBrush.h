// VX_PatternBrush: tiles a still or animated picture over the frame, sized, rotated,
// mirrored and shifted, mixed with a colour whose alpha can follow the fade.
// VX_PatternBrushC: the same effect filed under its own class name.
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "player/TextureFrames.h"

class VX_PatternBrush : public VX_FXClass<VX_PatternBrush> {
public:
    static constexpr const char16_t* Name = u"VX_PatternBrush";

    VX_PatternBrush();

    void Store(VX_IOF_Archive& archive) const override;
    // The base, then the pattern's frames from the document.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The base step, then at most one frame further when the current frame's delay passed.
    void AdvanceTime(float objectTime) override;
    void Draw(VX_ABRender* renderer) override;
    // Nothing to draw without a picture.
    bool CanDraw() const override { return effect.Get() && frames.height != 0; }

    bool Load(VX_IOF_Archive& archive, int version);

    VX_ImageFileLink pattern;
    MediaParamT<int> mirrorVertically{0};
    MediaParamT<int> mirrorHorizontally{0};
    MediaParamT<unsigned int> angle{0u};
    UINTSclaleTo<float> size{0.01f, 0.0f, 100};
    UINTSclaleTo<float> offsetX{-0.01f, 0.0f, 0};
    UINTSclaleTo<float> offsetY{0.01f, 0.0f, 0};
    DocImageFrames frames;
    unsigned int frameIndex = 0;
    float frameStart = 0.0f;

protected:
    void StoreFields(VX_IOF_Archive& archive) const;
};

class VX_PatternBrushC final : public VX_PatternBrush {
public:
    void Store(VX_IOF_Archive& archive) const override;
    const char16_t* ClassName() const override { return u"VX_PatternBrushC"; }

    // A whole "VX_PatternBrush" record follows: its header (ignored), then its fields.
    bool Load(VX_IOF_Archive& archive, int version);
};
