// The text sprites: a line of text shown as the one sprite of an anchored FX control, its image
// a texture the document keeps under the object's text key. VX_StaticTextConstructor stands at
// its centre; VX_ScrollingTextConstructor runs the text through its sprite in one of four
// directions; VX_TextLinkConstructor shows a hand cursor and answers clicks over its sprite.
// FontMediaParam is the observable font description they carry.
#pragma once

#include "scene/FontData.h"
#include "scene/GuidKey.h"
#include "scene/SmartCOLORREF.h"
#include "sprites/VX_FXParticleSystemCtrl.h"

class FontMediaParam : public MediaParamT<FontData> {
public:
    FontMediaParam() : MediaParamT<FontData>(FontData{}) {}
};

class VX_StaticTextConstructor : public VX_StatBaseFXCtrl {
public:
    // The text effect of common_res.dll, used when the archive's link names no effect of ours.
    static constexpr int TextSpriteEffectId = 294;

    // A red sprite whose time line fades its alpha, with a fresh text key.
    VX_StaticTextConstructor();
    VX_StaticTextConstructor(const VX_StaticTextConstructor&) = default;

    // The text record, (v < 2) the legacy timing, (v > 2) the text key, then the anchored
    // section; a version-1 record with an on time gets a random time line of its timing.
    bool Load(VX_IOF_Archive& archive, int version);

    // A fresh text key while the object is not yet placed; the effect; the one placement; the
    // text texture kept under the key (none when the document does not know the key).
    void ReloadResources() override;
    // The sprite at the centre, of the control's width and height, in the sprite colour with
    // the alpha byte times the sprite's alpha factor.
    void UpdateSprite(SpriteRecord& sprite) override;
    // Modulated stage 0, inverse-source-alpha destination blend, "CommonVretexColor" with the
    // text texture; draws the sprite itself and returns false. Nothing without an effect or a
    // text texture.
    bool SetupEffect(VX_ABRender* renderer, ParticleGeomArray& array) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_StaticTextConstructor(*this); }

    MediaParamT<int> valueA{0};
    MediaParamT<int> valueB{0};
    MediaParamT<kvi_string> text{kvi_string()};
    FontMediaParam font;
    SmartCOLORREF textColour{0x000000};
    MediaParamT<unsigned int> unsignedValue{0u};
    ComHolder<IDirect3DTexture9> textTexture;
    GuidKey textKey;

protected:
    // The current time line is hidden.
    bool Hidden() const;
    // The effect ready for a draw of the text: false without an effect or a text texture.
    bool CanDraw() const { return effect && textTexture; }
};

class VX_ScrollingTextConstructor : public VX_StaticTextConstructor {
public:
    VX_ScrollingTextConstructor() = default;
    VX_ScrollingTextConstructor(const VX_ScrollingTextConstructor&) = default;

    // Duration, direction, (v > 1) texture height and width, then the static text section.
    bool Load(VX_IOF_Archive& archive, int version);

    // The static sprite, the scroll offsets moved by the view clock's step over the duration
    // (both 0 while hidden), the shader shift, and the texture ranges that show the text
    // image at one texel per scene unit.
    void UpdateSprite(SpriteRecord& sprite) override;
    // "ScrollText" with the text texture and the shift; draws the sprite itself, returns false.
    bool SetupEffect(VX_ABRender* renderer, ParticleGeomArray& array) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_ScrollingTextConstructor(*this); }

    // The seconds of view clock one pass takes: the stored duration, 1 for a stored 0 (the
    // least the authoring side stores).
    float Duration() const;
    // The text image's size in texels along u and v: the stored size, else that of the text
    // texture, else 0 (the sprite then shows the whole texture).
    float TextureWidth() const;
    float TextureHeight() const;

    MediaParamT<unsigned int> scrollDuration{0u};
    MediaParamT<int> direction{0};  // 0 and 1 horizontal, 2 and 3 vertical
    float textureHeight = 0.0f;
    float textureWidth = 0.0f;
    float shift[2] = {0.0f, 0.0f};  // horizontal, vertical; in texture coordinates
    float verticalOffset = 1.0f / 3.0f;
    float horizontalOffset = 0.0f;
};

class VX_TextLinkConstructor : public VX_StaticTextConstructor {
public:
    VX_TextLinkConstructor() = default;
    VX_TextLinkConstructor(const VX_TextLinkConstructor&) = default;

    // The link value, then the static text section.
    bool Load(VX_IOF_Archive& archive, int version);

    // (x, y) in window pixels, scaled to the back buffer and taken into the scene, lies within
    // half the width and half the height of the centre (bounds included).
    bool HitTest(float x, float y) override;
    // 1 with the hand cursor over the text while the time line shows; else 0.
    int OnMouseMove(int x, int y) override;
    void OnMouseClick(int x, int y) override { lastClick = ClickResult(x, y); }
    // What a click answers: true while the time line is hidden, else the hit test.
    bool ClickResult(int x, int y);
    VX_ParticleSystemCtrl* Clone() const override { return new VX_TextLinkConstructor(*this); }

    MediaParamT<unsigned int> linkValue{0u};
    bool lastClick = false;
};
