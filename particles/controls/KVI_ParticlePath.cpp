/*
 * Gives birth to particles on a B-spline path in two ways. One control starts them at the first
 * point with routines that swing them and carry them to the end, so a particle runs by itself once
 * born. The other moves a cursor along the path during a period of its time line and leaves
 * particles behind at equal spacing. Both need BindRenderObject first, which rebuilds the path,
 * and both put their births into the particles list themselves, returning an empty list to the
 * base's Step.
 */
#include "particles/controls/KVI_ParticlePath.h"

#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

namespace {

float Random01() { return float(platform::Rand()) / 32767.0f; }
constexpr float TwoPi = 6.2831855f;

// A path's particles never run more pre-warm steps than this (a very long path at a slow speed
// would otherwise stall the slide's start).
constexpr float MaxPathPreWarm = 60.0f;

}  // namespace

// ---- KVI_ParticlePath ---------------------------------------------------------------------

KVI_ParticlePath::KVI_ParticlePath() { pathSpeed.Configure(1.0f, 0.0f, 1u); }

// walk, swellIn and swellOut are left out on purpose: walk's default initialiser binds it to this
// copy's own path, speed and width, and the ramps start empty. Copying walk would leave the
// trackers reading the source control.
KVI_ParticlePath::KVI_ParticlePath(const KVI_ParticlePath& o)
    : ClonableCtrl(o), path(o.path), counter(o.counter), pathSpeed(o.pathSpeed),
      speedSpread(o.speedSpread), width(o.width), oscillationMode(o.oscillationMode),
      frequency(o.frequency), startScale(o.startScale), endScale(o.endScale),
      fadeInEnd(o.fadeInEnd), fadeOutStart(o.fadeOutStart) {}

void KVI_ParticlePath::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    path.Rebuild();
}

// Length over speed, capped: a length of 600 at speed 5 would take 120 and is held to 60. The
// negated test turns away a speed that is not a number as well as zero.
float KVI_ParticlePath::PreWarmTime() {
    const float v = pathSpeed.Derived();
    if (!(v > 0.0f)) return 0.0f;
    return std::min(path.GetLength() / v, MaxPathPreWarm);
}

RoutineParticleList KVI_ParticlePath::EmitParticles(float dt) {
    if (path.GetPointCount() < 2) return {};
    const std::int32_t n = Births(counter.Count(TimeLineFade() * dt));
    const D3DXVECTOR3 start = path.GetPoint(0)->value;
    for (std::int32_t i = 0; i < n; ++i) {
        ParticleHolder p(new RoutineParticle(start));
        InitPathParticle(p);
        // Spreads the births over the frame, so that they do not leave the start in clumps. With n
        // at 0 the loop body, and so the division, is not reached.
        p->Update(float(i) * dt / float(n));
        particles.Append(p);
    }
    return {};
}

void KVI_ParticlePath::InitPathParticle(const ParticleHolder& holder) {
    RoutineParticle& p = *holder;
    if (oscillationMode.value == 0) {
        p.values[ValuePathOffset] = Random01() - 0.5f;
        const float sign = platform::Rand() % 2 != 0 ? -1.0f : 1.0f;
        const float phase = Random01() * TwoPi;
        auto* swing = new IPR_Harmonic(MultPathOffset, phase, 0.0f, sign * frequency.Derived(), 1.0f);
        swing->Update(0.0f, p);
        p.AddRoutine(RoutineHolder(swing), false);
    } else {
        p.values[ValuePathOffset] = 1.0f;
        p.AddRoutine(RoutineHolder(new IPR_Perlin(frequency.Derived(), p, MultPathOffset, 1.0f, 0.0f)),
                     false);
    }
    float a = 0.0f, b = 0.0f;
    // The start and end levels count only when the fade-out begins after the fade-in ends. With
    // raw values 60 and 40 the two overlap, and both ramps use level 0 at their outer ends.
    if (fadeOutStart.value > fadeInEnd.value) {
        a = startScale.Derived();
        b = endScale.Derived();
    }
    // The ramps' limits are distances along the path, not times: a raw fadeInEnd of 20 on a length
    // of 500 ends the swell at 100.
    const float L = path.GetLength();
    p.AddRoutine(SharedRamp(swellIn, MultPathOffset, a, 1.0f, 0.0f, fadeInEnd.Derived() * L),
                 false);
    p.AddRoutine(SharedRamp(swellOut, MultPathOffset, 1.0f, b, fadeOutStart.Derived() * L, L),
                 false);
    params.InitParticle(holder, RoutineHolder(new IPR_PathTracker(walk, speedSpread.Derived())));
}

