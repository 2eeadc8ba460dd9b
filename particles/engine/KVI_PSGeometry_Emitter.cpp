/*
 * Makes the particles that come due over time for a parent and gives them their start values. An
 * Emit asks the clock for the number due, takes that many particles of one shared chain plan, sets
 * position, direction and velocity from the figure and the parent's orientation, and passes the
 * list to Adopt. The plan is built on first need and records where per-particle values go, so
 * those places mean nothing before Plan() has run. Loading and storing go from the derived class
 * to the base, one versioned section per class.
 */
#include "particles/engine/KVI_PSGeometry_Emitter.h"

#include <algorithm>
#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/PtclTr_Motion.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Point, KVI_IOF_Item> pointReader(u"KVI_PSGeomEmit_Point");
IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Circular, KVI_IOF_Item> circularReader(
    u"KVI_PSGeomEmit_Circular");
IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Sector, KVI_IOF_Item> sectorReader(u"KVI_PSGeomEmit_Sector");
IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Rect, KVI_IOF_Item> rectReader(u"KVI_PSGeomEmit_Rect");

constexpr float Pi = 3.14159265f;

// The figure of the archives before version 2 of a sector emitter: a sector of the figure.
void ReadLegacySector(VX_IOF_Archive& archive, KVI_CustomFigure& figure) {
    // Read into locals because C++ leaves open the order in which call arguments are evaluated,
    // and the archive must be read as direction, span, radius.
    const unsigned int direction = archive.ReadUInt();
    const unsigned int span = archive.ReadUInt();
    const unsigned int radius = archive.ReadUInt();
    figure.SetSector(direction, span, radius);
}

// Returns a reference, good for as long as the parent lives; without a parent it is the identity,
// and the turns in the Emit methods change nothing.
const D3DXMATRIX& OrientationOf(const ParticleHolder& parent) {
    static const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return parent ? parent->orientation : identity;
}

}  // namespace

// The stored halfWidth is spread half to each side here: value 90 with halfWidth 40 gives angles
// from 70 to 110 degrees, 40 in all.
D3DXVECTOR3 SectorDirection(const MediaSector& sector) {
    const float d = float(sector.value), w = float(sector.halfWidth.value);
    D3DXVECTOR3 out;
    RandomDirectionInSector(&out, 1.0f, d - w / 2.0f, d + w / 2.0f);
    return out;
}

void ReadForceParams(VX_IOF_Archive& archive, ForceParams& group) {
    const std::int32_t version = archive.ReadInt();
    group.dragMode.AssignValue(version > 1 ? archive.ReadInt() : 3);
    ReadFields(archive, group.gravityMode, group.gravity, group.drag);
}

void WriteForceParams(VX_IOF_Archive& archive, const ForceParams& group) {
    archive.WriteInt(2);
    WriteFields(archive, group.dragMode, group.gravityMode, group.gravity, group.drag);
}

// The settings are read through the pointers at the time of the call, so a changed value acts on
// particles already in flight. The drag is not negated here: it brakes when its derived value is
// negative.
bool PtclTr_StandardForces::Apply(float, TransformParticle& p) {
    if (!forces) return true;
    const int gravityMode = forces->gravityMode.value;
    const float g = gravityMode < 1 ? 0.0f : forces->gravity.Derived();
    const float d = forces->drag.Derived();
    D3DXVECTOR3 f(0.0f, 0.0f, 0.0f);
    const int dragMode = forces->dragMode.value;
    if (dragMode == 1 || dragMode == 2) {
        float speed2 = D3DXVec3Dot(&p.velocity, &p.velocity);
        if (dragMode == 1 && size) {
            const float s = size->spread.Derived();
            // Scales by a factor between s and 1 from the particle's own random number: with s =
            // 0.25, a random of 0 gives 0.25, 0.5 gives 0.625 and 1 gives 1.
            speed2 *= p.random[1] * (1.0f - s) + s;
        }
        f = p.direction * (d * 0.02f) * speed2;
    } else if (dragMode >= 3) {
        f = p.velocity * d;
    }
    p.acceleration += D3DXVECTOR3(f.x, gravityMode < 2 ? f.y + g : f.y - g, f.z);
    return true;
}

// ----- the emission clock

KVI_PSGeometry_Emitter::KVI_PSGeometry_Emitter() = default;

