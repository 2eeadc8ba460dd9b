/*
 * Creates particles directly for a parent, in SpawnFor or, for the trace, in Emit. The point and
 * the swarm build their transform plans once, on first use, and share them among their particles,
 * while values that differ by particle lie in its own state at a place the plan returned. The
 * group instead passes a phase to SetupParticle through currentPhase, cell by cell. In the archive
 * each class writes its own fields first and its base's section after them, and Load reads them
 * back in that order.
 */
#include "particles/engine/KVI_PSGeometry_Direct.h"

#include <algorithm>
#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Motion.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

// Each name must equal the one its class writes in Store. KVI_PtclSys_Source has no reader here,
// being stored only as an inner section of the group.
IOF_Virtual_ReaderT_II<KVI_PSGeometry_Point, KVI_IOF_Item> pointReader(u"KVI_PSGeometry_Point");
IOF_Virtual_ReaderT_II<KVI_PSGeometry_Trace, KVI_IOF_Item> traceReader(u"KVI_PSGeometry_Trace");
IOF_Virtual_ReaderT_II<KVI_PSGeometry_Swarm, KVI_IOF_Item> swarmReader(u"KVI_PSGeometry_Swarm");
IOF_Virtual_ReaderT_II<KVI_PSSource_Group, KVI_IOF_Item> groupReader(u"KVI_PSSource_Group");

}  // namespace

// ----- point

void KVI_PSGeometry_Point::MakePlans() {
    // With a parent the particle takes its life too.
    for (PlanHolder* plan : {&followerPlan, &orphanPlan}) {
        *plan = NewStandardPlan();
        if (plan == &followerPlan) (*plan)->Add(TransformHolder(new PtclTr_InheritAge()));
        (*plan)->Add(TransformHolder(new PtclTr_AgeTransform(FloatScale, &sizeEnvelope)));
        (*plan)->Add(TransformHolder(new PtclTr_AgeTransform(FloatOpacity, &opacityEnvelope)));
        (*plan)->Add(TransformHolder(new PtclTr_InheritVectorPrm(VectorDirection)));
    }
}

// Appends one shared transform to the end of both plans and returns the place of its values in a
// particle's state. OwnValues means it was refused: a null transform, a second call, or a call
// after the first spawn has already made the plans.
std::uint32_t KVI_PSGeometry_Point::EndSpawnsWith(const TransformHolder& shared) {
    // Once, before the first spawn: the plans' state blocks are laid out when they are made.
    if (tail || !shared || followerPlan) return ChainPlan::OwnValues;
    MakePlans();
    tail = shared;
    const std::uint32_t place = followerPlan->AddShared(shared);
    // Both plans hold the same values before the tail, so it lies at the same place in both.
    if (orphanPlan->AddShared(shared) != place) return ChainPlan::OwnValues;
    return place;
}

ParticleList KVI_PSGeometry_Point::SpawnFor(const ParticleHolder& parent) {
    if (!followerPlan) MakePlans();
    ParticleHolder p = NewStandardParticle(parent, parent ? &followerPlan : &orphanPlan);
    SetupParticle(*p);
    particles.push_back(p);
    // Set through the holder after push_back, the flags still reach the stored particle, because
    // both holders refer to the same object.
    p->flags |= ParticleRelativeToParent | ParticleDiesWithParent;
    return {p};
}

bool KVI_PSGeometry_Point::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSys_Geometry::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeometry_Point::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeometry_Point", 1);
    StoreGeometrySection(archive);
}

// ----- trace

void KVI_PSGeometry_Trace::AppendPoint(const TransformParticle& parent, float length) {
    ParticleHolder p(new TransformParticle());
    p->transforms.push_back(TransformHolder(new PtclTr_MaxAge(2.0f)));
    // The world position is taken, so the point stays where it was laid while the parent moves on.
    p->position = parent.WorldPosition();
    p->direction = UnitOrZero(parent.velocity);
    p->spriteCell[0] = length;
    particles.push_back(std::move(p));
}

