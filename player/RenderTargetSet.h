// RenderTargetSet: three render-target textures of one size, a ping-pong pair (slots 0 and 1)
// and a spare (slot 2), with the selected one and the surfaces saved while rendering into
// another texture.
#pragma once

#include <array>

#include "platform/d3d9/d3d9.h"
#include "scene/ComHolder.h"

class RenderTargetSet {
public:
    // Makes the three textures at w x h, replacing any earlier ones; false for a side of 0
    // (the old textures stay) or at the first texture the device refuses (the slots not made
    // stay null). The size becomes the one the device made. A set made on demand makes only
    // the current slot here, and another slot when Select or Flip first needs it.
    bool Create(UINT w, UINT h);
    // Create, then the holder's texture (when it has one) copied into the current texture.
    void InitFromTexture(const ComHolder<IDirect3DTexture9>& source, UINT w, UINT h);
    void ReleaseTextures();
    // Makes slot i (0 to 2) current and its level 0 the device's render target 0.
    void Select(int i);
    // With clear: the current slot and the spare exchange textures, the new one is selected
    // and cleared to transparent black. Without: the pair's other slot and the spare exchange.
    // Returns the pair's other slot.
    ComHolder<IDirect3DTexture9>& Flip(bool clear);
    // Saves render target 0 and the depth-stencil surface and renders into the texture's
    // level 0 without depth-stencil.
    void BeginRenderTo(IDirect3DTexture9* texture);
    void EndRenderTo();

    UINT width = 0;
    UINT height = 0;
    ComHolder<IDirect3DTexture9> current;
    std::array<ComHolder<IDirect3DTexture9>, 3> textures;
    ComHolder<IDirect3DSurface9> savedTarget;
    ComHolder<IDirect3DSurface9> savedDepthStencil;
    int index = 0;
    // The document's sets: most of their users draw into one slot (a mask, a glow), and a
    // full-screen texture each for slots never drawn into is memory for nothing.
    bool onDemand = false;

private:
    // Makes slot i at the set's size when it has no texture; false when the device refuses.
    bool MakeSlot(std::size_t i);
};

// Render target 0 becomes level 0 of the texture; false without a texture or device.
bool SetTextureAsRenderTarget(IDirect3DTexture9* texture);
// Saves render target 0 and the depth-stencil surface (releasing earlier saved ones); restores
// and releases them.
void SaveRenderTargets(ComHolder<IDirect3DSurface9>& target, ComHolder<IDirect3DSurface9>& depth);
void RestoreRenderTargets(ComHolder<IDirect3DSurface9>& target,
                          ComHolder<IDirect3DSurface9>& depth);
