#include "particles/controls/VX_RayOfLight.h"

#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"

namespace {

float Random01() { return float(platform::Rand()) / 32767.0f; }

// value * (r * (1 - j) + j) with a fresh draw r.
float Spread(const KVI_JitterParam& p) {
    const float j = p.jitter.Derived();
    return p.Derived() * (Random01() * (1.0f - j) + j);
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) {
    return D3DXVECTOR3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

D3DXVECTOR3 Scaled(const D3DXVECTOR3& v, float k) { return D3DXVECTOR3(v.x * k, v.y * k, v.z * k); }

// The unit vector of v, or zero for a zero vector.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? Scaled(v, 1.0f / l) : D3DXVECTOR3(0, 0, 0);
}

void Put(DX_V::PCT& v, const D3DXVECTOR3& p, float u, float tv) {
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.u = u;
    v.v = tv;
}

}  // namespace

VX_RayOfLight::VX_RayOfLight() {
    life.Configure(0.1f, 0.0f, 0u);
    width.Configure(1.0f, 0.0f, 0u);
    drift.Configure(0.0002f, 0.0f, 0u);
}

void VX_RayOfLight::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    if (keepGuid) return;
    FitToStage(area, 0.8f);
    const float m = (area.Corner(3).x + area.Corner(0).x) / 2;
    const float h = 0.3f * (area.Corner(3).x - area.Corner(0).x);
    area.corners[0].value.x = m - h;
    area.corners[2].value.x = m + h;
}

RoutineParticleList VX_RayOfLight::EmitParticles(float) {
    const std::size_t wanted = std::min<std::size_t>(count.value, MaxLiveParticles / 3);
    const std::int32_t n =
        particles.Size() < wanted ? Births(std::int32_t(wanted - particles.Size())) : 0;
    for (std::int32_t i = 0; i < n; ++i) {
        ParticleHolder p(new RoutineParticle(D3DXVECTOR3(Random01(), 0, 0)));
        const float beamLife = Spread(life);
        p->AddRoutine(RoutineHolder(new IPR_ConstantAge(beamLife)), false);
        const float half = beamLife / 2;
        // Rise by 1 over the first half of the life, fall by 1 over the second: the amount is
        // the magnitude, the rate's sign the direction, so the beam is dark again when it dies.
        p->AddRoutine(RoutineHolder(new IPR_Increment(ValueOpacity, 0.0f, 1.0f, 1.0f / half)), false);
        p->AddRoutine(RoutineHolder(new IPR_Increment(ValueOpacity, half, 1.0f, -1.0f / half)),
                      false);
        p->AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
        p->values[ValueOpacity] = 0.0f;
        p->values[ValueSize] = Spread(width);
        const float direction = platform::Rand() % 2 != 0 ? -1.0f : 1.0f;
        p->velocity = D3DXVECTOR3(Spread(drift) * direction, 0, 0);
        particles.Append(p);
    }
    return {};
}

void VX_RayOfLight::Update(float t) {
    const float dt = AdvanceSpeedClock(speed, t);
    particles.Update(dt);
    Step(dt);
    WriteBeams();
}

