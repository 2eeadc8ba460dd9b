/*
 * Emits particles that fly at a set speed and live just long enough to cover a set range.
 * KVI_BurstPtclSys releases a total that follows the timeline's fade, counted in emitted, while
 * KVI_FontainPtclSys releases by rate; both then pass through EmitBurst, which has InitParticle
 * give each newborn its life, start position and velocity. Loading goes by record version and
 * fills in settings that older records stored elsewhere or lacked.
 */
#include "particles/controls/KVI_BurstPtclSys.h"

#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// Both ends are possible: 0 gives 0.0 and 32767 gives 1.0.
float Random01() { return float(platform::Rand()) / 32767.0f; }
constexpr float Pi = 3.14159265f;

}  // namespace

KVI_BurstPtclSys::KVI_BurstPtclSys() = default;

void KVI_BurstPtclSys::Restart() {
    particles.Clear();
    // Without this reset the burst would count as already spent and a restart would release
    // nothing more at the same fade.
    emitted = 0;
    preWarmSteps = 0;
}

void KVI_BurstPtclSys::BindRenderObject(KVI_ParticleSystemMech* mech) {
    params.options |= ParticleSysParams::OptionWobble;
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    // Centres only when keepGuid is unset, so that otherwise the emitter stays where it was
    // placed.
    if (!keepGuid) emitter.CenterInView();
}

RoutineParticleList KVI_BurstPtclSys::EmitParticles(float) {
    if (TimeLineState() == 1) emitted = 0;
    // The fade sets a running total, not a rate: with a count of 100, a fade of 0.5 and 30 already
    // emitted, 20 are due. A falling fade makes this negative, and nothing is emitted until the
    // total catches up.
    const float due = TimeLineFade() * float(burstCount.value) - float(emitted);
    // Clamping comes before the cast to keep the value in integer range. Only the births granted
    // are added to emitted, so a remainder or a lost fraction stays due for the next call.
    const auto n = Births(std::int32_t(std::max(-1.0f, std::min(due, float(MaxEmissionPerCall)))));
    if (n > 0) emitted += n;
    return EmitBurst(n);
}

RoutineParticleList KVI_FontainPtclSys::EmitParticles(float dt) {
    // Fading the elapsed time thins the stream: at a fade of 0.5 the counter sees half of dt.
    return EmitBurst(Births(counter.Count(TimeLineFade() * dt)));
}

RoutineParticleList KVI_BurstPtclSys::EmitBurst(std::int32_t n) {
    // Without a speed the life range / speed has no bound: such a system emits nothing.
    if (!(flightSpeed.Derived() > 0.0f)) return {};
    RoutineParticleList born = emitter.Emit(n);
    for (ParticleHolder& p : born) {
        InitParticle(p);
        particles.Append(p);
    }
    return born;
}

