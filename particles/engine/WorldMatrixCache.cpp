/*
 * Resolves a particle's parent chain by climbing to the root or to an ancestor already stored in
 * this fill, then combining matrices and opacities on the way back down. An entry counts as
 * occupied only while its stamp equals the current fill, so Clear frees them all by raising one
 * number. The queried particle itself is not stored, only its ancestors.
 */
#include "particles/engine/WorldMatrixCache.h"

namespace {

std::size_t Hash(const TransformParticle* key, std::size_t mask) {
    const auto bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(key));
    // Dropping the low four bits loses nothing: a record is larger than 16 bytes, so two live
    // particles differ above them.
    return std::size_t((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

}  // namespace

void WorldMatrixCache::Clear() {
    used = 0;
    if (++fill == 0) {
        // The stamp wrapped: clear the stamps so no entry of an old fill looks current.
        for (Entry& e : table) e.fill = 0;
        fill = 1;
    }
}

// Returns the key's entry or the free one where it belongs; callers tell them apart by the stamp.
WorldMatrixCache::Entry* WorldMatrixCache::Find(const TransformParticle* key) {
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = Hash(key, mask);; i = (i + 1) & mask) {
        Entry& e = table[i];
        if (e.fill != fill || e.key == key) return &e;
    }
}

void WorldMatrixCache::Grow() {
    std::vector<Entry> old = std::move(table);
    table.assign(old.empty() ? 64 : old.size() * 2, Entry());
    for (const Entry& e : old) {
        // Stale entries are left behind; current ones are probed anew because the mask has
        // changed.
        if (e.fill != fill) continue;
        *Find(e.key) = e;
    }
}

void WorldMatrixCache::Ancestor(const TransformParticle& a, D3DXMATRIX& world, float& opacity) {
    // Allocates the first 64 entries before Find needs a mask; with 32 of 64 used, 33 * 2 > 64
    // doubles the table.
    if ((used + 1) * 2 > table.size()) Grow();
    if (Entry* e = Find(&a); e->fill == fill) {
        world = e->world;
        opacity = e->opacity;
        return;
    }
    world = a.LocalMatrix();
    opacity = a.opacity;
    if (const TransformParticle* up = a.Parent()) {
        D3DXMATRIX upWorld;
        float upOpacity;
        Ancestor(*up, upWorld, upOpacity);
        world = TransformParticle::OntoParent(world, upWorld);
        opacity = opacity * upOpacity;
    }
    // Found again: the ancestors' entries may have grown the table meanwhile.
    Entry* e = Find(&a);
    e->key = &a;
    e->fill = fill;
    e->world = world;
    e->opacity = opacity;
    ++used;
}

D3DXMATRIX WorldMatrixCache::WorldMatrix(const TransformParticle& p) {
    D3DXMATRIX m = p.LocalMatrix();
    if (const TransformParticle* up = p.Parent()) {
        D3DXMATRIX world;
        float opacity;
        Ancestor(*up, world, opacity);
        m = TransformParticle::OntoParent(m, world);
    }
    return m;
}

float WorldMatrixCache::EffectiveOpacity(const TransformParticle& p) {
    const TransformParticle* up = p.Parent();
    if (!up) return p.opacity;
    D3DXMATRIX world;
    float opacity;
    Ancestor(*up, world, opacity);
    return p.opacity * opacity;
}