ParticleList KVI_PSGeometry_Trace::Emit(float, const ParticleHolder& parent) {
    if (!parent) return {};
    const D3DXVECTOR3 at = parent->WorldPosition();
    const std::size_t n = particles.size();
    if (n >= 2) {
        // The distance is taken to the last but one point, since the newest is still sliding. With
        // points at 0 and 4 and the parent at 8, the newest moves to 8; with the parent at 12 the
        // distance reaches 10 or more, so the point at 8 stays and a new one is laid at 12. This
        // needs the vector to stay in order of creation.
        const D3DXVECTOR3 gap = particles[n - 2]->position - at;
        const float d = D3DXVec3Length(&gap);
        if (d < 10.0f) {
            TransformParticle& head = *particles[n - 1];
            head.position = at;
            head.direction = UnitOrZero(parent->velocity);
            head.spriteCell[0] = d;
            // No particle was made, only the newest one moved, so the list is empty.
            return {};
        }
        AppendPoint(*parent, d);
    } else {
        AppendPoint(*parent, 0.0f);
    }
    return {particles.back()};
}

bool KVI_PSGeometry_Trace::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSys_Geometry::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeometry_Trace::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeometry_Trace", 1);
    StoreGeometrySection(archive);
}

// ----- swarm

KVI_PSGeometry_Swarm::KVI_PSGeometry_Swarm() = default;

ParticleList KVI_PSGeometry_Swarm::SpawnFor(const ParticleHolder& parent) {
    ParticleList made;
    // The count is cut down to the smaller limit instead of being refused: 25000 becomes 10000, or
    // birthCap if that is lower.
    const auto n =
        unsigned(std::min<std::size_t>(std::min(count.value, MaxParticlesPerCall), birthCap));
    made.reserve(n);
    const float w = float(width.value), h = float(height.value);
    if (!plan) {
        plan = NewStandardPlan();
        // The blank RandomFlight only reserves the place; Start below fills it for each particle.
        flightPlace = plan->AddShared(TransformHolder(new PtclTr_Brownian(this, RandomFlight())));
    }
    for (unsigned int i = 0; i < n; ++i) {
        ParticleHolder p = NewStandardParticle(parent, &plan);
        SetupParticle(*p);
        particles.push_back(p);
        // A width of 200 scatters the particles from -100 to 100 about the position SetupParticle
        // gave them.
        p->position.x += w * Uniform() - w / 2.0f;
        p->position.y += h * Uniform() - h / 2.0f;
        PtclTr_Brownian::Start(*p, flightPlace, RandomFlight(changeRate.Derived()));
        p->flags |= ParticleRelativeToParent | ParticleDiesWithParent;
        made.push_back(std::move(p));
    }
    return made;
}

bool KVI_PSGeometry_Swarm::Load(VX_IOF_Archive& archive, int) {
    ReadFields(archive, count, speedFactor, changeRate, steeringTime, width, height);
    return KVI_PtclSys_Geometry::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeometry_Swarm::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeometry_Swarm", 1);
    WriteFields(archive, count, speedFactor, changeRate, steeringTime, width, height);
    StoreGeometrySection(archive);
}

// The swarm must not be null: its change rate is read here, and Run reads its settings at each
// step.
PtclTr_Brownian::PtclTr_Brownian(const KVI_PSGeometry_Swarm* swarm)
    : PtclTr_WithValues(RandomFlight(swarm->changeRate.Derived())), swarm(swarm) {}

bool PtclTr_Brownian::Run(float dt, TransformParticle& p, RandomFlight& v) const {
    const D3DXVECTOR3 centre = swarm->position.value;
    // Leaving the area along either axis is enough. With the centre at 0 and a width of 200, x =
    // 101 counts as outside whatever y is; z is not looked at.
    const bool outside = std::fabs(p.position.x - centre.x) > float(swarm->width.value) / 2.0f ||
                         std::fabs(p.position.y - centre.y) > float(swarm->height.value) / 2.0f;
    v.Steer(dt, outside, centre - p.position, swarm->steeringTime.Derived(),
            swarm->changeRate.Derived());
    // Flight 80 and steering 40 over a step of 0.1 move the particle 8 + 0.2 = 8.2 units, times
    // the speed factor, which is 1 at a raw value of 25. Steer has to run before this and Fly
    // after it, as both work on the same RandomFlight.
    p.position += (v.flight * dt + v.steering * dt * dt / 2.0f) * swarm->speedFactor.Derived();
    v.Fly(dt, p);
    return true;
}

