/*
 * Redirects one object's drawing into a texture and hands that texture back. The owner sets width
 * and height and calls OnResetDevice to get a texture; BeginRender and EndRender then bracket the
 * drawing.
 */
#include "player/KVI_PrerenderSurface.h"

#include "player/CurrentDevice.h"
#include "player/RenderTargetSet.h"
#include "scene/VX_ABRender.h"

KVI_PrerenderSurface::~KVI_PrerenderSurface() {
    texture.Release();
    savedTarget.Release();
    savedDepthStencil.Release();
}

void KVI_PrerenderSurface::OnLostDevice() {
    texture.Release();
    account.Release();
}

void KVI_PrerenderSurface::OnResetDevice() {
    // Drops the old texture and its allowance first, so a resize does not count both sizes.
    OnLostDevice();
    if (width > 0 && height > 0 && account.Take(double(width) * double(height)))
        CreateRenderTargetTexture(texture, width, height);
}

void KVI_PrerenderSurface::BeginRender(VX_ABRender& renderer) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!texture || !device) return;
    // A second begin before the end keeps the surfaces saved by the first, so the end still
    // returns to the target drawn before.
    if (!rendering) SaveRenderTargets(savedTarget, savedDepthStencil);
    if (!SetTextureAsRenderTarget(texture.Get())) {
        // Only a failed first begin undoes the save; during a running capture the surfaces are
        // still needed by EndRender.
        if (!rendering) RestoreRenderTargets(savedTarget, savedDepthStencil);
        return;
    }
    device->SetDepthStencilSurface(nullptr);
    // Pushed once per capture, because EndRender pops a single view.
    if (!rendering) renderer.PushView(width, height, 3);
    rendering = true;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
}

ComHolder<IDirect3DTexture9>& KVI_PrerenderSurface::EndRender(VX_ABRender& renderer) {
    if (rendering) {
        RestoreRenderTargets(savedTarget, savedDepthStencil);
        renderer.PopView();
        rendering = false;
    }
    // Returned even when no capture was running, so the holder may be empty.
    return texture;
}