void KVI_BurstPtclSys::InitParticle(const ParticleHolder& holder) {
    const float v = flightSpeed.Derived();
    // Life is range over speed, so a range of 300 at speed 100 lasts 3 time units. EmitBurst has
    // already ruled out a speed of zero.
    params.InitParticle(holder, RoutineHolder(new IPR_ConstantAge(float(range.value) / v)));
    RoutineParticle& p = *holder;
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    const float a = float(directions.value);
    const float span = float(directions.halfWidth.value);
    // The span is centred on the direction: 90 with a span of 60 gives 60 to 120.
    const float lo = a - span / 2, hi = a + span / 2;
    auto direction = [&](float from, float to) {
        D3DXVECTOR3 d;
        if (cone.value != 0)
            RandomDirectionInCone(&d, 1.0f, from, to);
        else
            RandomDirectionInSector(&d, 1.0f, from, to);
        return d;
    };
    const float radians = a * Pi / 180.0f;
    // The sine is negated, so 90 degrees points along negative y.
    const D3DXVECTOR3 along(std::cos(radians), -std::sin(radians), 0);
    D3DXVECTOR3 velocity;
    if (focus.value == 0) {
        velocity = direction(lo, hi);
        const float r = Random01() * float(scatter.value);
        // The start is shifted along the particle's own flight direction, so it already lies on
        // its outward ray.
        p.position += velocity * r;
    } else {
        const float r = Random01() * float(scatter.value);
        p.position += direction(0.0f, 360.0f) * r;
        // The focal point lies where the sector's edges from the disc's rim meet. As the span
        // nears 360 degrees it recedes without bound and the flights become parallel, so such
        // spans fly parallel along the direction rather than towards a point at infinity.
        const float s = std::sin(span * Pi / 360.0f);
        // A zero span or zero scatter also flies parallel; with no scatter there is no disc to aim
        // from.
        if (span != 0.0f && scatter.value != 0 && s > 1e-3f) {
            // s is the sine of half the span. Scatter 50 and span 60 give 50 / 0.5, a focal point
            // 100 from the centre.
            const float k = float(scatter.value) / s;
            const D3DXVECTOR3 focal = emitter.centre.value + along * k;
            D3DXVECTOR3 d = focal - p.position;
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            velocity = l > 0.0f ? d / l : along;
        } else {
            velocity = along;
        }
    }
    p.velocity = velocity * v;
    p.values[ValueOpacity] = 0.0f;
}

void KVI_BurstPtclSys::ApplyOldGravity(VX_IOF_Archive& archive) {
    params.gravity.SetValue(archive.ReadUInt());
    // Old records hold a flag here: nonzero becomes mode 2, zero mode 1.
    params.gravityMode.value = archive.ReadInt() != 0 ? 2 : 1;
    params.options |= ParticleSysParams::OptionPhysics;
}

void KVI_BurstPtclSys::ApplyOldEnvelopes() {
    params.sizeEnvelope[0].SetValue(0u);
    params.sizeEnvelope[1].SetValue(100u);
    params.opacityEnvelope[0].SetValue(10u);
    params.opacityEnvelope[1].SetValue(60u);
}

bool KVI_BurstPtclSys::Load(VX_IOF_Archive& archive, int version) {
    emitter.centre.value = ptcl::ReadVector(archive);
    burstCount.value = archive.ReadUInt();
    ReadFlight(archive);
    // The order follows the stream: versions 1 to 3 keep gravity right after the flight fields,
    // and versions from 2 on add focus and scatter. The envelopes for versions 1 and 2 are fixed
    // values and read nothing.
    if (version < 4) ApplyOldGravity(archive);
    if (version > 1) {
        focus.value = archive.ReadInt();
        scatter.value = archive.ReadUInt();
    }
    if (version < 3) ApplyOldEnvelopes();
    if (archive.Failed()) return false;
    return LoadSection(archive);
}

void KVI_BurstPtclSys::ReadFlight(VX_IOF_Archive& archive) {
    flightSpeed.SetValue(archive.ReadUInt());
    range.value = archive.ReadUInt();
    cone.value = archive.ReadInt();
    ptcl::ReadField(archive, directions);
}

void KVI_BurstPtclSys::LoadLegacyFields(VX_IOF_Archive& archive) {
    emitter.centre.value = ptcl::ReadVector(archive);
    ReadFlight(archive);
    ApplyOldGravity(archive);
    ApplyOldEnvelopes();
}

bool KVI_FontainPtclSys::Load(VX_IOF_Archive& archive, int version) {
    counter.rate.SetValue(archive.ReadUInt());
    if (version >= 2) {
        // The nested burst section carries its own version, independent of this record's.
        const std::int32_t burstVersion = archive.ReadSectionHeader();
        return !archive.Failed() && KVI_BurstPtclSys::Load(archive, burstVersion);
    }
    // Version 1 has no nested header and no burst count, so the burst's Load cannot read it.
    LoadLegacyFields(archive);
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
