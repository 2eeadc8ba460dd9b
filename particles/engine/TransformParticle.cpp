#include "particles/engine/TransformParticle.h"

#include <cstddef>
#include <type_traits>

#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_Frame.h"

using namespace ptcl;

namespace {

// The float and vector indices are positions in the record.
static_assert(std::is_standard_layout_v<ParticleValues>);
static_assert(sizeof(ParticleValues) == 87 * 4);
static_assert(offsetof(ParticleValues, life) == 0);
static_assert(offsetof(ParticleValues, random) == 6 * 4);
static_assert(offsetof(ParticleValues, position) == 12 * 4);
static_assert(offsetof(ParticleValues, displacement) == 27 * 4);
static_assert(offsetof(ParticleValues, orientation) == 30 * 4);
static_assert(offsetof(ParticleValues, pointTransform) == 62 * 4);
static_assert(offsetof(ParticleValues, flags) == 78 * 4);
static_assert(offsetof(ParticleValues, spriteCell) == 79 * 4);
static_assert(offsetof(ParticleValues, shapeValues) == 83 * 4);

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}  // namespace

TransformParticle::TransformParticle(const D3DXVECTOR3& start) : ParticleValues() {
    flags = 0;
    for (float& r : random) r = 0.0f;
    Init();
    position = start;
}

TransformParticle::~TransformParticle() {
    transforms.clear();
    parent.Release();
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
    pointTransform = Identity();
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
    // Indexed: a transform may not change the chain, but the vector is re-read every time.
    for (std::size_t i = 0; i < transforms.size(); ++i) {
        KVI_PtclTransform* t = transforms[i].Get();
        if (t && !t->Apply(dt, *this)) flags |= ParticleDead;
    }
    const float speed = D3DXVec3Length(&velocity);
    direction = speed > 0.0f ? velocity / speed : D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    MatrixScalingAboutPoint(&pointTransform, WorldPosition(), scale, scale, scale);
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

D3DXMATRIX TransformParticle::LocalMatrix() const {
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, scale, scale, scale);
    const D3DXVECTOR3 at = position + displacement;
    D3DXMatrixTranslation(&t, at.x, at.y, at.z);
    return s * localTransform * orientation * t;
}

D3DXMATRIX TransformParticle::WorldMatrix() const {
    D3DXMATRIX m = LocalMatrix();
    if (parent.Get()) m = m * parent->WorldMatrix();
    return m;
}

float TransformParticle::EffectiveOpacity() const {
    return parent.Get() ? opacity * parent->EffectiveOpacity() : opacity;
}

void TransformParticle::ComposeAncestry(D3DXMATRIX& m) const {
    const TransformParticle* up = parent.Get();
    if (!up) {
        m = m * pointTransform;
    } else if (flags & ParticleRelativeToParent) {
        m = m * up->pointTransform;
    } else {
        D3DXMATRIX p;
        MatrixScalingAboutPoint(&p, WorldPosition(), up->scale, up->scale, up->scale);
        up->ComposeAncestry(p);
        m = m * p;
    }
}

float& TransformParticle::FloatAt(int index) {
    if (index < 0 || index >= FloatCount || index == 78) return scratch;
    return reinterpret_cast<float*>(static_cast<ParticleValues*>(this))[index];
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
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        if (!particles[i]->Update(step)) {
            particles[i].Release();
            continue;
        }
        if (kept != i) particles[kept] = std::move(particles[i]);
        ++kept;
    }
    particles.resize(kept);
}
