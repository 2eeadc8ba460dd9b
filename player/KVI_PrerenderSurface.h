// KVI_PrerenderSurface: an off-screen A8R8G8B8 render target of the owner's size into which
// one object draws itself between BeginRender and EndRender; made again after a device reset.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "player/KVI_LosableObj.h"
#include "player/TargetAccount.h"
#include "scene/ComHolder.h"

class VX_ABRender;

class KVI_PrerenderSurface : public KVI_LosableObj {
public:
    KVI_PrerenderSurface() = default;
    ~KVI_PrerenderSurface();

    void OnLostDevice() override;
    // Makes the texture again at width x height (null when a side is 0, the show's allowance
    // has no room for it or the device refuses it).
    void OnResetDevice() override;

    // Saves the device's render target and depth-stencil surface, renders into the texture
    // without depth-stencil, lays the renderer's view out for the texture's size (mode 3) and
    // clears to transparent black. Without a texture nothing happens; a second begin before
    // the end keeps the first one's saved surfaces and view.
    void BeginRender(VX_ABRender& renderer);
    // Puts the saved surfaces back, restores the renderer's view and returns the texture.
    ComHolder<IDirect3DTexture9>& EndRender(VX_ABRender& renderer);

    unsigned int width = 0;
    unsigned int height = 0;
    ComHolder<IDirect3DTexture9> texture;
    ComHolder<IDirect3DSurface9> savedTarget;
    ComHolder<IDirect3DSurface9> savedDepthStencil;
    // What the texture holds of the show's allowance.
    TargetAccount account;

private:
    bool rendering = false;
};
