// KVI_PrerenderEffect and its family: the off-screen textures and passes of glowing objects.
// KVI_BlurEffect captures a picture into a texture reduced by a quality percentage and blurs
// it with a separable Gaussian in an effect; KVI_BlurSurface sizes itself by the view;
// KVI_InnerGlowEffect blurs what lies outside an object's mask and draws the glow only inside
// that mask. The owner loads the effect (the techniques "GaussianBlurVFirst", "GaussianBlurH",
// "GaussianBlurV", "InnerGlowFirstStep", "MaskedNormalEffect") and hands it over.
#pragma once

#include "platform/d3dx9/d3dx9effect.h"
#include "player/KVI_LosableObj.h"
#include "player/TargetAccount.h"
#include "scene/ComHolder.h"
#include "scene/MediaControl.h"
#include "scene/MediaParam.h"
#include "scene/SmartCOLORREF.h"
#include "scene/VX_ABRender.h"

class KVI_PrerenderEffect : public KVI_LosableObj {
public:
    // Holds a reference to the effect in place of the earlier one.
    void SetEffect(ID3DXEffect* newEffect);

    // Saves render target 0 and the depth-stencil surface for the capture that follows.
    void BeginCapture(VX_ABRender& renderer);
    // Puts the saved surfaces back and pops the view the capture pushed.
    void EndCapture(VX_ABRender& renderer);
    bool Capturing() const { return capturing; }

    int viewWidth = 0;
    int viewHeight = 0;
    unsigned int blurWidth = 0;
    unsigned int blurHeight = 0;
    ComHolder<IDirect3DSurface9> savedTarget;
    ComHolder<IDirect3DSurface9> savedDepthStencil;
    ComHolder<ID3DXEffect> effect;

protected:
    KVI_PrerenderEffect() = default;
    ~KVI_PrerenderEffect() = default;

    // Renders into level 0 of the texture without depth-stencil, cleared to transparent black.
    static bool Target(IDirect3DTexture9* texture);
    // Every pass of the technique over the renderer's screen quad, reading `source` as
    // "Texture".
    void DrawPass(VX_ABRender& renderer, IDirect3DTexture9* source, D3DXHANDLE technique);

private:
    bool capturing = false;
};

class KVI_BlurEffect : public KVI_PrerenderEffect {
public:
    KVI_BlurEffect() = default;
    ~KVI_BlurEffect() = default;

    void OnLostDevice() override { ReleaseTextures(); }
    // The textures again, when the owner draws through them.
    void OnResetDevice() override {
        if (wanted) CreateTextures();
    }

    // The view size reduced by min(quality, 80) percent, at least 1 on each side.
    void ComputeBlurSize();
    // Makes A and B at the blur size; false when a side is 0, the show's allowance has no room
    // for them or the device refuses one.
    bool CreateTextures();
    void ReleaseTextures();
    // Starts capturing into A at the blur size; false (nothing started) without textures.
    bool BeginScene(VX_ABRender& renderer);
    // Blurs A (through B): a vertical and a horizontal pass, then n more pairs, and ends the
    // capture. The blurred picture is in A.
    void RunBlurPasses(VX_ABRender& renderer, int n);
    // The blur size follows a new quality at once, and so do the textures when wanted.
    void OnQualityChanged();

    // Size reduction in percent.
    MediaParamT<unsigned int> quality{0u};
    // False while the owner does not draw through the textures (a glow switched off): device
    // resets, view and quality changes then make none, and a screen-sized pair per object
    // that never glows is not held. The owner sets it again before its first draw through
    // them.
    bool wanted = true;
    ComHolder<IDirect3DTexture9> blurTextureA;
    ComHolder<IDirect3DTexture9> blurTextureB;
    // What A and B hold of the show's allowance.
    TargetAccount blurAccount;

protected:
    // The picture size of the current view state, truncated; false when a side is 0.
    bool TakeViewSize();
};

class KVI_BlurSurface final : public KVI_BlurEffect {
public:
    KVI_BlurSurface();
    ~KVI_BlurSurface();

    // When the view size is known and the textures are wanted: the blur size and the textures.
    void OnResetDevice() override;
    // Takes the view size from the current view state, then as OnResetDevice.
    void OnViewResize() override;
    // Before a draw through the surface: wanted from now on, and the textures made when
    // missing, at the current view's size or else the last one known. False without them.
    bool Use();

private:
    SmartCalbackCtrl<KVI_BlurSurface> qualityControl{&KVI_BlurSurface::OnQualityChanged};
};

class KVI_InnerGlowEffect : public KVI_BlurEffect {
public:
    KVI_InnerGlowEffect();
    ~KVI_InnerGlowEffect();

    // The mask is a default-pool texture too: it goes with A and B and comes back on reset
    // (when wanted).
    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnViewResize() override {
        if (wanted) ResizeToView();
    }

    // The blur size from the view's picture size, the mask at the view's size.
    void ResizeToView();
    // Starts capturing the object's mask at the view's size; false without a mask.
    bool BeginMask(VX_ABRender& renderer);
    // Turns the mask into what lies outside it at the blur size and blurs that (three more
    // pass pairs), ending the capture.
    void RunGlowPasses(VX_ABRender& renderer);
    // The glow colour inside the mask, as strong as the blurred outside reaches in, drawn on
    // the owner's target.
    void DrawMasked(VX_ABRender& renderer);

    SmartCOLORREF glowColour{0};
    ComHolder<IDirect3DTexture9> maskTexture;
    UINT maskWidth = 0;
    UINT maskHeight = 0;
    TargetAccount maskAccount;

private:
    // The mask at its size, when the show's allowance has room for it and the device makes it.
    bool CreateMask();
    SmartCalbackCtrl<KVI_InnerGlowEffect> qualityControl{&KVI_InnerGlowEffect::OnQualityChanged};
};
