// VX_SimpleMesh<V> and VX_IndexedMesh<V>: frame nodes with a vertex buffer (and a 16-bit index
// buffer) on the current device; the quad meshes of particle layers and sprite arrays are
// VX_IndexedMesh<DX_V::PCT>.
#pragma once

#include <algorithm>
#include <cstdint>

#include "player/VertexBufferHolder.h"
#include "scene/VX_Frame.h"

namespace DX_V {
// Position, colour and texture coordinates: 24 bytes, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1.
struct PCT {
    static constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(PCT) == 24);
}  // namespace DX_V

// Makes (or keeps, when it has room and was made on the current device: *kept) a write-only
// managed 16-bit index buffer of `bytes`; false when there is none afterwards.
bool CreateIndexBuffer16(ComHolder<IDirect3DIndexBuffer9>& holder, UINT& capacity, UINT bytes,
                         bool* kept);

template <class V>
class VX_SimpleMesh : public VX_Frame {
public:
    // Replaces the buffer by one of n vertices with the given usage and pool.
    void RecreateVertexBuffer(UINT n, DWORD usage, D3DPOOL pool) {
        vertices.Release();
        vertices.Create(n, sizeof(V), V::Fvf, usage, pool);
    }
    // n vertices, write-only and managed; the buffer is kept when it already has room, so a
    // mesh refilled every frame allocates nothing. The mesh becomes an empty triangle list.
    void CreateVertexBuffer(UINT n) {
        vertices.Create(n, sizeof(V), V::Fvf, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
        primitiveType = D3DPT_TRIANGLELIST;
        primitiveCount = 0;
    }

    VertexBufferHolder vertices;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    int primitiveCount = 0;
};

template <class V>
class VX_IndexedMesh : public VX_SimpleMesh<V> {
public:
    // 16-bit indices reach 65536 vertices: 16383 quads of four.
    static constexpr UINT MaxQuads = 16383;

    VX_IndexedMesh() = default;
    VX_IndexedMesh(const VX_IndexedMesh&) = default;
    VX_IndexedMesh& operator=(const VX_IndexedMesh&) = default;
    ~VX_IndexedMesh() {
        indexBuffer.Release();
        this->vertices.Release();
    }

    // n quads (at most MaxQuads) of four vertices, two triangles each with the indices 4j,
    // 4j+1, 4j+2, 4j+2, 4j+1, 4j+3. When the buffers already hold n quads nothing is made or
    // written again.
    void SetQuadCount(UINT n) {
        n = std::min(n, MaxQuads);
        this->CreateVertexBuffer(4 * n);
        indexedPrimitiveCount = int(2 * n);
        bool kept = false;
        if (!CreateIndexBuffer16(indexBuffer, indexCapacity, 12 * n, &kept)) {
            quadIndicesWritten = 0;
            return;
        }
        if (kept && quadIndicesWritten >= n) return;
        quadIndicesWritten = 0;
        void* data = nullptr;
        if (FAILED(indexBuffer->Lock(0, 0, &data, 0))) return;
        auto* indices = static_cast<std::uint16_t*>(data);
        for (UINT j = 0; j < n; ++j) {
            const auto base = std::uint16_t(4 * j);
            const std::uint16_t quad[6] = {base,
                                           std::uint16_t(base + 1),
                                           std::uint16_t(base + 2),
                                           std::uint16_t(base + 2),
                                           std::uint16_t(base + 1),
                                           std::uint16_t(base + 3)};
            std::copy(quad, quad + 6, indices + 6 * j);
        }
        indexBuffer->Unlock();
        quadIndicesWritten = n;
    }

    ComHolder<IDirect3DIndexBuffer9> indexBuffer;
    int indexedPrimitiveCount = 0;
    void* lockedIndices = nullptr;

protected:
    UINT indexCapacity = 0;  // bytes

private:
    UINT quadIndicesWritten = 0;
};