// ----- figure sources

void ReadFigure(VX_IOF_Archive& archive, KVI_CustomFigure& figure) {
    VX_SafePtr<KVI_VFigure> shape(archive.ReadVFigure());
    // When no figure could be read, the one already held is kept.
    if (shape) figure.SetFigure(shape, nullptr);
}

void WriteFigure(VX_IOF_Archive& archive, const KVI_CustomFigure& figure) {
    if (const KVI_VFigure* shape = figure.value.Get()) {
        shape->Store(archive);
    } else {
        // A figure has to be written even when none is held, since ReadFigure expects one ahead of
        // the base section.
        KVI_VFigure_Rect().Store(archive);
    }
}

bool KVI_PtclSys_Source::Load(VX_IOF_Archive& archive, int) {
    ReadFigure(archive, figure);
    return KVI_PtclSys_Geometry::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSys_Source::StoreSourceSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSys_Source", 1);
    WriteFigure(archive, figure);
    StoreGeometrySection(archive);
}

KVI_PSSource_Group::KVI_PSSource_Group() = default;

void KVI_PSSource_Group::SetupParticle(TransformParticle& p) {
    const float phases[4] = {currentPhase, currentPhase, currentPhase, currentPhase};
    SetupChain(p, phases);
}

ParticleList KVI_PSSource_Group::SpawnFor(const ParticleHolder& parent) {
    ParticleList made;
    // 64 bits keep the product exact: 65536 rows of 65536 columns would wrap to 0 in 32 bits and
    // pass the limits below.
    const std::uint64_t r = rowCount.value, c = columnCount.value;
    // A grid over the limit gives no particles at all, where the swarm would be trimmed: 100 x 100
    // passes MaxParticlesPerCall, 101 x 100 does not.
    if (r == 0 || c == 0 || r * c > MaxParticlesPerCall || r * c > birthCap) return made;
    const int cells = int(r * c);
    made.reserve(std::size_t(cells));
    KVI_VFigure* shape = figure.value.Get();
    for (int d = 0; d < cells; ++d) {
        // Must be set before NewParticle, as SetupParticle takes the phase from this member. In a
        // grid of 2 rows and 4 columns, d = 5 is row 1, column 1; spans of 180 and 360 degrees
        // give pi/2 + pi/2 = pi. Dividing by the row and column counts leaves the last cell one
        // step short of the full span.
        currentPhase = float(std::uint64_t(d) / c) * rowPhaseSpan.Derived() / float(r) +
                       float(std::uint64_t(d) % c) * columnPhaseSpan.Derived() / float(c);
        ParticleHolder p = NewParticle(parent);
        if (shape) {
            // Placement 0 adds the cell's point to the position the particle already has; other
            // values start again from the geometry's own position. Without a figure the particles
            // stay where NewParticle put them.
            if (placement.value == 0) {
                D3DXVECTOR3 cell;
                shape->GridPoint(&cell, d, int(r), int(c));
                p->position += cell;
            } else {
                p->position = position.value;
                shape->RandomPoint(&p->position);
            }
        }
        p->flags |= ParticleRelativeToParent | ParticleDiesWithParent;
        made.push_back(std::move(p));
    }
    return made;
}

bool KVI_PSSource_Group::Load(VX_IOF_Archive& archive, int) {
    ReadFields(archive, rowCount, columnCount, placement, rowPhaseSpan, columnPhaseSpan);
    return KVI_PtclSys_Source::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSSource_Group::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSSource_Group", 1);
    WriteFields(archive, rowCount, columnCount, placement, rowPhaseSpan, columnPhaseSpan);
    // Writes the figure's section, which in turn holds the geometry's, so the archive nests three
    // levels that Load unwinds in the same order.
    StoreSourceSection(archive);
}
