/*
 * Keeps a run of quads as a row of indexed meshes, each with its own vertex buffer and at most
 * 65,532 vertices. SetQuadCount builds the batches, LockAll opens their vertices for writing
 * through Slot, and UnlockAll must close them before Draw. The lock list is kept as long as the
 * batch list, and at least one batch exists at all times, since SetQuadCount takes the texture
 * from the first.
 */
#include "layers/QuadBatchList.h"

#include <algorithm>

#include "player/CurrentDevice.h"

QuadBatchList::QuadBatchList() {
    batches.push_back(std::make_unique<Batch>());
    locked.assign(1, nullptr);
}

void QuadBatchList::BuildBatch(Batch& batch, unsigned int n) {
    batch.quads = n;
    batch.mesh.SetQuadCount(n);
    auto* v = batch.mesh.vertices.LockAs<DX_V::PCT>();
    if (!v) return;
    for (unsigned int j = 0; j < n; ++j) {
        v[4 * j + 0] = {0, 0, 0, 0, 0, 1};
        v[4 * j + 1] = {0, 0, 0, 0, 0, 0};
        v[4 * j + 2] = {0, 0, 0, 0, 1, 1};
        v[4 * j + 3] = {0, 0, 0, 0, 1, 0};
    }
    batch.mesh.vertices.Unlock();
}

void QuadBatchList::Clear() {
    batches.clear();
    batches.push_back(std::make_unique<Batch>());
    locked.assign(1, nullptr);
    quadCount = 0;
}

void QuadBatchList::SetQuadCount(unsigned int n) {
    // An exact multiple of the batch size gets no empty batch after it.
    const unsigned int count = std::max(1u, (n + BatchQuads - 1) / BatchQuads);
    ComHolder<IDirect3DTexture9> texture = batches.front()->texture;
    batches.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
        if (!batches[i]) batches[i] = std::make_unique<Batch>();
        // The inner min stops the subtraction at zero. For n = 20,000 batch 0 gets 16,383 quads
        // and batch 1 the other 3,617.
        const unsigned int quads = std::min(n - std::min(n, BatchQuads * i), BatchQuads);
        BuildBatch(*batches[i], quads);
        if (i > 0) batches[i]->texture = texture;
    }
    locked.assign(count, nullptr);
    quadCount = n;
}

void QuadBatchList::LockAll() {
    for (std::size_t i = 0; i < batches.size(); ++i)
        locked[i] = batches[i]->quads ? batches[i]->mesh.vertices.LockAs<DX_V::PCT>() : nullptr;
}

void QuadBatchList::UnlockAll() {
    for (std::size_t i = 0; i < batches.size(); ++i) {
        // Only batches that LockAll managed to lock are unlocked, and the cleared pointer makes a
        // second call do nothing.
        if (locked[i]) batches[i]->mesh.vertices.Unlock();
        locked[i] = nullptr;
    }
}

void QuadBatchList::SetTexture(IDirect3DTexture9* texture) {
    for (auto& b : batches) {
        // One reference is added per batch, so that each holder has its own to give back.
        if (texture) texture->AddRef();
        b->texture.Attach(texture);
    }
}

void QuadBatchList::Draw() const {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    for (const auto& b : batches) {
        const VX_IndexedMesh<DX_V::PCT>& mesh = b->mesh;
        // A batch without quads, or whose buffers could not be made, is passed over; the others
        // are still drawn.
        if (b->quads == 0 || !mesh.vertices.buffer || !mesh.indexBuffer) continue;
        device->SetTexture(0, b->texture.Get());
        device->SetIndices(mesh.indexBuffer.Get());
        device->SetFVF(DX_V::PCT::Fvf);
        device->SetStreamSource(0, mesh.vertices.buffer.Get(), 0, sizeof(DX_V::PCT));
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh.vertices.vertexCount, 0,
                                     UINT(mesh.indexedPrimitiveCount));
    }
}
