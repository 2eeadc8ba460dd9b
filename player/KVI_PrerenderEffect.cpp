/*
 * Renders glow pictures off screen and blurs them by drawing back and forth between two textures.
 * A capture saves the device's surfaces, redirects drawing into a texture and pushes a view; the
 * blur passes finish it by restoring both. For a plain blur the order is BeginScene, the owner's
 * drawing, RunBlurPasses. For an inner glow it is BeginMask, the drawing, RunGlowPasses, then
 * DrawMasked on the restored target. Sizes come from the current view state and are remembered, so
 * the textures can be made again after a device reset.
 */
#include "player/KVI_PrerenderEffect.h"

#include <algorithm>

#include "player/CurrentDevice.h"
#include "player/RenderTargetSet.h"
#include "player/ViewState.h"

namespace {

// The size of the view: the target rectangle the current view state lays the scene into.
bool ViewTargetSize(UINT& w, UINT& h) {
    const ViewState* view = GetCurrentViewState();
    // The negated comparisons also turn away NaN, which a plain "less than 1" test would let
    // through.
    if (!view || !(view->targetWidth >= 1.0f) || !(view->targetHeight >= 1.0f)) return false;
    w = UINT(std::min(view->targetWidth, 16384.0f));
    h = UINT(std::min(view->targetHeight, 16384.0f));
    return true;
}

void Clear() {
    if (IDirect3DDevice9* device = CurrentD3DDevice())
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
}

// Size 1920 at 80 percent gives 1920 * 20 / 100 = 384; size 3 gives 0.6, which truncates to 0 and
// is raised to 1. The percentage must not exceed 100, because the unsigned subtraction would wrap.
unsigned int Reduced(int size, unsigned int percent) {
    const std::int64_t reduced = std::int64_t(float(std::int64_t(size) * (100 - percent)) / 100.0f);
    return unsigned(std::clamp<std::int64_t>(reduced, 1, 16384));
}

}  // namespace

// ---- KVI_PrerenderEffect ----------------------------------------------------------------

void KVI_PrerenderEffect::SetEffect(ID3DXEffect* newEffect) {
    if (newEffect) newEffect->AddRef();
    effect.Attach(newEffect);
}

// Pushes no view itself: the caller pushes exactly one afterwards, which EndCapture pops.
void KVI_PrerenderEffect::BeginCapture(VX_ABRender&) {
    SaveRenderTargets(savedTarget, savedDepthStencil);
    capturing = true;
}

void KVI_PrerenderEffect::EndCapture(VX_ABRender& renderer) {
    RestoreRenderTargets(savedTarget, savedDepthStencil);
    renderer.PopView();
    capturing = false;
}

bool KVI_PrerenderEffect::Target(IDirect3DTexture9* texture) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || !SetTextureAsRenderTarget(texture)) return false;
    // Direct3D 9 does not allow a depth-stencil surface smaller than the render target, and the
    // one bound before may not fit this texture.
    device->SetDepthStencilSurface(nullptr);
    Clear();
    return true;
}

void KVI_PrerenderEffect::DrawPass(VX_ABRender& renderer, IDirect3DTexture9* source,
                                   D3DXHANDLE technique) {
    // Without an effect the pass draws nothing and the target stays as Target cleared it.
    if (!effect) return;
    effect->SetTexture("Texture", source);
    effect->SetTechnique(technique);
    renderer.DrawFx(renderer.GetScreenQuad(), &effect);
}

// ---- KVI_BlurEffect ---------------------------------------------------------------------

void KVI_BlurEffect::ComputeBlurSize() {
    const unsigned int r = std::min(quality.value, 80u);
    blurWidth = Reduced(viewWidth, r);
    blurHeight = Reduced(viewHeight, r);
}

bool KVI_BlurEffect::CreateTextures() {
    // The old pair goes first, so its share of the allowance is free again before the new pair
    // asks for room.
    ReleaseTextures();
    if (blurWidth == 0 || blurHeight == 0) return false;
    // One request covers both textures, and the product is formed in double so that large sides
    // cannot overflow 32 bits.
    if (!blurAccount.Take(2.0 * double(blurWidth) * double(blurHeight))) return false;
    const HRESULT a = CreateRenderTargetTexture(blurTextureA, blurWidth, blurHeight);
    const HRESULT b = CreateRenderTargetTexture(blurTextureB, blurWidth, blurHeight);
    return SUCCEEDED(a) && SUCCEEDED(b) && blurTextureA && blurTextureB;
}

void KVI_BlurEffect::ReleaseTextures() {
    blurTextureA.Release();
    blurTextureB.Release();
    blurAccount.Release();
}

void KVI_BlurEffect::OnQualityChanged() {
    ComputeBlurSize();
    // Released even when not wanted: textures of the old size would no longer match blurWidth and
    // blurHeight, which set the pushed view and the shader's texel size.
    ReleaseTextures();
    if (wanted) CreateTextures();
}

bool KVI_BlurEffect::TakeViewSize() {
    const ViewState* view = GetCurrentViewState();
    if (!view) return false;
    const int w = int(std::clamp(view->pictureWidth, 0.0f, 16384.0f));
    const int h = int(std::clamp(view->pictureHeight, 0.0f, 16384.0f));
    // A side of 0.9 truncates to 0 and is refused here, before the members change, so the last
    // good size survives.
    if (w == 0 || h == 0) return false;
    viewWidth = w;
    viewHeight = h;
    return true;
}

bool KVI_BlurEffect::BeginScene(VX_ABRender& renderer) {
    if (!blurTextureA || !blurTextureB || Capturing()) return false;
    BeginCapture(renderer);
    Target(blurTextureA.Get());
    renderer.PushView(blurWidth, blurHeight, 3);
    Clear();
    return true;
}