// Counts the whole intervals that end within the step, as the difference of two truncated
// quotients, so no remainder is carried from call to call. With count 5, duration 1, no pause and
// no delay the interval is 0.2; age 0.3 and step 0.2 give trunc(2.5) - trunc(1.5) = 1. The age is
// that at the start of the step.
int KVI_PSGeometry_Emitter::EmissionCount(float step, float parentAge) const {
    // In single precision, as the stored values are: a step that ends on the end of the emission
    // time then reaches it exactly.
    const float d = duration.value;
    const float e = parentAge - delay.value;
    // Written as negated comparisons because a comparison with a value that is not a number is
    // false, which sends such values to the return of 0 too.
    if (count.value == 0 || !(d > 0.0f) || !(e >= 0.0f) || !(step >= 0.0f)) return 0;
    float period = pause.value + d;
    if (!(period > 0.0f)) period = d;
    const float g = std::fmod(e, period);
    if (!(g < d)) return 0;
    const float interval = d / float(count.value);
    // The step is cut at the end of the emission time, so one call counts within a single period:
    // at age 0.9 with step 0.2 and the values above, min(1.1, 1) gives 5 - 4 = 1.
    const float n = std::trunc(std::min(g + step, d) / interval) - std::trunc(g / interval);
    if (!(n > 0.0f)) return 0;
    // The caps are applied while the value is still a float, since converting one too large for an
    // int is undefined.
    return int(std::min({n, float(MaxParticlesPerCall), float(birthCap)}));
}

// Builds the plan once; a set chain marks it as built. It calls the virtual LimitsLife and
// AddFlight, so it must not run from the base constructor, where the derived versions are not
// reached yet.
const KVI_PSGeometry_Emitter::EmissionPlan& KVI_PSGeometry_Emitter::Plan() {
    if (plan.chain) return plan;
    plan.chain = PlanHolder(new ChainPlan());
    if (LimitsLife()) plan.maxAge = plan.chain->AddShared(TransformHolder(new PtclTr_MaxAge(0.0f)));
    plan.standard = AddStandardChain(*plan.chain);
    AddFlight(plan);
    return plan;
}

// The transform gets pointers to the emitter's own forces and size, so both must outlive the
// particles that run the chain. The links stand in the order that AppendForcedFlight repeats for
// particles outside the plan.
void KVI_PSGeometry_Emitter::AddForcedFlight(EmissionPlan& into, const ForceParams& forces) {
    into.chain->Add(TransformHolder(new PtclTr_StandardForces(&forces, &size)));
    AddKinematic(into);
    AddBirthFactors(into);
}

void KVI_PSGeometry_Emitter::AddKinematic(EmissionPlan& into) {
    if (!kinematic) kinematic = TransformHolder(new PtclTr_Kinematic());
    into.chain->Add(kinematic);
}

bool KVI_PSGeometry_Emitter::OfEmissionPlan(const TransformParticle& p) const {
    return plan.chain && p.transforms.Plan() == plan.chain.Get();
}

void KVI_PSGeometry_Emitter::AddBirthFactors(EmissionPlan& into) {
    into.factors[0] =
        into.chain->AddShared(TransformHolder(new PtclTr_PrmMultiplicator(FloatScale, 1.0f)));
    into.factors[1] =
        into.chain->AddShared(TransformHolder(new PtclTr_PrmMultiplicator(FloatOpacity, 1.0f)));
}

ParticleHolder KVI_PSGeometry_Emitter::NewPlanned(const ParticleHolder& parent) {
    ParticleHolder p = TransformParticle::Planned(Plan().chain);
    p->parent = parent;
    return p;
}

ParticleList KVI_PSGeometry_Emitter::EmitParticles(float step, const ParticleHolder& parent) {
    // Runs after NewPlanned, so plan.maxAge and plan.standard are filled by then. A relative
    // particle gets the bare offset, a free one the parent's world position plus the offset: a
    // parent at (10, 0, 0) and an offset of (1, 2, 0) start it at (11, 2, 0).
    return NewEmitted(step, parent, [&](TransformParticle& p) {
        if (relative.value) p.flags |= ParticleRelativeToParent;
        PtclTr_MaxAge::Start(p, plan.maxAge, MaxAgeValues{lifetime.value});
        p.position = relative.value || !parent ? position.value
                                               : parent->WorldPosition() + position.value;
        StartStandardChain(p, plan.standard, nullptr);
    });
}

