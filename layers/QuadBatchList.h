// QuadBatchList: quads of XYZ|DIFFUSE|TEX1 vertices split into batches of at most 16,383
// quads, so that every index fits 16 bits; each batch is one indexed mesh drawn in one call.
#pragma once

#include <memory>
#include <vector>

#include "player/VX_SimpleMesh.h"
#include "scene/ComHolder.h"

class QuadBatchList {
public:
    static constexpr unsigned int BatchQuads = 16383;

    struct Batch {
        VX_IndexedMesh<DX_V::PCT> mesh;
        ComHolder<IDirect3DTexture9> texture;
        unsigned int quads = 0;
    };

    QuadBatchList();

    // n quads: ceil(n / 16383) batches (at least one); later batches take the first one's
    // texture.
    void SetQuadCount(unsigned int n);
    // One empty batch without a texture, as made: the buffers go.
    void Clear();
    // A batch of n quads: zero positions, colour 0, texture coordinates of a full quad.
    static void BuildBatch(Batch& batch, unsigned int n);
    // Locks every batch's vertex buffer once; Slot(i) is then quad i's first vertex (null when
    // its batch could not be locked).
    void LockAll();
    void UnlockAll();
    DX_V::PCT* Slot(unsigned int i) const {
        const DX_V::PCT* base = locked[i / BatchQuads];
        return base ? const_cast<DX_V::PCT*>(base) + 4 * (i % BatchQuads) : nullptr;
    }
    void SetTexture(IDirect3DTexture9* texture);
    void Draw() const;

    unsigned int QuadCount() const { return quadCount; }
    const std::vector<std::unique_ptr<Batch>>& Batches() const { return batches; }

private:
    std::vector<std::unique_ptr<Batch>> batches;
    std::vector<DX_V::PCT*> locked;
    unsigned int quadCount = 0;
};