bool KVI_ParticlePath::Load(VX_IOF_Archive& archive, int) {
    ReadBSplinePointList(archive, path.points);
    counter.rate.SetValue(archive.ReadUInt());
    pathSpeed.SetValue(archive.ReadUInt());
    speedSpread.SetValue(archive.ReadUInt());
    width.value = archive.ReadUInt();
    oscillationMode.value = archive.ReadInt();
    for (UINTSclaleTo<float>* v : {&frequency, &startScale, &endScale, &fadeInEnd, &fadeOutStart})
        v->SetValue(archive.ReadUInt());
    if (archive.Failed()) return false;
    return LoadSection(archive);
}

// ---- KVI_ParticleTrace --------------------------------------------------------------------

void KVI_ParticleTrace::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    path.Rebuild();
    // A cursor on this copy's own samples.
    cursor = path.NewCursor();
}

void KVI_ParticleTrace::ResetSweep() {
    if (cursor) {
        cursor->segment = 0;
        cursor->offset = 0.0f;
    }
    // Zero also tells EmitParticles that the drop at the path's start is still due.
    travelled = 0.0f;
}

RoutineParticleList KVI_ParticleTrace::EmitParticles(float dt) {
    const float L = path.GetLength();
    const float period = TimeLinePeriod();
    // A count of 1 would make the spacing below divide by zero, and a count of 0 would wrap round
    // in the unsigned subtraction. A stopped time line also lands here, so the next run begins
    // from the start.
    if (!cursor || TimeLineState() != 0 || !(L > 0.0f) || !(period > 0.0f) || count.value <= 1) {
        ResetSweep();
        return {};
    }
    D3DXVECTOR3 position, direction;
    if (travelled == 0.0f) {
        cursor->AdvanceWithOffset(0.0f, 0.0f, &position, &direction);
        SpawnTraceParticle(position, direction);
    }
    travelled += L * dt / period;
    // The drops include both ends, hence one gap fewer than drops: a length of 1000 with count 5
    // gives 250. With a period of 2 and dt of 0.05 the sweep gains 25 a call.
    const float spacing = L / float(count.value - 1);
    // At most the per-call ceiling of drops in one frame, whatever the period.
    for (std::int32_t n = 0; travelled > spacing && n < MaxEmissionPerCall; ++n) {
        cursor->AdvanceWithOffset(spacing, 0.0f, &position, &direction);
        SpawnTraceParticle(position, direction);
        travelled -= spacing;
    }
    // Whole spacings left after the ceiling are given up, so no backlog is carried into later
    // frames: 37 left at a spacing of 10 becomes 7.
    if (travelled > spacing) travelled = std::fmod(travelled, spacing);
    return {};
}

void KVI_ParticleTrace::SpawnTraceParticle(const D3DXVECTOR3& position, const D3DXVECTOR3& d) {
    if (Births(1) == 0) return;
    D3DXVECTOR3 offset;
    RandomDirectionInSector(&offset, float(scatterRadius.value), 0.0f, 360.0f);
    ParticleHolder p(new RoutineParticle(
        D3DXVECTOR3(position.x + offset.x, position.y + offset.y, position.z + offset.z)));
    // Has to come before the turn below, because InitParticle overwrites the orientation with the
    // block's start angle.
    params.InitParticle(p, RoutineHolder(new IPR_ConstantAge(life.Derived())));
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const D3DXVECTOR3 unit = l > 0.0f ? D3DXVECTOR3(d.x / l, d.y / l, d.z / l) : D3DXVECTOR3(1, 0, 0);
    if (params.rotationMode.value == 1) {
        D3DXMATRIX r;
        MatrixRotationBetweenUnitVectors(&r, unit.x, unit.y, unit.z, 1, 0, 0);
        D3DXMatrixMultiply(&p->orientation, &p->orientation, &r);
    }
    D3DXMATRIX turn;
    // Turns the z axis about the path's direction by a random angle. For a path lying in the xy
    // plane the drift is therefore square to the path, with sideSpeed as its length.
    D3DXMatrixRotationAxis(&turn, &unit, Random01() * 360.0f * TwoPi / 360.0f);
    const D3DXVECTOR3 v(0, 0, sideSpeed.Derived());
    D3DXVECTOR3 velocity;
    D3DXVec3TransformCoord(&velocity, &v, &turn);
    p->AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    p->velocity = velocity;
    particles.Append(p);
}

bool KVI_ParticleTrace::Load(VX_IOF_Archive& archive, int) {
    ReadBSplinePointList(archive, path.points);
    count.value = archive.ReadUInt();
    life.SetValue(archive.ReadUInt());
    life.NotifyChanged(nullptr);
    scatterRadius.value = archive.ReadUInt();
    sideSpeed.SetValue(archive.ReadUInt());
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
