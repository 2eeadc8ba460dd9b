// TransformParticle: the particle of the node-based particle systems and the particle trees, a
// fixed record of per-particle values run through an ordered chain of particle transforms.
// KVI_PtclTransform is that per-particle operator; PtclTr_FloatPrm the base of the transforms
// that act on one float field, addressed by its float index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/BlockPool.h"
#include "scene/VX_SafePtr.h"

struct TransformParticle;

class KVI_PtclTransform {
public:
    // Transforms are made with each birth: every class of them comes from the block pool.
    VX_BLOCK_POOLED
    virtual ~KVI_PtclTransform() = default;
    // Changes the particle; false when the particle is to die. t is the step in seconds (the
    // effect clones receive their own running time instead).
    virtual bool Apply(float t, TransformParticle& p) = 0;
    // Rebuilds inner state after the owner's settings changed.
    virtual void Rebuild() {}
};

using TransformHolder = VX_SafePtr<KVI_PtclTransform>;
// A particle's transform chain (its array from the block pool).
using TransformChain = std::vector<TransformHolder, block_pool::Allocator<TransformHolder>>;

enum ParticleFlags : std::uint32_t {
    ParticleDead = 1u << 0,
    ParticleRelativeToParent = 1u << 1,
    ParticleDiesWithParent = 1u << 2,
};

// Float indices of the fields that transforms address.
enum ParticleFloat : int {
    FloatLife = 0,
    FloatScale = 1,
    FloatOpacity = 2,
    FloatForwardOffset = 3,
    FloatLateralOffset = 4,
    FloatAge = 5,
    FloatRandom = 6,  // random[i] of field i is at FloatRandom + i
    FloatCount = 87,
};

// Vector indices: position, velocity, acceleration, direction, colour, displacement.
enum ParticleVector : int {
    VectorPosition = 0,
    VectorVelocity,
    VectorAcceleration,
    VectorDirection,
    VectorColor,
    VectorDisplacement,
    VectorCount
};

// The 87 four-byte values of a particle, in float-index order (a plain record, so the float
// index is the value's position in it).
struct ParticleValues {
    float life;
    float scale;
    float opacity;
    float forwardOffset;
    float lateralOffset;
    float age;
    float random[6];
    D3DXVECTOR3 position;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 acceleration;
    D3DXVECTOR3 direction;
    D3DXVECTOR3 color;
    D3DXVECTOR3 displacement;
    D3DXMATRIX orientation;
    D3DXMATRIX localTransform;
    D3DXMATRIX pointTransform;
    std::uint32_t flags;
    float spriteCell[4];
    float shapeValues[4];

};

struct TransformParticle final : ParticleValues {
    using Holder = VX_SafePtr<TransformParticle>;

    // Particles are born and die by the thousand a second: they come from the block pool.
    VX_BLOCK_POOLED
    explicit TransformParticle(const D3DXVECTOR3& start = D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    TransformParticle(const TransformParticle&) = delete;
    TransformParticle& operator=(const TransformParticle&) = delete;
    // The transforms are released first, then the parent.
    ~TransformParticle();

    // Every value back to its start (two draws: the opacity factor, then the scale factor);
    // flags, parent and transforms stay.
    void Init();
    // scale and opacity 1, the offsets 0, orientation and local transform identity.
    void ResetFrameState();
    // One step: the chain runs, the direction and the point transform are recomputed; false
    // once the particle is dead.
    bool Update(float dt);

    D3DXVECTOR3 WorldPosition() const;
    // scale, local transform, orientation, then the move to position + displacement.
    D3DXMATRIX LocalMatrix() const;
    // The local matrix onto the parent's world matrix (one product per ancestor level).
    D3DXMATRIX WorldMatrix() const;
    float EffectiveOpacity() const;
    void ComposeAncestry(D3DXMATRIX& m) const;

    bool Dead() const { return (flags & ParticleDead) != 0; }
    TransformParticle* Parent() const { return parent.Get(); }

    // The 4-byte value at a float index (0 to 86) and the vector at a vector index (0 to 5). An
    // index outside the record (or the flags' index) addresses a scratch value, so a wrong index
    // never writes outside the particle.
    float& FloatAt(int index);
    D3DXVECTOR3& VectorAt(int index);

    Holder parent;
    TransformChain transforms;

private:
    float scratch = 0.0f;
    D3DXVECTOR3 scratchVector{0.0f, 0.0f, 0.0f};
};

using ParticleHolder = VX_SafePtr<TransformParticle>;
using ParticleList = std::vector<ParticleHolder>;

// Updates every particle in list order and drops the dead ones, the survivors keeping their
// order (one compaction pass).
void UpdateParticleList(ParticleList& particles, float step);

// A particle-transform that acts on the float field at `index` (r(v) at index + 6).
class PtclTr_FloatPrm : public KVI_PtclTransform {
public:
    explicit PtclTr_FloatPrm(int index) : index(index) {}
    int index;
};
