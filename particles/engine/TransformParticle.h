// TransformParticle: the particle of the node-based particle systems and the particle trees, a
// fixed record of per-particle values run through an ordered chain of particle transforms.
// KVI_PtclTransform is that per-particle operator; PtclTr_FloatPrm the base of the transforms
// that act on one float field, addressed by its float index. ChainPlan and TransformChain are
// how a chain is stored: one plan shared by every particle of a creator, each particle's own
// values of the plan's transforms in a state block right behind the particle's record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/SlabPool.h"
#include "scene/VX_SafePtr.h"

struct TransformParticle;

class KVI_PtclTransform : public VX_SelfCounted {
public:
    VX_SLAB_POOLED
    virtual ~KVI_PtclTransform() = default;
    // Changes the particle; false when the particle is to die. t is the step in seconds (the
    // effect clones receive their own running time instead).
    virtual bool Apply(float t, TransformParticle& p) = 0;
    // Rebuilds inner state after the owner's settings changed.
    virtual void Rebuild() {}

    // A transform that one creator shares among all its particles keeps what is each particle's
    // own (a phase, a random factor, a value at birth) in the particle's state block: its bytes
    // there (0 for a transform that only reads its creator's settings) and, with them at `state`,
    // its step.
    virtual std::size_t StateBytes() const { return 0; }
    virtual std::size_t StateAlign() const { return 1; }
    virtual bool Step(float t, TransformParticle& p, void* state) { return Apply(t, p); }
};

using TransformHolder = VX_SafePtr<KVI_PtclTransform>;

// A chain of transforms with the places of their particle values: made once by a creator for
// all the particles of one kind of birth (its transforms shared by them, each particle's values
// in its own state block), or one particle's own list of transforms that keep their values in
// themselves.
class ChainPlan final : public VX_SelfCounted {
public:
    VX_SLAB_POOLED
    // The place of a transform whose values are its own.
    static constexpr std::uint32_t OwnValues = UINT32_MAX;
    struct Link {
        TransformHolder transform;
        std::uint32_t place = OwnValues;
    };
    // The links in chain order: up to InlineCount of them in the plan's own block, so that a
    // particle's own chain of a few transforms is one block; more in an array of their own.
    class LinkList {
    public:
        static constexpr std::size_t InlineCount = 8;
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const Link* data() const { return spilled.empty() ? inlineLinks : spilled.data(); }
        const Link& operator[](std::size_t i) const { return data()[i]; }
        const Link& front() const { return data()[0]; }
        const Link& back() const { return data()[count - 1]; }
        const Link* begin() const { return data(); }
        const Link* end() const { return data() + count; }
        void push_back(Link link) {
            if (spilled.empty() && count < InlineCount) {
                inlineLinks[count++] = std::move(link);
                return;
            }
            if (spilled.empty()) {
                spilled.reserve(2 * InlineCount);
                for (std::size_t i = 0; i < count; ++i) spilled.push_back(std::move(inlineLinks[i]));
            }
            spilled.push_back(std::move(link));
            ++count;
        }

    private:
        Link inlineLinks[InlineCount];
        std::vector<Link, block_pool::Allocator<Link>> spilled;
        std::size_t count = 0;
    };

    // Appends a transform shared by the plan's particles; its values of each particle go at the
    // returned place of their state blocks (after the earlier transforms' values, aligned).
    std::uint32_t AddShared(const TransformHolder& transform);
    // Appends a transform that keeps its values in itself.
    void Add(const TransformHolder& transform) { links.push_back({transform, OwnValues}); }
    // The shared transform whose values are at `place` (null when none).
    KVI_PtclTransform* SharedAt(std::uint32_t place) const {
        for (const Link& l : links)
            if (l.place == place) return l.transform.Get();
        return nullptr;
    }

    LinkList links;
    std::uint32_t stateBytes = 0;
};

using PlanHolder = VX_SafePtr<ChainPlan>;

