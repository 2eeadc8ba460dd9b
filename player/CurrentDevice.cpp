/*
 * Keeps one process-wide record of the device being rendered to, and runs queries and texture work
 * on it. The functions after MakeDeviceCurrent take no device parameter, so the right device has
 * to be made current before they are called. Without a device the descriptions come back zeroed, a
 * render target request returns D3DERR_INVALIDCALL and a copy is an empty holder.
 */
#include "player/CurrentDevice.h"

#include "platform/d3dx9/d3dx9tex.h"

CurrentDevice& GetCurrentDevice() {
    static CurrentDevice current;
    return current;
}

IDirect3DDevice9* CurrentD3DDevice() { return GetCurrentDevice().device; }

void MakeDeviceCurrent(IDirect3DDevice9* device) {
    CurrentDevice& current = GetCurrentDevice();
    current.device = device;
    // The pointer must already be stored, since GetBackBufferDesc asks the current device.
    const D3DSURFACE_DESC desc = GetBackBufferDesc();
    current.backBufferWidth = desc.Width;
    current.backBufferHeight = desc.Height;
    current.renderTargetScale = 3;
}

namespace {

D3DSURFACE_DESC DescOf(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    if (surface) {
        surface->GetDesc(&desc);
        // GetBackBuffer and GetRenderTarget add a reference to the surface; one left behind would
        // make a later device Reset fail.
        surface->Release();
    }
    return desc;
}

}  // namespace

D3DSURFACE_DESC GetBackBufferDesc() {
    IDirect3DSurface9* surface = nullptr;
    if (IDirect3DDevice9* device = CurrentD3DDevice())
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    return DescOf(surface);
}

D3DSURFACE_DESC GetRenderTargetDesc() {
    IDirect3DSurface9* surface = nullptr;
    if (IDirect3DDevice9* device = CurrentD3DDevice()) device->GetRenderTarget(0, &surface);
    return DescOf(surface);
}

HRESULT CreateRenderTargetTexture(ComHolder<IDirect3DTexture9>& holder, UINT w, UINT h) {
    // Released first, so the old target's memory is free for the new one and no failure leaves a
    // stale texture behind.
    holder.Release();
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return D3DERR_INVALIDCALL;
    return device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 holder.Out(), nullptr);
}

ComHolder<IDirect3DTexture9> CopyTextureResized(const ComHolder<IDirect3DTexture9>& source, UINT w,
                                                UINT h, D3DFORMAT format) {
    ComHolder<IDirect3DTexture9> copy;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!source || !device) return copy;
    if (FAILED(D3DXCreateTexture(device, w, h, 0, 0, format, D3DPOOL_MANAGED, copy.Out())))
        return ComHolder<IDirect3DTexture9>();
    ComHolder<IDirect3DSurface9> from, to;
    if (FAILED(source->GetSurfaceLevel(0, from.Out())) ||
        FAILED(copy->GetSurfaceLevel(0, to.Out())) ||
        FAILED(D3DXLoadSurfaceFromSurface(to.Get(), nullptr, nullptr, from.Get(), nullptr, nullptr,
                                          D3DX_FILTER_TRIANGLE, 0)))
        return ComHolder<IDirect3DTexture9>();
    return copy;
}
