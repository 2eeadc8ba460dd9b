/*
 * Turns parent particles into emitters whose particles live for a limited time. A spawn only files
 * one record per parent; the births happen in Advance, where each record gathers fractions of a
 * particle and passes every whole one to the virtual Generate. That sets the maximum age and, for
 * the figure source, applies the motion law. Records of dead parents are dropped in the same pass.
 */
#include "particles/engine/KVI_PtclSysPhys_Source.h"

#include <cmath>
#include <memory>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Basic.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_SourceFig, KVI_IOF_Item> sourceFigReader(
    u"KVI_PtclSysPhys_SourceFig");

}  // namespace

// ----- life limit

KVI_PtclSysPhys_LifeLimit::KVI_PtclSysPhys_LifeLimit() { life.value.Configure(0.1f, 0.0f, 10u); }

// The graph is read at 0 and counts as 1 when absent: raw 10 gives 1 s, times the spread factor.
// The product is computed once at birth, so later changes to the settings do not alter the age
// limit of particles already made.
void KVI_PtclSysPhys_LifeLimit::Generate(TransformParticle& particle) {
    const KVI_VGraph* graph = life.graph.value.Get();
    const float g = graph ? graph->Evaluate(0.0f) : 1.0f;
    particle.transforms.push_back(
        TransformHolder(new PtclTr_MaxAge(g * life.value.Derived() * life.spread.Derived())));
}

bool KVI_PtclSysPhys_LifeLimit::Load(VX_IOF_Archive& archive, int) {
    ReadGraphValueSpread(archive, life);
    return KVI_PtclSysPhys_Points::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_LifeLimit::StoreLifeSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_LifeLimit", 1);
    WriteGraphValueSpread(archive, life);
    StorePointsSection(archive);
}

// ----- source

KVI_PtclSysPhys_Source::KVI_PtclSysPhys_Source() { rate.value.Configure(1.0f, 0.0f, 10u); }

// The records point back to this group, so they are released while it is still whole.
KVI_PtclSysPhys_Source::~KVI_PtclSysPhys_Source() { records.clear(); }

ParticleList KVI_PtclSysPhys_Source::SpawnFor(const ParticleList& parents) {
    for (const ParticleHolder& parent : parents) {
        // A record starts with an accumulator of 1, so its first particle comes with the next
        // Advance instead of after a full interval.
        auto* record = new SourceRecord();
        record->parent = parent;
        record->owner = this;
        records.push_back(VX_SafePtr<SourceRecord>(record));
    }
    return {};
}

void KVI_PtclSysPhys_Source::Clear() {
    KVI_PtclSysPhys_Points::Clear();
    // Records left behind would go on emitting for parents of the previous run.
    records.clear();
}

ParticleList KVI_PtclSysPhys_Source::Advance(float time, float step) {
    // Runs before the births are appended, so a new particle gets its first step in the next call.
    KVI_PtclSysPhys_Points::Advance(time, step);
    ParticleList made;
    float perSecond = 0.0f;
    // A period of zero or less means a rate of zero, which also avoids the division. A fresh
    // record still emits the one particle it starts with.
    if (period.value > 0.0f) {
        const KVI_VGraph* graph = rate.graph.value.Get();
        perSecond = (graph ? graph->Evaluate(0.0f) : 1.0f) * rate.value.Derived() / period.value;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SourceRecord& record = *records[i];
        // Skipping without counting the record as kept is what removes it, so a source stops with
        // its parent.
        if (!record.parent || record.parent->Dead()) continue;
        // At 10 per second and steps of 0.04 s each step adds 0.4: a new record reaches 1.4, emits
        // one and keeps 0.4, then holds 0.8, then 1.2 and emits again.
        record.accumulator += perSecond * step;
        // A rate that is no number, or far beyond any scene's, is held to a bounded count.
        if (!std::isfinite(record.accumulator)) record.accumulator = 0.0f;
        if (record.accumulator > float(MaxPerStep)) record.accumulator = float(MaxPerStep);
        // The cap counts the births of all records together, so earlier records are served first.
        // One stopped at 3.4 is left with 0.4.
        while (record.accumulator >= 1.0f && made.size() < birthCap) {
            ParticleHolder p(new TransformParticle());
            p->parent = record.parent;
            Generate(*p);
            made.push_back(p);
            record.accumulator -= 1.0f;
        }
        // Births past the cap are not made later: the record keeps only its fraction.
        if (record.accumulator >= 1.0f) record.accumulator -= std::floor(record.accumulator);
        // Closes the gaps in place and in order: if the second of three records is dropped, the
        // third moves into its slot. The test avoids moving a record onto itself.
        if (kept != i) records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
    particles.insert(particles.end(), made.begin(), made.end());
    return made;
}

bool KVI_PtclSysPhys_Source::Load(VX_IOF_Archive& archive, int) {
    ReadGraphValueSpread(archive, rate);
    ReadField(archive, period);
    return KVI_PtclSysPhys_LifeLimit::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_Source::StoreSourceSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_Source", 1);
    WriteGraphValueSpread(archive, rate);
    WriteField(archive, period);
    StoreLifeSection(archive);
}

// ----- figure source

KVI_PtclSysPhys_SourceFig::KVI_PtclSysPhys_SourceFig() {
    figure.AssignValue(KeepIf<KVI_VGeom2D_Figure>(CreateVGeom2D("KVI_VGeom2D_Rect")));
}

void KVI_PtclSysPhys_SourceFig::Generate(TransformParticle& particle) {
    // The age limit comes first and does not depend on figure or law; the law needs both to be
    // present.
    KVI_PtclSysPhys_LifeLimit::Generate(particle);
    if (motionLaw && figure.value) motionLaw->Apply(particle, *figure.value);
}

bool KVI_PtclSysPhys_SourceFig::Load(VX_IOF_Archive& archive, int) {
    figure.SetValue(KeepIf<KVI_VGeom2D_Figure>(archive.ReadVGeom2D()));
    // An item of another class leaves the group without a law.
    motionLaw = KeepIf<KVI_PtclSys_MotionLaw>(archive.ReadItem<KVI_IOF_Item>());
    return KVI_PtclSysPhys_Source::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_SourceFig::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_SourceFig", 1);
    // The section always holds a figure and a law object; without them the defaults stand in.
    StoreFigureOrRect(archive, figure.value.Get());
    if (motionLaw) {
        motionLaw->Store(archive);
    } else {
        // A temporary law fills the place that Load reads; the group itself stays without one.
        KVI_PtclSysMLaw_Kinematic().Store(archive);
    }
    StoreSourceSection(archive);
}