// Reads both envelopes once, at birth, so later ageing of the parent does not change the factors;
// without a parent the life is 0.
void KVI_PSGeometry_Emitter::AppendBirthFactors(TransformParticle& p,
                                                const TransformParticle* parent) const {
    const float life = parent ? parent->life : 0.0f;
    const float factors[2] = {EnvelopeAt(sizeEnvelope, life), EnvelopeAt(opacityEnvelope, life)};
    // A plan whose flight adds no birth factors leaves OwnValues in the slot; the particle then
    // gets transforms of its own instead of values in the plan.
    if (OfEmissionPlan(p) && plan.factors[0] != ChainPlan::OwnValues) {
        for (int i = 0; i < 2; ++i)
            PtclTr_PrmMultiplicator::Start(p, plan.factors[i], FactorValues{factors[i]});
        return;
    }
    p.transforms.push_back(TransformHolder(new PtclTr_PrmMultiplicator(FloatScale, factors[0])));
    p.transforms.push_back(TransformHolder(new PtclTr_PrmMultiplicator(FloatOpacity, factors[1])));
}

void KVI_PSGeometry_Emitter::AppendForcedFlight(TransformParticle& p, const ForceParams& forces,
                                                const TransformParticle* parent) const {
    // A particle of the emission plan has the forces and the motion in its plan already.
    if (!OfEmissionPlan(p)) {
        p.transforms.push_back(TransformHolder(new PtclTr_StandardForces(&forces, &size)));
        p.transforms.push_back(TransformHolder(new PtclTr_Kinematic()));
    }
    AppendBirthFactors(p, parent);
}

float KVI_PSGeometry_Emitter::JitteredSpeed() const { return SpreadRef(&speed)(Uniform()); }

ParticleList KVI_PSGeometry_Emitter::Adopt(ParticleList made) {
    particles.insert(particles.end(), made.begin(), made.end());
    return made;
}

// Version 1 has no figure in this section: the point, sector and rectangle loaders read theirs
// from their own version 1 data before they call this.
bool KVI_PSGeometry_Emitter::Load(VX_IOF_Archive& archive, int version) {
    ReadFields(archive, lifetime, count, duration, pause, delay, speed, relative);
    if (version > 1) ReadFigure(archive, figure);
    return KVI_PtclSys_Geometry::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeometry_Emitter::StoreEmitterSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeometry_Emitter", 2);
    WriteFields(archive, lifetime, count, duration, pause, delay, speed, relative);
    WriteFigure(archive, figure);
    StoreGeometrySection(archive);
}

// ----- point

ParticleList KVI_PSGeomEmit_Point::Emit(float step, const ParticleHolder& parent) {
    ParticleList made = EmitParticles(step, parent);
    const D3DXMATRIX& turn = OrientationOf(parent);
    for (const ParticleHolder& p : made) {
        if (KVI_VFigure* shape = figure.value.Get())
            shape->EmitPoint(&p->position, &p->direction, spinFlag.value != 0);
        // Maps 0 to 1 and 1 to -1; another value would also scale the direction and so the speed,
        // 2 giving -3.
        p->direction *= float(1 - 2 * inward.value);
        p->position = Transformed(p->position, turn);
        p->direction = Transformed(p->direction, turn);
        p->velocity = p->direction * JitteredSpeed();
        AppendForcedFlight(*p, forces, parent.Get());
    }
    return Adopt(std::move(made));
}

void KVI_PSGeomEmit_Point::AddFlight(EmissionPlan& into) { AddForcedFlight(into, forces); }

bool KVI_PSGeomEmit_Point::Load(VX_IOF_Archive& archive, int version) {
    if (version < 2) ReadLegacySector(archive, figure);
    ReadField(archive, spinFlag);
    ReadForceParams(archive, forces);
    inward.AssignValue(version < 3 ? 0 : archive.ReadInt());
    return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Point::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Point", 3);
    WriteField(archive, spinFlag);
    WriteForceParams(archive, forces);
    WriteField(archive, inward);
    StoreEmitterSection(archive);
}

// ----- circular

void KVI_PSGeomEmit_Circular::AddFlight(EmissionPlan& into) {
    // The zeros are not the values used: Emit starts both transforms with values for the particle.
    // Slot 0 is the circling and slot 1 the radial drift, as Emit expects.
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    into.flight[0] = into.chain->AddShared(
        TransformHolder(new PtclTr_Circular(0.0f, 1, origin, &speed, &rotationDirection)));
    into.flight[1] = into.chain->AddShared(
        TransformHolder(new PtclTr_Radial(0.0f, origin, &radialSpeed, &radialDirection)));
    AddBirthFactors(into);
}

