#include "particles/engine/TransformParticle.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_Frame.h"

using namespace ptcl;

namespace {

// The float and vector indices are positions in the record up to the local transform; the
// flags, the sprite cell and the shape values follow the point transform.
static_assert(std::is_standard_layout_v<ParticleValues>);
static_assert(offsetof(ParticleValues, life) == 0);
static_assert(offsetof(ParticleValues, random) == 6 * 4);
static_assert(offsetof(ParticleValues, position) == 12 * 4);
static_assert(offsetof(ParticleValues, displacement) == 27 * 4);
static_assert(offsetof(ParticleValues, orientation) == 30 * 4);
static_assert(offsetof(ParticleValues, pointTransform) == FloatPointTransform * 4);
static_assert(sizeof(PointScaling) == 4 * 4);
// The state block follows the record at an alignment every value record keeps.
static_assert(sizeof(TransformParticle) % 8 == 0);

// Where a wrong index writes, and the point transform's elements are read.
thread_local float scratch = 0.0f;
thread_local D3DXVECTOR3 scratchVector{0.0f, 0.0f, 0.0f};

}  // namespace

std::uint32_t ChainPlan::AddShared(const TransformHolder& transform) {
    const std::size_t bytes = transform ? transform->StateBytes() : 0;
    if (bytes == 0) {
        Add(transform);
        return OwnValues;
    }
    const std::size_t align = std::max<std::size_t>(transform->StateAlign(), 1);
    const auto place = std::uint32_t((stateBytes + align - 1) / align * align);
    stateBytes = place + std::uint32_t(bytes);
    links.push_back({transform, place});
    return place;
}

void TransformChain::push_back(const TransformHolder& transform) { Own().Add(transform); }

void TransformChain::clear() {
    if (!plan) return;
    const std::uint32_t bytes = plan->stateBytes;
    PlanHolder old = std::move(plan);
    // The state block keeps its size: a plan without transforms says so.
    if (bytes != 0) {
        Own().stateBytes = bytes;
    }
    old.Release();
}

ChainPlan& TransformChain::Own() {
    if (!plan) {
        plan = PlanHolder(new ChainPlan());
    } else if (plan.UseCount() > 1) {
        // Shared: the particle takes a copy, whose places still point into its state block.
        auto* copy = new ChainPlan();
        copy->links = plan->links;
        copy->stateBytes = plan->stateBytes;
        plan = PlanHolder(copy);
    }
    return *plan;
}

void TransformParticle::operator delete(TransformParticle* p, std::destroying_delete_t) {
    const std::size_t bytes = sizeof(TransformParticle) + p->transforms.StateBytes();
    p->~TransformParticle();
    slab_pool::Release(p, bytes);
}

TransformParticle::TransformParticle(const D3DXVECTOR3& start) noexcept : ParticleValues() {
    Start(start);
}

TransformParticle::TransformParticle(const D3DXVECTOR3& start, const PlanHolder& plan) noexcept
    : ParticleValues(), transforms(plan) {
    Start(start);
}

void TransformParticle::Start(const D3DXVECTOR3& start) {
    flags = 0;
    for (float& r : random) r = 0.0f;
    Init();
    position = start;
}

TransformParticle::~TransformParticle() {
    transforms.clear();
    parent.Release();
}

ParticleHolder TransformParticle::Planned(const PlanHolder& plan) {
    const std::size_t bytes = plan ? plan->stateBytes : 0;
    void* block = slab_pool::Allocate(sizeof(TransformParticle) + bytes);
    auto* p = ::new (block) TransformParticle(D3DXVECTOR3(0.0f, 0.0f, 0.0f), plan);
    std::memset(p->State(0), 0, bytes);
    return ParticleHolder(p);
}

void TransformParticle::Init() {
    life = 0.0f;
    scale = 1.0f;
    opacity = 1.0f;
    age = 0.0f;
    random[2] = Uniform();
    random[1] = Uniform();
    ResetFrameState();
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    acceleration = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    displacement = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    color = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    pointTransform = PointScaling();
    spriteCell[0] = 1.0f;
    spriteCell[1] = 1.0f;
    spriteCell[2] = 0.0f;
    spriteCell[3] = 0.0f;
    shapeValues[0] = 1.0f;
    shapeValues[1] = 1.0f;
    shapeValues[2] = 0.0f;
    shapeValues[3] = 1.0f;
}

void TransformParticle::ResetFrameState() {
    scale = 1.0f;
    opacity = 1.0f;
    forwardOffset = 0.0f;
    lateralOffset = 0.0f;
    D3DXMatrixIdentity(&orientation);
    D3DXMatrixIdentity(&localTransform);
}

bool TransformParticle::RunChain(float dt) {
    const ChainPlan* plan = transforms.Plan();
    if (!plan) return true;
    bool alive = true;
    // Indexed: a transform may not change the chain, but the list is re-read every time.
    for (std::size_t i = 0; i < plan->links.size(); ++i) {
        const ChainPlan::Link& link = plan->links[i];
        KVI_PtclTransform* t = link.transform.Get();
        if (!t) continue;
        const bool kept = link.place == ChainPlan::OwnValues
                              ? t->Apply(dt, *this)
                              : t->Step(dt, *this, State(link.place));
        alive = alive && kept;
    }
    return alive;
}

bool TransformParticle::Update(float dt) {
    TransformParticle* up = parent.Get();
    if (up && up->Dead() && (flags & ParticleDiesWithParent)) {
        flags |= ParticleDead;
        return false;
    }
    ResetFrameState();
    acceleration = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    displacement = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    age += dt;
    if (!RunChain(dt)) flags |= ParticleDead;
    const float speed = D3DXVec3Length(&velocity);
    direction = speed > 0.0f ? velocity / speed : D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    pointTransform = PointScaling::About(WorldPosition(), scale);
    if (up) ComposeAncestry(pointTransform);
    return !Dead();
}