void VX_RayOfLight::WriteBeams() {
    if (!renderObject || renderObject->LayerCount() == 0) return;
    KVI_ParticleSystemMech& mech = *renderObject;
    // Three quads a beam: the layer holds the live beams' quads, grown by doubling up to the
    // stored count's, so that a count the show's allowance never gives holds no buffers for it.
    const std::size_t ceiling =
        std::min<std::size_t>(std::size_t(count.value) * 3, MaxLiveParticles);
    const std::size_t needed = std::min(particles.Size() * 3, ceiling);
    std::size_t quads = std::min<std::size_t>(mech.Capacity(0), ceiling);
    if (needed > quads) quads = std::min(ceiling, std::max(needed, 2 * quads));
    const TextureFrames* first = params.FirstFrames();
    mech.SetLayerQuadCount(0, std::uint32_t(quads), first, params);
    DX_V::PCT* v = mech.LockLayer(0);
    if (!v) return;
    const std::uint32_t capacity = mech.QuadCount(0);
    const float U = first ? first->uExtent : 1.0f, V = first ? first->vExtent : 1.0f;
    const float f = edgeBand.Derived(), s = headLength.Derived(), e = tailLength.Derived();
    const D3DXVECTOR3 &c0 = area.Corner(0), &c1 = area.Corner(1), &c2 = area.Corner(2),
                      &c3 = area.Corner(3);
    const D3DXVECTOR3 upper = Unit(c2 - c0), lower = Unit(c3 - c1);
    const auto& list = params.colours.colours.value;
    // Beams without a colour list are white.
    const std::uint32_t colour = list.empty() ? 0x00FFFFFFu : std::uint32_t(list[0]);
    const float alphaByte = float(params.colours.transparency.Derived());
    std::uint32_t written = 0;
    for (const ParticleHolder& beam : particles) {
        if (written + 3 > capacity) break;
        const float bt = beam->position.x;
        // A band of width 0 dims nothing inside the area; outside it a beam is dark. Either
        // way the fade stays a number.
        float edge = 1.0f;
        if (f > bt)
            edge = f > 0.0f ? bt / f : 0.0f;
        else if (bt > 1.0f - f)
            edge = f > 0.0f ? (1.0f - bt) / f : 0.0f;
        float intensity = beam->values[ValueOpacity] * edge;
        if (!std::isfinite(intensity)) intensity = 0.0f;
        const D3DXVECTOR3 T = Lerp(c2, c0, bt), B = Lerp(c3, c1, bt);
        const D3DXVECTOR3 S = Lerp(T, B, s), E = Lerp(B, T, e);
        const float w = beam->values[ValueSize] / 2;
        const D3DXVECTOR3 hT = Scaled(upper, w), hB = Scaled(lower, w * widening.Derived());
        const D3DXVECTOR3 hS = Lerp(hT, hB, s), hE = Lerp(hB, hT, e);
        const float vs = s * V, ve = V * (1.0f - e);
        DX_V::PCT* q = v + 4 * written;
        // Body, head, tail.
        Put(q[0], E - hE, 0, ve), Put(q[1], S - hS, 0, vs), Put(q[2], E + hE, U, ve),
            Put(q[3], S + hS, U, vs);
        Put(q[4], S - hS, 0, vs), Put(q[5], T - hT, 0, 0), Put(q[6], S + hS, U, vs),
            Put(q[7], T + hT, U, 0);
        Put(q[8], B - hB, 0, V), Put(q[9], E - hE, 0, ve), Put(q[10], B + hB, U, V),
            Put(q[11], E + hE, U, ve);
        const float a = alphaByte * intensity;
        for (int k = 0; k < 3; ++k) SetQuadColour(colour, q + 4 * k, a);
        for (int k : {5, 7, 8, 10}) q[k].color &= 0x00FFFFFFu;
        written += 3;
    }
    mech.UnlockLayer(0);
    // Only the beams written are drawn: the rest of the layer holds beams of earlier frames.
    mech.SetLayerQuadCount(0, written, first, params);
}

bool VX_RayOfLight::Load(VX_IOF_Archive& archive, int) {
    ReadMediaQuad(archive, area);
    count.value = archive.ReadUInt();
    for (UINTSclaleTo<float>* p :
         {static_cast<UINTSclaleTo<float>*>(&life), &life.jitter,
          static_cast<UINTSclaleTo<float>*>(&width), &width.jitter,
          static_cast<UINTSclaleTo<float>*>(&drift), &drift.jitter, &widening, &headLength,
          &tailLength, &edgeBand})
        p->SetValue(archive.ReadUInt());
    mode.value = archive.ReadInt();
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
