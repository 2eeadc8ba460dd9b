/*
 * Draws the first primitives triangles of an index and vertex buffer pair that may hold more.
 * Quads go through LockQuads, which sizes both buffers and hands out the vertices to fill; with
 * ReserveBuffers the caller writes its own indices and must set primitives itself. customIndices
 * remembers which way the index buffer was last used, so that the quad pattern is restored when a
 * caller switches back.
 */
#include "particles/engine/CountedMesh.h"

#include <algorithm>

#include "player/CurrentDevice.h"
#include "player/ViewState.h"

void CountedMesh::SetCountedQuads(UINT n) {
    n = std::min(n, MaxQuads);
    if (customIndices) {
        // The quad pattern is written afresh over the caller's indices.
        indexBuffer.Release();
        indexCapacity = 0;
        indexedPrimitiveCount = 0;
        customIndices = false;
    }
    // Ten quads need 20 indexed triangles; a later call for six leaves the buffers alone and only
    // lowers primitives to 12.
    if (UINT(indexedPrimitiveCount) < 2 * n || !vertices.buffer || !indexBuffer) SetQuadCount(n);
    primitives = int(2 * n);
}

DX_V::PCT* CountedMesh::LockQuads(std::size_t n) {
    SetCountedQuads(UINT(std::min<std::size_t>(n, MaxQuads)));
    if (primitives == 0 || !vertices.buffer) return nullptr;
    void* data = nullptr;
    if (FAILED(vertices.buffer->Lock(0, 0, &data, 0)) || !data) return nullptr;
    // The caller must unlock the vertex buffer before the mesh is drawn.
    return static_cast<DX_V::PCT*>(data);
}

void CountedMesh::ReserveBuffers(UINT vertexCount, UINT primitiveCapacity) {
    vertexCount = std::min(vertexCount, MaxVertices);
    // No list over the addressable vertices needs more triangles than this.
    primitiveCapacity = std::min(primitiveCapacity, 2 * MaxVertices);
    customIndices = true;
    primitiveType = D3DPT_TRIANGLELIST;
    bool kept = false;
    if (primitiveCapacity == 0 ||
        !CreateIndexBuffer16(indexBuffer, indexCapacity, IndexBytesPerPrimitive * primitiveCapacity,
                             &kept))
        indexBuffer.Release();
    // After a failed creation the count has to be 0 as well; DrawWithEffect then finds no index
    // buffer and draws nothing.
    indexedPrimitiveCount = indexBuffer ? int(primitiveCapacity) : 0;
    if (vertexCount == 0) {
        vertices.vertexCount = 0;
        return;
    }
    vertices.Create(vertexCount, sizeof(DX_V::PCT), DX_V::PCT::Fvf, D3DUSAGE_WRITEONLY,
                    D3DPOOL_MANAGED);
}

void CountedMesh::DrawWithEffect(ID3DXEffect* effect, const char* technique) const {
    IDirect3DDevice9* device = CurrentD3DDevice();
    ViewState* view = GetCurrentViewState();
    if (!device || !view || !effect || !vertices.buffer || !indexBuffer || primitives <= 0) return;
    device->SetTransform(D3DTS_VIEW, &view->view);
    device->SetTransform(D3DTS_PROJECTION, &view->projection);
    view->SetWorldTransform(world);
    effect->SetTechnique(technique);
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; ++i) {
        effect->BeginPass(i);
        device->SetIndices(indexBuffer.Get());
        device->SetFVF(DX_V::PCT::Fvf);
        device->SetStreamSource(0, vertices.buffer.Get(), 0, sizeof(DX_V::PCT));
        device->DrawIndexedPrimitive(primitiveType, 0, 0, vertices.vertexCount, 0, UINT(primitives));
        effect->EndPass();
    }
    effect->End();
}