D3DXVECTOR3 TransformParticle::WorldPosition() const {
    D3DXVECTOR3 p = position;
    if ((flags & ParticleRelativeToParent) && parent.Get()) p += parent->WorldPosition();
    p.x += forwardOffset * direction.x - lateralOffset * direction.y;
    p.y += lateralOffset * direction.x + forwardOffset * direction.y;
    return p;
}

namespace {

bool IsIdentity(const D3DXMATRIX& m) {
    static const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return m == identity;
}

// The last column of m is (0, 0, 0, 1): an affine matrix, which a product with a move only
// adds the move to.
bool IsAffine(const D3DXMATRIX& m) {
    return m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f && m._44 == 1.0f;
}

// m's upper three rows are the identity's: m only moves (by its last row).
bool OnlyMoves(const D3DXMATRIX& m) {
    return m._11 == 1.0f && m._12 == 0.0f && m._13 == 0.0f && m._21 == 0.0f && m._22 == 1.0f &&
           m._23 == 0.0f && m._31 == 0.0f && m._32 == 0.0f && m._33 == 1.0f && IsAffine(m);
}

}  // namespace

D3DXMATRIX TransformParticle::LocalMatrix() const {
    const D3DXVECTOR3 at = position + displacement;
    // Without a local transform, scaling x orientation x move written out: the products'
    // other terms are all zeros, so the values are the same.
    if (IsIdentity(localTransform) && IsAffine(orientation)) {
        const D3DXMATRIX& o = orientation;
        return D3DXMATRIX(scale * o._11, scale * o._12, scale * o._13, 0, scale * o._21,
                          scale * o._22, scale * o._23, 0, scale * o._31, scale * o._32,
                          scale * o._33, 0, o._41 + at.x, o._42 + at.y, o._43 + at.z, 1);
    }
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, scale, scale, scale);
    D3DXMatrixTranslation(&t, at.x, at.y, at.z);
    return s * localTransform * orientation * t;
}

D3DXMATRIX TransformParticle::OntoParent(const D3DXMATRIX& local, const D3DXMATRIX& parentWorld) {
    // A parent that only moves adds its move to the affine local matrix.
    if (OnlyMoves(parentWorld) && IsAffine(local)) {
        D3DXMATRIX m = local;
        m._41 += parentWorld._41;
        m._42 += parentWorld._42;
        m._43 += parentWorld._43;
        return m;
    }
    return local * parentWorld;
}

D3DXMATRIX TransformParticle::WorldMatrix() const {
    const D3DXMATRIX m = LocalMatrix();
    return parent.Get() ? OntoParent(m, parent->WorldMatrix()) : m;
}

float TransformParticle::EffectiveOpacity() const {
    return parent.Get() ? opacity * parent->EffectiveOpacity() : opacity;
}

void TransformParticle::ComposeAncestry(PointScaling& m) const {
    const TransformParticle* up = parent.Get();
    if (!up) {
        m = m.Then(pointTransform);
    } else if (flags & ParticleRelativeToParent) {
        m = m.Then(up->pointTransform);
    } else {
        PointScaling p = PointScaling::About(WorldPosition(), up->scale);
        up->ComposeAncestry(p);
        m = m.Then(p);
    }
}

float& TransformParticle::FloatAt(int index) {
    if (index < 0 || index >= FloatCount || index == FloatFlags) return scratch;
    if (index < FloatPointTransform)
        return reinterpret_cast<float*>(static_cast<ParticleValues*>(this))[index];
    if (index < FloatFlags) {
        const D3DXMATRIX m = pointTransform.Matrix();
        scratch = (&m._11)[index - FloatPointTransform];
        return scratch;
    }
    if (index < FloatSpriteCell + 4) return spriteCell[index - FloatSpriteCell];
    return shapeValues[index - FloatSpriteCell - 4];
}

D3DXVECTOR3& TransformParticle::VectorAt(int index) {
    switch (index) {
        case VectorPosition: return position;
        case VectorVelocity: return velocity;
        case VectorAcceleration: return acceleration;
        case VectorDirection: return direction;
        case VectorColor: return color;
        case VectorDisplacement: return displacement;
        default: return scratchVector;
    }
}

void UpdateParticleList(ParticleList& particles, float step) {
    // A step is bound by memory once the particles outgrow the caches: the particle a few ahead
    // is fetched while this one runs, and the chain of the one after it.
    constexpr std::size_t Ahead = 4;
    const std::size_t n = particles.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 * Ahead < n) {
            const char* next = reinterpret_cast<const char*>(particles[i + 2 * Ahead].Get());
            for (int line = 0; line < 5; ++line) __builtin_prefetch(next + 64 * line);
        }
        if (i + Ahead < n) {
            if (const ChainPlan* plan = particles[i + Ahead]->transforms.Plan()) {
                __builtin_prefetch(plan);
                __builtin_prefetch(plan->links.data());
            }
        }
        // The transforms of a particle's own chain (a shared plan's stay in the cache).
        if (i + Ahead / 2 < n) {
            const TransformChain& chain = particles[i + Ahead / 2]->transforms;
            if (chain.OwnsPlan())
                for (const ChainPlan::Link& link : chain.Plan()->links)
                    __builtin_prefetch(link.transform.Get());
        }
        if (!particles[i]->Update(step)) {
            particles[i].Release();
            continue;
        }
        if (kept != i) particles[kept] = std::move(particles[i]);
        ++kept;
    }
    particles.resize(kept);
}
