/*
 * Keeps one Direct3D 9 vertex buffer and replaces it only when the present one does not fit the
 * request. Callers fill it between Lock and Unlock. Create and Release end an open lock
 * themselves, so a pointer from Lock must not be used after either.
 */
#include "player/VertexBufferHolder.h"

#include "player/CurrentDevice.h"

namespace {

bool MadeOn(IDirect3DVertexBuffer9* buffer, IDirect3DDevice9* device) {
    IDirect3DDevice9* owner = nullptr;
    if (FAILED(buffer->GetDevice(&owner)) || !owner) return false;
    // GetDevice added a reference; only the address is compared, so it is dropped at once.
    owner->Release();
    return owner == device;
}

}  // namespace

void VertexBufferHolder::Create(UINT n, UINT stride, DWORD newFvf, DWORD newUsage,
                                D3DPOOL newPool) {
    Unlock();
    vertexCount = n;
    IDirect3DDevice9* device = CurrentD3DDevice();
    const UINT bytes = n * stride;
    if (buffer && bytes <= capacity && newFvf == fvf && newUsage == usage && newPool == pool &&
        MadeOn(buffer.Get(), device))
        return;
    buffer.Release();
    // Stays 0 if creation fails, so the holder counts as empty.
    capacity = 0;
    if (!device || bytes == 0) return;
    if (FAILED(device->CreateVertexBuffer(bytes, newUsage, newFvf, newPool, buffer.Out(), nullptr)))
        return;
    capacity = bytes;
    fvf = newFvf;
    usage = newUsage;
    pool = newPool;
}

void VertexBufferHolder::CreateRhwBuffer(UINT n, DWORD newUsage, D3DPOOL newPool) {
    Create(n, sizeof(RhwTexturedVertex), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, newUsage,
           newPool);
}

void VertexBufferHolder::Release() {
    Unlock();
    buffer.Release();
    capacity = 0;
    vertexCount = 0;
}

void* VertexBufferHolder::Lock(UINT bytes) {
    if (locked) return locked;
    if (bytes > capacity) bytes = 0;
    if (!buffer || FAILED(buffer->Lock(0, bytes, &locked, 0))) locked = nullptr;
    return locked;
}

void VertexBufferHolder::Unlock() {
    if (!locked) return;
    buffer->Unlock();
    locked = nullptr;
}

BYTE AlphaByte(float alpha) {
    // The negated test also catches NaN. An alpha of 0.5 gives 127.5, cut to 127.
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 1.0f) return 255;
    return BYTE(alpha * 255.0f);
}
