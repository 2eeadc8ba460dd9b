// WorldMatrixCache: the world matrices and effective opacities of the ancestors of the particles
// one fill writes. Many particles share a parent, so each ancestor's matrix is computed once per
// fill instead of once per particle below it; the results equal TransformParticle::WorldMatrix
// and EffectiveOpacity exactly (the same products in the same order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "particles/engine/TransformParticle.h"

class WorldMatrixCache {
public:
    // Forgets every ancestor: called at the start of each fill, as particles move between fills.
    void Clear();
    // p's world matrix, its ancestors' taken from the cache (computed on first use in a fill).
    D3DXMATRIX WorldMatrix(const TransformParticle& p);
    float EffectiveOpacity(const TransformParticle& p);
    // Ancestors held since the last Clear.
    std::size_t Ancestors() const { return used; }

private:
    struct Entry {
        const TransformParticle* key = nullptr;
        std::uint32_t fill = 0;
        float opacity = 1.0f;
        D3DXMATRIX world;
    };
    void Ancestor(const TransformParticle& a, D3DXMATRIX& world, float& opacity);
    Entry* Find(const TransformParticle* key);
    void Grow();

    std::vector<Entry> table;  // open addressing, a power of two in size
    std::size_t used = 0;
    std::uint32_t fill = 1;  // entries of another fill are free
};