// A particle's transform chain, run in order. Read like a list of transform holders; appending
// to a chain made from a shared plan first makes the plan the particle's own (its state block
// and the places in it stay).
class TransformChain {
public:
    class Iterator {
    public:
        explicit Iterator(const ChainPlan::Link* at) : at(at) {}
        const TransformHolder& operator*() const { return at->transform; }
        const TransformHolder* operator->() const { return &at->transform; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        const ChainPlan::Link* at;
    };

    TransformChain() = default;
    explicit TransformChain(const PlanHolder& plan) : plan(plan) {}
    TransformChain(const TransformChain&) = delete;
    TransformChain& operator=(const TransformChain&) = delete;

    std::size_t size() const { return plan ? plan->links.size() : 0; }
    bool empty() const { return size() == 0; }
    const TransformHolder& operator[](std::size_t i) const { return plan->links[i].transform; }
    const TransformHolder& front() const { return plan->links.front().transform; }
    const TransformHolder& back() const { return plan->links.back().transform; }
    Iterator begin() const { return Iterator(plan ? plan->links.data() : nullptr); }
    Iterator end() const {
        return Iterator(plan ? plan->links.data() + plan->links.size() : nullptr);
    }

    void push_back(const TransformHolder& transform);
    // The chain becomes the given holders (none of them with values in the state block).
    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }
    // Releases every transform; the state block keeps its size.
    void clear();

    const ChainPlan* Plan() const { return plan.Get(); }
    // Whether the plan is this chain's alone.
    bool OwnsPlan() const { return plan && plan.UseCount() == 1; }
    // Bytes of the particle's state block.
    std::size_t StateBytes() const { return plan ? plan->stateBytes : 0; }

private:
    // The plan, this chain's own.
    ChainPlan& Own();

    PlanHolder plan;
};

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
    FloatPointTransform = 62,
    FloatFlags = 78,
    FloatSpriteCell = 79,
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

// A particle's point transform: points scaled by `scale` about a centre, the matrix with
// `scale` on the first three diagonal places, 1 on the last and `offset` in the last row. A
// scaling about a point has this form, and so has every product of such scalings: held so, the
// transform costs four floats and its products no matrix product.
struct PointScaling {
    float scale = 1.0f;
    D3DXVECTOR3 offset{0.0f, 0.0f, 0.0f};

    // Scaling by s about the point: translation(-point) x scaling(s) x translation(point).
    static PointScaling About(const D3DXVECTOR3& point, float s) {
        return {
            s, D3DXVECTOR3(-point.x * s + point.x, -point.y * s + point.y, -point.z * s + point.z)};
    }
    // This transform, then `next`: the matrix product this x next.
    PointScaling Then(const PointScaling& next) const {
        return {scale * next.scale, D3DXVECTOR3(offset.x * next.scale + next.offset.x,
                                                offset.y * next.scale + next.offset.y,
                                                offset.z * next.scale + next.offset.z)};
    }
    D3DXMATRIX Matrix() const {
        return D3DXMATRIX(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, offset.x, offset.y,
                          offset.z, 1);
    }
    // The point transformed: p scale + offset.
    D3DXVECTOR3 Transformed(const D3DXVECTOR3& p) const {
        return D3DXVECTOR3(p.x * scale + offset.x, p.y * scale + offset.y, p.z * scale + offset.z);
    }
};

// The per-particle values, in float-index order up to the local transform; the point
// transform in its short form, then the flags, the sprite cell and the shape values.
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
    PointScaling pointTransform;
    std::uint32_t flags;
    float spriteCell[4];
    float shapeValues[4];
};

// A particle's record, its parent and its chain, then its state block (the values of the shared
// transforms of its plan). Live particles come by the hundred thousand: each is one block from
// the slabs, counted by its holders without a cell.
struct TransformParticle final : ParticleValues, VX_SelfCounted {
    using Holder = VX_SafePtr<TransformParticle>;