ParticleList KVI_PSGeomEmit_Circular::Emit(float step, const ParticleHolder& parent) {
    ParticleList made = EmitParticles(step, parent);
    const D3DXMATRIX& turn = OrientationOf(parent);
    // The plan's circling, run once on each new particle to set its velocity.
    KVI_PtclTransform* circling = Plan().chain->SharedAt(plan.flight[0]);
    for (const ParticleHolder& p : made) {
        // Saved before RandomPoint moves the position, for the particle circles this point and not
        // its start.
        const D3DXVECTOR3 centre = p->position;
        const float phase = Uniform();
        const int sign = (platform::Rand() & 1) ? -1 : 1;
        PtclTr_Circular::Start(*p, plan.flight[0], CircularValues{phase, sign, centre});
        PtclTr_Radial::Start(*p, plan.flight[1], RadialValues{Uniform(), centre});
        if (KVI_VFigure* shape = figure.value.Get()) shape->RandomPoint(&p->position);
        p->position = Transformed(p->position, turn);
        circling->Step(0.0f, *p, p->State(plan.flight[0]));
        p->direction = UnitOrZero(p->velocity);
        AppendBirthFactors(*p, parent.Get());
    }
    return Adopt(std::move(made));
}

bool KVI_PSGeomEmit_Circular::Load(VX_IOF_Archive& archive, int version) {
    ReadField(archive, rotationDirection);
    if (version < 2) {
        radialSpeed.SetValue(0u);
        radialDirection.AssignValue(0);
    } else {
        ReadFields(archive, radialSpeed, radialDirection);
    }
    return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Circular::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Circular", 2);
    WriteFields(archive, rotationDirection, radialSpeed, radialDirection);
    StoreEmitterSection(archive);
}

// ----- sector

ParticleList KVI_PSGeomEmit_Sector::Emit(float step, const ParticleHolder& parent) {
    ParticleList made = EmitParticles(step, parent);
    const D3DXMATRIX& turn = OrientationOf(parent);
    for (const ParticleHolder& p : made) {
        p->direction = Transformed(SectorDirection(sector), turn);
        p->velocity = p->direction * JitteredSpeed();
        if (KVI_VFigure* shape = figure.value.Get()) shape->RandomPoint(&p->position);
        AppendForcedFlight(*p, forces, parent.Get());
    }
    return Adopt(std::move(made));
}

void KVI_PSGeomEmit_Sector::AddFlight(EmissionPlan& into) { AddForcedFlight(into, forces); }

bool KVI_PSGeomEmit_Sector::Load(VX_IOF_Archive& archive, int version) {
    if (version < 2) ReadLegacySector(archive, figure);
    ReadField(archive, sector);
    ReadForceParams(archive, forces);
    return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Sector::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Sector", 2);
    WriteField(archive, sector);
    WriteForceParams(archive, forces);
    StoreEmitterSection(archive);
}

// ----- rectangle

ParticleList KVI_PSGeomEmit_Rect::Emit(float step, const ParticleHolder& parent) {
    ParticleList made = EmitParticles(step, parent);
    const D3DXMATRIX& turn = OrientationOf(parent);
    KVI_VFigure* shape = figure.value.Get();
    for (const ParticleHolder& p : made) {
        D3DXVECTOR3 direction;
        if (mode.value == 0) {
            if (shape) shape->RandomPoint(&p->position);
            direction = SectorDirection(sector);
        } else {
            direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
            if (shape) shape->EmitPoint(&p->position, &direction, false);
            const float w = float(sector.halfWidth.value);
            // u runs from -w to w and is halved below, so the spread equals that of mode 0: value
            // 90 and halfWidth 40 give 70 to 110 degrees. Taking off 360 is a full turn and leaves
            // the rotation the same.
            const float u = -w + 2.0f * w * Uniform();
            D3DXMATRIX r;
            D3DXMatrixRotationZ(&r, (float(sector.value) + u / 2.0f - 360.0f) * Pi / 180.0f);
            direction = Transformed(direction, r);
        }
        p->direction = Transformed(direction, turn);
        p->velocity = p->direction * JitteredSpeed();
        AppendForcedFlight(*p, forces, parent.Get());
    }
    return Adopt(std::move(made));
}

void KVI_PSGeomEmit_Rect::AddFlight(EmissionPlan& into) { AddForcedFlight(into, forces); }

bool KVI_PSGeomEmit_Rect::Load(VX_IOF_Archive& archive, int version) {
    if (version < 2) {
        const unsigned int width = archive.ReadUInt();
        const unsigned int height = archive.ReadUInt();
        figure.SetRect(width, height);
    }
    ReadField(archive, sector);
    ReadForceParams(archive, forces);
    mode.AssignValue(version < 3 ? 0 : archive.ReadInt());
    return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Rect::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Rect", 3);
    WriteField(archive, sector);
    WriteForceParams(archive, forces);
    WriteField(archive, mode);
    StoreEmitterSection(archive);
}
