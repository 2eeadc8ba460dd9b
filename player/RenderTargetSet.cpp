/*
 * Manages a ping-pong pair of render-target textures with a spare, and redirects the device to
 * them. Create makes the slots, Select binds one, and Flip exchanges textures between slots rather
 * than copying pixels. BeginRenderTo and EndRenderTo bracket drawing into a texture outside this
 * rotation, using the saved surfaces.
 */
#include "player/RenderTargetSet.h"

#include <utility>

#include "platform/d3dx9/d3dx9tex.h"
#include "player/CurrentDevice.h"

bool SetTextureAsRenderTarget(IDirect3DTexture9* texture) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!texture || !device) return false;
    ComHolder<IDirect3DSurface9> level;
    if (FAILED(texture->GetSurfaceLevel(0, level.Out()))) return false;
    return SUCCEEDED(device->SetRenderTarget(0, level.Get()));
}

void SaveRenderTargets(ComHolder<IDirect3DSurface9>& target, ComHolder<IDirect3DSurface9>& depth) {
    target.Release();
    depth.Release();
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    // The getters add a reference, which the holders own until RestoreRenderTargets releases them.
    // A device with no depth surface bound leaves null here, and restoring that null unbinds depth
    // again.
    if (FAILED(device->GetRenderTarget(0, target.Out()))) target.Release();
    if (FAILED(device->GetDepthStencilSurface(depth.Out()))) depth.Release();
}

void RestoreRenderTargets(ComHolder<IDirect3DSurface9>& target,
                          ComHolder<IDirect3DSurface9>& depth) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    // Without a saved target neither surface is touched, so a restore with no matching save
    // changes nothing on the device.
    if (device && target) {
        device->SetRenderTarget(0, target.Get());
        device->SetDepthStencilSurface(depth.Get());
    }
    target.Release();
    depth.Release();
}

bool RenderTargetSet::Create(UINT w, UINT h) {
    if (w == 0 || h == 0) return false;
    width = w;
    height = h;
    // The old textures go before the new ones are made, so both sets never need memory together. A
    // failure below therefore leaves current null.
    ReleaseTextures();
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (onDemand && i != std::size_t(index)) continue;
        if (FAILED(CreateRenderTargetTexture(textures[i], w, h))) return false;
    }
    current = textures[std::size_t(index)];
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(current->GetLevelDesc(0, &desc))) {
        width = desc.Width;
        height = desc.Height;
    }
    return true;
}

void RenderTargetSet::InitFromTexture(const ComHolder<IDirect3DTexture9>& source, UINT w, UINT h) {
    Create(w, h);
    if (!source) return;
    width = w;
    height = h;
    if (!current) return;
    ComHolder<IDirect3DSurface9> from, to;
    if (SUCCEEDED(source->GetSurfaceLevel(0, from.Out())) &&
        SUCCEEDED(current->GetSurfaceLevel(0, to.Out())))
        D3DXLoadSurfaceFromSurface(to.Get(), nullptr, nullptr, from.Get(), nullptr, nullptr,
                                   D3DX_FILTER_TRIANGLE, 0);
}

void RenderTargetSet::ReleaseTextures() {
    current.Release();
    for (ComHolder<IDirect3DTexture9>& texture : textures) texture.Release();
}

bool RenderTargetSet::MakeSlot(std::size_t i) {
    if (textures[i]) return true;
    if (width == 0 || height == 0) return false;
    return SUCCEEDED(CreateRenderTargetTexture(textures[i], width, height));
}

void RenderTargetSet::Select(int i) {
    if (i < 0 || i > 2) return;
    if (onDemand) MakeSlot(std::size_t(i));
    index = i;
    current = textures[std::size_t(i)];
    SetTextureAsRenderTarget(current.Get());
}

ComHolder<IDirect3DTexture9>& RenderTargetSet::Flip(bool clear) {
    // 0 gives 1 and 1 gives 0; with the spare selected, 2 gives 1.
    const std::size_t other = std::size_t((index + 1) % 2);
    if (onDemand) {
        // Both slots must be filled before the exchange, or a null texture would be swapped into
        // the pair.
        MakeSlot(other);
        MakeSlot(2);
    }
    if (clear) {
        // With index 0 and slots A, B, C this gives C, B, A: the picture just drawn moves to the
        // spare and B is returned. Select must follow, because current and the device still refer
        // to A.
        std::swap(textures[std::size_t(index)], textures[2]);
        Select(index);
        // If the slot has no texture, Select left the device's earlier target bound, and clearing
        // would wipe that one.
        if (IDirect3DDevice9* device = CurrentD3DDevice(); device && current)
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    } else {
        // A, B, C becomes A, C, B and C is returned. The selected slot is untouched, so the
        // device's target stays valid.
        std::swap(textures[other], textures[2]);
    }
    return textures[other];
}

void RenderTargetSet::BeginRenderTo(IDirect3DTexture9* texture) {
    // There is one pair of saved surfaces, so these calls cannot nest: a second begin before
    // EndRenderTo would drop the first target saved.
    SaveRenderTargets(savedTarget, savedDepthStencil);
    if (SetTextureAsRenderTarget(texture)) {
        if (IDirect3DDevice9* device = CurrentD3DDevice()) device->SetDepthStencilSurface(nullptr);
    }
}

void RenderTargetSet::EndRenderTo() { RestoreRenderTargets(savedTarget, savedDepthStencil); }
