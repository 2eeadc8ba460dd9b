/*
 * Grows a trail behind moving particles within a budget. Trace puts the emitting shape on each
 * source in turn, asks one shared counter how many births are due, cuts that to the room and
 * allowance left, sets the newborns up through InitTraceParticle and then advances the whole
 * trail. Load reads the settings in the layouts of four versions.
 */
#include "particles/controls/KVI_ParticleTracer.h"

#include <algorithm>

#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"

namespace {

float Random01() { return float(platform::Rand()) / 32767.0f; }
constexpr float Pi = 3.14159265f;

}  // namespace

KVI_ParticleTracer::KVI_ParticleTracer() = default;

KVI_ParticleTracer::KVI_ParticleTracer(const KVI_ParticleTracer& other)
    : shape(other.shape),
      counter(other.counter),
      params(other.params),
      life(other.life),
      radius(other.radius),
      spread(other.spread) {}

KVI_ParticleTracer::~KVI_ParticleTracer() { trail.Clear(); }

void KVI_ParticleTracer::Trace(const RoutineParticleList& sources, float k, float dt) {
    // InitTraceParticle divides by the life, so a life of 0 must emit nothing. The trail is still
    // advanced below, so particles already out go on ageing.
    if (life.Derived() > 0.0f) {
        // The births granted below count as held at once, and are all made.
        liveAccount.Hold(trail.Size());
        for (const ParticleHolder& s : sources) {
            shape.centre.SetValue(s->EffectivePoint());
            shape.diameter = radius.Derived() * k * s->values[ValueSize];
            // One counter serves every source: its carried fraction passes from one to the
            // next. A trail never grows beyond what a quad layer draws, nor the show beyond its
            // allowance.
            const std::int32_t due = counter.Count(dt);
            // The inner minimum keeps the unsigned subtraction from wrapping: a trail at or over
            // the limit leaves room 0.
            const std::size_t room =
                KVI_ParticleSystemCtrl::MaxLiveParticles -
                std::min(trail.Size(), KVI_ParticleSystemCtrl::MaxLiveParticles);
            // The sign is tested before the cast, as a negative count would become a huge size_t.
            const auto granted =
                std::int32_t(due > 0 ? liveAccount.Grant(std::min(std::size_t(due), room)) : 0);
            RoutineParticleList born = shape.Emit(granted);
            for (ParticleHolder& p : born) {
                InitTraceParticle(p, shape.centre.value, k);
                trail.Append(p);
            }
            born.Clear();
        }
    }
    trail.Update(dt);
    liveAccount.Hold(trail.Size());
}

void KVI_ParticleTracer::InitTraceParticle(const ParticleHolder& holder, const D3DXVECTOR3& q,
                                           float k) {
    RoutineParticle& p = *holder;
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    const float l = life.Derived();
    params.InitParticle(holder, RoutineHolder(new IPR_ConstantAge(l)));
    const float g = spread.Derived();
    if (g > 0.0f) {
        const float r = Random01() * k;
        D3DXMATRIX turn;
        // With k = 1, g = 1 and l = 2, random values 0.5 and 0.25 give r = 0.5 and a turn of -90
        // degrees: v is about (0, -0.5) and the velocity (0, -0.25). Dividing by l makes the drift
        // over a whole life v * g, however long that life is.
        D3DXMatrixRotationZ(&turn, -(Random01() * 360.0f) * Pi / 180.0f);
        D3DXVECTOR3 v;
        const D3DXVECTOR3 along(r, 0, 0);
        D3DXVec3TransformCoord(&v, &along, &turn);
        p.velocity = D3DXVECTOR3(v.x * g / l, v.y * g / l, 0);
    } else {
        // Towards or away from the centre: with g = -1 it reaches the centre as it dies.
        p.velocity = (p.EffectivePoint() - q) * (g / l);
    }
    p.values[ValueOpacity] = 0.0f;
}

void KVI_ParticleTracer::Load(VX_IOF_Archive& archive) {
    const std::int32_t v = archive.ReadLong();
    if (v >= 2) {
        const std::int32_t pv = archive.ReadLong();
        params.pictureName.value = archive.ReadWString();
        params.Load(archive, pv);
    }
    counter.rate.SetValue(archive.ReadUInt());
    life.SetValue(archive.ReadUInt());
    // Version 1 stores no parameter block, just this size between life and radius.
    if (v == 1) params.size.value = archive.ReadUInt();
    radius.SetValue(archive.ReadUInt());
    spread.SetValue(archive.ReadUInt());
    if (v <= 3) {
        // Records up to version 3 hold one more number here; it is read and dropped so that the
        // owner's next field starts at the right place.
        archive.ReadInt();
        params.options |= ParticleSysParams::OptionPhysics;
    }
    if (v <= 2) {
        params.sizeEnvelope[0].SetValue(0u);
        params.sizeEnvelope[1].SetValue(0u);
        params.opacityEnvelope[0].SetValue(10u);
        params.opacityEnvelope[1].SetValue(0u);
    }
}
