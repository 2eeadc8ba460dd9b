/*
 * Emits particles at a steady rate in two patterns. The vortex spawns at one point along a
 * randomly chosen arm, after which IPR_VortexVel replaces the velocity from the particle's place
 * about the centre. Centre and speeds reach those routines through one shared VortexMotion, which
 * EmitParticles refreshes before spawning. The stream instead picks a straight path between two
 * edges of its quad for each particle and sets the velocity once.
 */
#include "particles/controls/KVI_VortexPtclSys.h"

#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

namespace {

float Random01() { return float(platform::Rand()) / 32767.0f; }

}  // namespace

bool IPR_VortexVel::Update(float, RoutineParticle& p) {
    const VortexMotion& m = *motion;
    const D3DXVECTOR3 d = p.position - m.centre;
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The negated test also catches a NaN length, which l <= 0 would let through to the division.
    if (!(l > 0.0f)) return true;
    // t is d turned a quarter in the xy plane at the same length, so the turning part grows with
    // distance while the radial part does not. For d = (3, 4, 0), radial speed 10 and angular
    // speed 0.5, the velocity is (6, 8) - (2, -1.5) = (4, 9.5).
    D3DXVECTOR3 t(d.y, -d.x, 0);
    if (m.reverse) t = -t;
    p.velocity = d / l * m.radialSpeed - t * m.angularSpeed;
    return true;
}

KVI_VortexPtclSys::KVI_VortexPtclSys() : motion(std::make_shared<VortexMotion>()) {
    spin.SetValue(0u);
}

// The members are copied by hand because motion must be a fresh object; a member added to the
// class has to be added here too, or copies get its default.
KVI_VortexPtclSys::KVI_VortexPtclSys(const KVI_VortexPtclSys& other)
    : ClonableCtrl(other), emitter(other.emitter), counter(other.counter),
      radialSpeed(other.radialSpeed), angularSpeed(other.angularSpeed), reverse(other.reverse),
      arms(other.arms), armCount(other.armCount), spin(other.spin), spinReverse(other.spinReverse),
      radius(other.radius), motion(std::make_shared<VortexMotion>(*other.motion)) {}

void KVI_VortexPtclSys::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    if (!keepGuid) emitter.CenterInView();
}

void KVI_VortexPtclSys::RefreshMotion() {
    motion->centre = emitter.centre.value;
    motion->radialSpeed = radialSpeed.Derived();
    motion->angularSpeed = angularSpeed.Derived();
    motion->reverse = reverse.value != 0;
}

RoutineParticleList KVI_VortexPtclSys::EmitParticles(float dt) {
    // The arms' clock is advanced here in degrees: a derived spin of 15 over dt 0.1 turns them by
    // 2 * 15 * 0.1 = 3.
    const float step = SpinRate() * dt;
    spin.step = step;
    spin.running += step;
    spin.elapsed = dt;
    // Living particles share this motion, so a changed centre or speed reaches them as well as the
    // newborns.
    RefreshMotion();
    RoutineParticleList born = emitter.Emit(Births(counter.Count(TimeLineFade() * dt)));
    for (ParticleHolder& p : born) {
        InitVortexParticle(p);
        particles.Append(p);
    }
    return born;
}

void KVI_VortexPtclSys::InitVortexParticle(const ParticleHolder& holder) {
    const float v = RadialSpeed();
    // The time needed to cover the radius: 300 at speed 60 gives 5. The cap on the next line
    // bounds the life when the speed is tiny.
    const float lifeSpan = v > 0.0f ? float(radius.value) / v : StillLife;
    params.InitParticle(holder, RoutineHolder(new IPR_ConstantAge(std::min(lifeSpan, 1e6f))));
    RoutineParticle& p = *holder;
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    p.AddRoutine(RoutineHolder(new IPR_VortexVel(motion)), false);
    // halfWidth is used as the arm's full span here: an angle of 90 with a width of 30 runs from
    // 75 to 105.
    float lo = float(arms.value) - float(arms.halfWidth.value) / 2;
    float hi = float(arms.value) + float(arms.halfWidth.value) / 2;
    if (spin.value != 0) {
        const float turn = spinReverse.value == 0 ? -spin.running : spin.running;
        lo += turn, hi += turn;
    }
    // No arms is read as one arm.
    const unsigned count = std::max(1u, armCount.value);
    // Picks one of the evenly spaced arms: with 4 arms a draw of 6 gives 6 % 4 = 2, an offset of
    // 180 degrees.
    const float arm = float(unsigned(platform::Rand()) % count) * 360.0f / float(count);
    D3DXVECTOR3 velocity;
    RandomDirectionInSector(&velocity, v, lo + arm, hi + arm);
    // This start velocity is what carries a particle off the centre, where IPR_VortexVel finds no
    // direction and leaves it alone.
    p.velocity = velocity;
}

