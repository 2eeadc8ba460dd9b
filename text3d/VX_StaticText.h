// The static-object texts: a text image on the single quad of a static particle object, drawn
// through the built-in text effect with an optional shadow. VX_StaticText shows the text over
// a background picture; VX_ScrollingTex moves the text through its quad once per period of
// its time line; VX_TextLink adds a hand cursor and a click test over its quad.
#pragma once

#include <cstdint>

#include "particles/controls/KVI_StaticObject.h"
#include "scene/MediaDirection.h"
#include "scene/SmartCOLORREF.h"

class VX_IOF_Archive;

// The text record of a static text: kept with the object, none of it is used for drawing.
struct StaticTextParams {
    MediaParamT<kvi_string> text{kvi_string()};
    MediaParamT<kvi_string> faceName{kvi_string()};
    MediaParamT<unsigned int> height{0u};
    MediaParamT<int> weight{0};
    MediaParamT<int> style{0};
    MediaParamT<COLORREF> fontColour{0u};
    MediaParamT<int> values[3] = {MediaParamT<int>{0}, MediaParamT<int>{0}, MediaParamT<int>{0}};
    MediaParamT<COLORREF> colour1{0u};
    MediaParamT<unsigned int> unsignedValues[2] = {MediaParamT<unsigned int>{0u},
                                                   MediaParamT<unsigned int>{0u}};
    MediaParamT<int> intValue{0};
    MediaParamT<COLORREF> colour2{0u};
    MediaParamT<unsigned int> unsignedValue{0u};
};

// Fields 1 to 12 of the text section, stored directly.
void ReadStaticTextParams(VX_IOF_Archive& archive, StaticTextParams& p);

class VX_StaticText : public KVI_StaticObject {
public:
    VX_StaticText();
    VX_StaticText(const VX_StaticText&) = default;

    KVI_ParticleSystemCtrl* Clone() const override { return new VX_StaticText(*this); }
    // The effect becomes the built-in text effect, whatever the archive named; then the
    // pictures, the effect and the quad as for any single-quad control.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The background (picture 2) with "Main", then the text without shift.
    void Render(VX_ABRender* renderer, int& depth) override;
    bool Load(VX_IOF_Archive& archive, int version);

    // The text (picture 1) moved by (sx, sy) in texture coordinates: its shadow first when
    // the shadow is on, then the text itself.
    void DrawText(VX_ABRender& renderer, float sx, float sy);
    void ReloadPictures() { params.LoadPictureTextures(); }

    // The frames of picture i (0 the text, 1 the background), null when absent.
    const TextureFrames* Picture(std::size_t i) const {
        return i < params.frames.size() ? &params.frames[i] : nullptr;
    }

    StaticTextParams textParams;
    MediaParamT<int> shadowOn{0};
    SmartCOLORREF shadowColour{0u};
    MediaParamT<unsigned int> shadowAmount{0u};
    MediaDirection shadowDirection;
    SmartCOLORREF colour3{0u};
    SmartCOLORREF colour4{0u};
    MediaParamT<unsigned int> value5{0u};
    MediaParamT<unsigned int> value6{0u};

protected:
    // Layer 0 with the technique, the pass's texture set to the picture's current frame;
    // nothing without the picture or its texture.
    void DrawPass(VX_ABRender& renderer, const TextureFrames* picture, const char* technique);
    void LinkTextEffect();
};

class VX_ScrollingTex : public VX_StaticText {
public:
    VX_ScrollingTex() = default;
    VX_ScrollingTex(const VX_ScrollingTex&) = default;

    KVI_ParticleSystemCtrl* Clone() const override { return new VX_ScrollingTex(*this); }
    void Restart() override;
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The scroll clock, the quad's colour, and the offset moving at the rate that takes the
    // text across the quad in one period; restarts while there is no period or it is hidden.
    void Update(float t) override;
    // The text only, shifted along the scroll axis.
    void Render(VX_ABRender* renderer, int& depth) override;
    // The quad's corners with texture coordinates that show the text one texel per scene unit
    // along the scroll axis; sets the start offset.
    void WriteQuad() override;
    bool Load(VX_IOF_Archive& archive, int version);

    bool Vertical() const { return scrollDirection.value == 0 || scrollDirection.value == 1; }

    MediaParamT<int> scrollDirection{0};
    float scrollOffset = 0.0f;
    float scrollRate = 0.0f;
    float spare = 0.0f;
    float startOffset = 0.0f;
};

class VX_TextLink : public VX_StaticText {
public:
    VX_TextLink() = default;
    VX_TextLink(const VX_TextLink&) = default;

    KVI_ParticleSystemCtrl* Clone() const override { return new VX_TextLink(*this); }
    // 1 with the hand cursor over the quad while the time line shows; else 0.
    int OnMouseMove(int x, int y) override;
    void OnMouseClick(int x, int y) override { lastClick = ClickResult(x, y); }
    // What a click at (x, y) answers: true while the time line is hidden, else the hit test.
    bool ClickResult(int x, int y) const;
    // (x, y) taken back through the view's inverse placement falls inside corners 0 and 3.
    bool HitTest(float x, float y) const;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> linkValue{0u};
    bool lastClick = false;
};
