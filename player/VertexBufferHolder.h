// VertexBufferHolder: a vertex buffer with its vertex count and the pointer of its current
// lock; the buffer part shared by the screen quads, the quad meshes and the grids.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "scene/ComHolder.h"

struct VertexBufferHolder {
    // A buffer for n vertices of the stride and FVF on the current device. The held buffer is
    // kept when it was made on that device with the FVF, usage and pool and has room for n
    // vertices, so refilling a quad or mesh of the same size allocates nothing. On failure
    // the holder is empty.
    void Create(UINT n, UINT stride, DWORD fvf, DWORD usage, D3DPOOL pool);
    // n vertices of 28 bytes, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1.
    void CreateRhwBuffer(UINT n, DWORD usage, D3DPOOL pool);
    void Release();

    // Locks the first `bytes` of the buffer (0 or more than it holds: the whole buffer), so
    // that the unlock sends only those to the device; null (and nothing locked) when there is
    // no buffer or the lock fails. A buffer already locked stays locked as it was.
    void* Lock(UINT bytes = 0);
    void Unlock();
    template <class V>
    V* LockAs(UINT count = 0) {
        return static_cast<V*>(Lock(count * UINT(sizeof(V))));
    }

    ComHolder<IDirect3DVertexBuffer9> buffer;
    void* locked = nullptr;
    UINT vertexCount = 0;

private:
    UINT capacity = 0;  // bytes
    DWORD fvf = 0;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
};

// The 20-byte pre-transformed coloured vertex and the 28-byte textured one.
struct RhwColorVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
struct RhwTexturedVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(RhwColorVertex) == 20 && sizeof(RhwTexturedVertex) == 28);

// Alpha 0..1 as a colour's alpha byte, truncated; values outside (or NaN) are clamped first.
BYTE AlphaByte(float alpha);
inline D3DCOLOR WithAlpha(D3DCOLOR color, float alpha) {
    return (color & 0x00FFFFFFu) | (D3DCOLOR(AlphaByte(alpha)) << 24);
}