    // A particle without a plan (its transforms appended one by one).
    static void* operator new(std::size_t size) { return slab_pool::Allocate(size); }
    // The block's size comes from the chain, so it is read before the particle is destroyed.
    static void operator delete(TransformParticle* p, std::destroying_delete_t);
    // Only for a new-expression whose construction failed (the constructors do not throw).
    static void operator delete(void* block, std::size_t size) noexcept {
        slab_pool::Release(block, size);
    }

    explicit TransformParticle(const D3DXVECTOR3& start = D3DXVECTOR3(0.0f, 0.0f, 0.0f)) noexcept;
    TransformParticle(const TransformParticle&) = delete;
    TransformParticle& operator=(const TransformParticle&) = delete;
    // The transforms are released first, then the parent.
    ~TransformParticle();

    // A new particle at the origin running the plan, its state block zeroed for the creator to
    // fill (State).
    static Holder Planned(const PlanHolder& plan);
    // The values at `place` of the particle's state block.
    void* State(std::uint32_t place) { return reinterpret_cast<std::byte*>(this + 1) + place; }
    // The values of the chain's transform at `link` in the state block; null for a transform
    // whose values are its own.
    void* ValuesOf(std::size_t link) {
        const ChainPlan* plan = transforms.Plan();
        if (!plan || link >= plan->links.size()) return nullptr;
        const std::uint32_t place = plan->links[link].place;
        return place == ChainPlan::OwnValues ? nullptr : State(place);
    }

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
    // local x parentWorld, without the product when the parent only moves.
    static D3DXMATRIX OntoParent(const D3DXMATRIX& local, const D3DXMATRIX& parentWorld);
    float EffectiveOpacity() const;
    void ComposeAncestry(PointScaling& m) const;

    bool Dead() const { return (flags & ParticleDead) != 0; }
    TransformParticle* Parent() const { return parent.Get(); }

    // The 4-byte value at a float index (0 to 86) and the vector at a vector index (0 to 5). An
    // index outside the record (or the flags' index) addresses a scratch value, so a wrong index
    // never writes outside the particle. The point transform's sixteen are read as a scratch
    // copy of its matrix element: it is recomputed at the end of every step, after the chain.
    float& FloatAt(int index);
    D3DXVECTOR3& VectorAt(int index);

    Holder parent;
    TransformChain transforms;

private:
    TransformParticle(const D3DXVECTOR3& start, const PlanHolder& plan) noexcept;
    void Start(const D3DXVECTOR3& start);
    bool RunChain(float dt);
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

// A transform whose values of a particle are the record `Values`: kept in the transform itself
// when it is one particle's own, or in the particle's state block when its creator shares it.
// Derived::Run(dt, p, values) is its step; Base is KVI_PtclTransform or one of its bases.
template <class Derived, class Values, class Base = KVI_PtclTransform>
class PtclTr_WithValues : public Base, public Values {
public:
    template <class... BaseArgs>
    explicit PtclTr_WithValues(const Values& own, BaseArgs&&... args)
        : Base(std::forward<BaseArgs>(args)...), Values(own) {}
    bool Apply(float dt, TransformParticle& p) final {
        return static_cast<Derived&>(*this).Run(dt, p, static_cast<Values&>(*this));
    }
    std::size_t StateBytes() const final { return sizeof(Values); }
    std::size_t StateAlign() const final { return alignof(Values); }
    bool Step(float dt, TransformParticle& p, void* state) final {
        return static_cast<Derived&>(*this).Run(dt, p, *static_cast<Values*>(state));
    }
    // Starts a particle's values at `place` of its state block.
    static void Start(TransformParticle& p, std::uint32_t place, const Values& values) {
        ::new (p.State(place)) Values(values);
    }
    static Values& Of(TransformParticle& p, std::uint32_t place) {
        return *static_cast<Values*>(p.State(place));
    }
};
