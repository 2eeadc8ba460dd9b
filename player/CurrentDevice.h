// The process-wide current device (the device of the monitor being rendered) with its
// back-buffer size and render-target size factor, and small queries and texture routines
// on it.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "scene/ComHolder.h"

struct CurrentDevice {
    IDirect3DDevice9* device = nullptr;  // not owned: the shell owns its devices
    UINT backBufferWidth = 0;
    UINT backBufferHeight = 0;
    // Off-screen targets are tried at this many times the back buffer, then fewer.
    int renderTargetScale = 3;
};

// Process-wide; the shell points it at a monitor's device before rendering that monitor.
CurrentDevice& GetCurrentDevice();
IDirect3DDevice9* CurrentD3DDevice();
// Makes the device current: the pointer, its back buffer's size, the factor 3.
void MakeDeviceCurrent(IDirect3DDevice9* device);

// The current device's back buffer 0 of swap chain 0, or render target 0; a zeroed
// description when there is no device or no such surface.
// Runs `draw` with D3DRS_MULTISAMPLEANTIALIAS off, then puts the state back. Quads whose
// edges lie on pixel centres (the picture's border strips, full-frame passes) then cover each
// pixel whole or not at all on a multisampled target, as on a single-sample one; antialiased,
// a strip beside the picture reaches half of the picture's edge pixels, and a full-frame pass
// only half of the first row and column.
template <class Draw>
void WithoutAntialiasing(IDirect3DDevice9* device, Draw draw) {
    DWORD saved = TRUE;
    device->GetRenderState(D3DRS_MULTISAMPLEANTIALIAS, &saved);
    device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    draw();
    device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, saved);
}

D3DSURFACE_DESC GetBackBufferDesc();
D3DSURFACE_DESC GetRenderTargetDesc();

// Replaces the holder's texture with a w x h, one-level A8R8G8B8 render target in the default
// pool of the current device (null on failure).
HRESULT CreateRenderTargetTexture(ComHolder<IDirect3DTexture9>& holder, UINT w, UINT h);

// A managed w x h copy (full mip chain) of the source's level 0, filtered; an empty source or
// a failure gives an empty holder.
ComHolder<IDirect3DTexture9> CopyTextureResized(const ComHolder<IDirect3DTexture9>& source, UINT w,
                                                UINT h, D3DFORMAT format);