bool KVI_VortexPtclSys::Load(VX_IOF_Archive& archive, int) {
    counter.rate.SetValue(archive.ReadUInt());
    emitter.centre.value = ptcl::ReadVector(archive);
    radialSpeed.SetValue(archive.ReadUInt());
    angularSpeed.SetValue(archive.ReadUInt());
    reverse.value = archive.ReadInt();
    ptcl::ReadField(archive, arms);
    armCount.value = archive.ReadUInt();
    spin.SetValue(archive.ReadUInt());
    spinReverse.value = archive.ReadInt();
    radius.value = archive.ReadUInt();
    if (archive.Failed()) return false;
    return LoadSection(archive);
}

void VX_StreamPtclSys::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    if (keepGuid) return;
    FitToStage(channel, 0.8f);
}

RoutineParticleList VX_StreamPtclSys::EmitParticles(float dt) {
    const std::int32_t n = Births(std::min(counter.Count(TimeLineFade() * dt), MaxEmissionPerCall));
    const D3DXVECTOR3 &c0 = channel.Corner(0), &c1 = channel.Corner(1);
    const D3DXVECTOR3 &c2 = channel.Corner(2), &c3 = channel.Corner(3);
    const float s = spread.Derived();
    const float j = speedOfFlow.jitter.Derived();
    for (std::int32_t i = 0; i < n; ++i) {
        const float r = Random01();
        const D3DXVECTOR3 a = c2 + (c0 - c2) * r;
        // Aims at nearly the same fraction of the opposite edge, off by at most s: r = 0.25, s =
        // 0.1 and a draw of 0.75 give 0.30. Near the ends r2 may leave 0 to 1, and the aim then
        // falls beyond the edge.
        const float r2 = r + (Random01() * 2 * s - s);
        const D3DXVECTOR3 b = c3 + (c1 - c3) * r2;
        D3DXVECTOR3 d = b - a;
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // When both points coincide there is no direction, so the particle stands still.
        d = l > 0.0f ? d / l : D3DXVECTOR3(0, 0, 0);
        ParticleHolder& p = particles.AddParticle(a);
        params.InitParticle(p, RoutineHolder(new IPR_ConstantAge(life.Derived())));
        p->AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
        // j is the slowest share of the full speed: with j = 0.4 a draw of 0.5 gives 0.7 of it,
        // and j = 1 gives all particles the same speed.
        p->velocity = d * (Speed() * (Random01() * (1.0f - j) + j));
        // Spreads the births over the step so they do not leave in clumps: 4 births in dt 0.2 are
        // advanced by 0, 0.05, 0.1 and 0.15.
        p->Update(float(i) * dt / float(n));
    }
    return {};
}

bool VX_StreamPtclSys::Load(VX_IOF_Archive& archive, int) {
    counter.rate.SetValue(archive.ReadUInt());
    ReadMediaQuad(archive, channel);
    life.SetValue(archive.ReadUInt());
    life.NotifyChanged(nullptr);
    // The record holds the speed pair twice; the second is the one kept.
    for (int k = 0; k < 2; ++k) {
        speedOfFlow.SetValue(archive.ReadUInt());
        speedOfFlow.jitter.SetValue(archive.ReadUInt());
    }
    spread.SetValue(archive.ReadUInt());
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
