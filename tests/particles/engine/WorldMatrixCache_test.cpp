// The ancestors' matrix cache of a fill gives exactly the matrices and opacities each particle
// composes through its ancestry itself, for trees of several depths sharing ancestors, and a
// fill after the ancestors moved sees them where they are now.
#include "particles/engine/WorldMatrixCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An ancestor with its own scale, orientation, local transform, position and opacity.
ParticleHolder Ancestor(const ParticleHolder& parent, int level, int branch) {
    ParticleHolder a(new TransformParticle(D3DXVECTOR3(10.0f * float(level + 1), -3.0f * float(branch), 0.5f)));
    a->parent = parent;
    a->scale = 0.75f + 0.125f * float(level);
    a->opacity = 0.9f - 0.1f * float(level);
    a->displacement = D3DXVECTOR3(0.25f * float(branch), 1.0f, 0.0f);
    D3DXMatrixRotationZ(&a->orientation, 0.3f * float(level + branch));
    D3DXMatrixRotationX(&a->localTransform, 0.1f * float(level));
    return a;
}

bool Same(const D3DXMATRIX& a, const D3DXMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(WorldMatrixCache, GivesEachParticleTheMatrixAndOpacityOfItsOwnAncestry) {
    struct Case {
        int depth;     // ancestor levels above the leaves
        int branches;  // children per ancestor
        int leaves;    // leaves per lowest ancestor
    } cases[] = {{0, 1, 3}, {1, 1, 5}, {1, 4, 3}, {2, 3, 4}, {4, 2, 2}, {6, 1, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " levels, " << c.branches << " branches");
        // The ancestry, level by level; the leaves under the lowest level (or alone).
        std::vector<ParticleHolder> level{ParticleHolder()};
        std::size_t ancestors = 0;
        for (int l = 0; l < c.depth; ++l) {
            std::vector<ParticleHolder> next;
            for (const ParticleHolder& up : level)
                for (int b = 0; b < (up ? c.branches : 1); ++b) next.push_back(Ancestor(up, l, b));
            ancestors += next.size();
            level = next;
        }
        ParticleList leaves;
        for (const ParticleHolder& up : level)
            for (int k = 0; k < c.leaves; ++k) leaves.push_back(Ancestor(up, c.depth, k));

        WorldMatrixCache cache;
        for (int fill = 0; fill < 2; ++fill) {
            cache.Clear();
            for (const ParticleHolder& p : leaves) {
                EXPECT_TRUE(Same(cache.WorldMatrix(*p), p->WorldMatrix()));
                EXPECT_EQ(cache.EffectiveOpacity(*p), p->EffectiveOpacity());
            }
            EXPECT_EQ(cache.Ancestors(), ancestors);
            // Between fills every ancestor moves; the next fill must not keep the old matrices.
            for (const ParticleHolder& p : leaves)
                for (TransformParticle* up = p->Parent(); up; up = up->Parent()) {
                    up->position.x += 1.0f;
                    up->opacity *= 0.99f;
                }
        }
    }
}

TEST(WorldMatrixCache, HoldsManyAncestorsAcrossGrowth) {
    // Thousands of parents of one leaf each: the table grows past its first size many times.
    ParticleList parents, leaves;
    for (int i = 0; i < 5000; ++i) {
        parents.push_back(Ancestor(ParticleHolder(), 0, i));
        leaves.push_back(Ancestor(parents.back(), 1, i));
    }
    WorldMatrixCache cache;
    cache.Clear();
    for (const ParticleHolder& p : leaves) ASSERT_TRUE(Same(cache.WorldMatrix(*p), p->WorldMatrix()));
    for (const ParticleHolder& p : leaves) ASSERT_TRUE(Same(cache.WorldMatrix(*p), p->WorldMatrix()));
    EXPECT_EQ(cache.Ancestors(), parents.size());
}