void KVI_BlurEffect::RunBlurPasses(VX_ABRender& renderer, int n) {
    if (!Capturing()) return;
    if (effect) {
        effect->SetFloat("TexW", float(blurWidth));
        effect->SetFloat("TexH", float(blurHeight));
    }
    IDirect3DTexture9* a = blurTextureA.Get();
    IDirect3DTexture9* b = blurTextureB.Get();
    // Source and target always differ, since a texture cannot be read while it is being rendered
    // into.
    auto pass = [&](IDirect3DTexture9* target, IDirect3DTexture9* source, D3DXHANDLE technique) {
        if (Target(target)) DrawPass(renderer, source, technique);
    };
    pass(b, a, "GaussianBlurVFirst");
    pass(a, b, "GaussianBlurH");
    // Each pair reads A into B and B back into A, so the result lands in A for any n. With n = 3
    // that makes four pairs, eight passes.
    for (int i = 0; i < n; ++i) {
        pass(b, a, "GaussianBlurV");
        pass(a, b, "GaussianBlurH");
    }
    EndCapture(renderer);
}

// ---- KVI_BlurSurface --------------------------------------------------------------------

KVI_BlurSurface::KVI_BlurSurface() { qualityControl.Attach(quality, this); }
KVI_BlurSurface::~KVI_BlurSurface() { ReleaseTextures(); }

void KVI_BlurSurface::OnResetDevice() {
    if (!wanted || viewWidth == 0 || viewHeight == 0) return;
    ComputeBlurSize();
    CreateTextures();
}

void KVI_BlurSurface::OnViewResize() {
    if (TakeViewSize()) OnResetDevice();
}

bool KVI_BlurSurface::Use() {
    wanted = true;
    if (!blurTextureA || !blurTextureB) {
        // The result can be ignored: on failure the earlier size stays, and OnResetDevice gives up
        // if there is none.
        TakeViewSize();
        OnResetDevice();
    }
    return blurTextureA && blurTextureB;
}

// ---- KVI_InnerGlowEffect ----------------------------------------------------------------

KVI_InnerGlowEffect::KVI_InnerGlowEffect() { qualityControl.Attach(quality, this); }
KVI_InnerGlowEffect::~KVI_InnerGlowEffect() { ReleaseTextures(); }

// Default-pool textures must all be released before Direct3D 9 can reset the device, so the mask
// goes together with the blur pair.
void KVI_InnerGlowEffect::OnLostDevice() {
    ReleaseTextures();
    maskTexture.Release();
    maskAccount.Release();
}

void KVI_InnerGlowEffect::OnResetDevice() {
    if (!wanted || viewWidth == 0 || viewHeight == 0) return;
    ComputeBlurSize();
    CreateTextures();
    // The mask size is the one the last ResizeToView stored; it is zero until then and no mask is
    // made.
    if (maskWidth && maskHeight) CreateMask();
}

bool KVI_InnerGlowEffect::CreateMask() {
    maskTexture.Release();
    if (!maskAccount.Take(double(maskWidth) * double(maskHeight))) return false;
    return SUCCEEDED(CreateRenderTargetTexture(maskTexture, maskWidth, maskHeight)) && maskTexture;
}

void KVI_InnerGlowEffect::ResizeToView() {
    if (!TakeViewSize()) return;
    ComputeBlurSize();
    CreateTextures();
    // The mask follows the target rectangle, not the picture size used for the blur. If that
    // rectangle is unusable, the mask keeps its earlier size and texture.
    UINT w = 0, h = 0;
    if (!ViewTargetSize(w, h)) return;
    maskWidth = w;
    maskHeight = h;
    CreateMask();
}

bool KVI_InnerGlowEffect::BeginMask(VX_ABRender& renderer) {
    // The blur pair is required already here, because RunGlowPasses draws the finished mask
    // straight into A.
    if (!maskTexture || !blurTextureA || !blurTextureB || Capturing()) return false;
    BeginCapture(renderer);
    Target(maskTexture.Get());
    renderer.PushView(maskWidth, maskHeight, 3);
    Clear();
    return true;
}

void KVI_InnerGlowEffect::RunGlowPasses(VX_ABRender& renderer) {
    if (!Capturing()) return;
    // Views stay balanced: this pops the one BeginMask pushed, each later push replaces a popped
    // view, and the last is popped by EndCapture inside RunBlurPasses.
    renderer.PopView();
    Target(blurTextureA.Get());
    renderer.PushView(blurWidth, blurHeight, 3);
    Clear();
    DrawPass(renderer, maskTexture.Get(), "InnerGlowFirstStep");
    renderer.PopView();
    renderer.PushView(blurWidth, blurHeight, 3);
    RunBlurPasses(renderer, 3);
}

void KVI_InnerGlowEffect::DrawMasked(VX_ABRender& renderer) {
    if (!effect || !maskTexture || !blurTextureA) return;
    const COLORREF c = glowColour.value;
    const float colour[4] = {float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f,
                             float(GetBValue(c)) / 255.0f, float(glowColour.Alpha()) / 255.0f};
    effect->SetTexture("Mask", maskTexture.Get());
    effect->SetTexture("Texture", blurTextureA.Get());
    // The blur passes left the blur size in these parameters, so the mask's size has to be set
    // again before this draw.
    effect->SetFloat("TexW", float(maskWidth));
    effect->SetFloat("TexH", float(maskHeight));
    effect->SetFloatArray("Color", colour, 4);
    effect->SetTechnique("MaskedNormalEffect");
    renderer.DrawFx(renderer.GetScreenQuad(), &effect);
}
