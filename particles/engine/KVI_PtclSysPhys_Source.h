// The streaming groups of the node systems: every parent particle becomes a source that emits
// new particles at a rate, each living for a limited time; the figure source places each new
// particle on a 2D figure and sets it moving by its motion law.
#pragma once

#include "particles/engine/KVI_PtclSys_MotionLaw.h"
#include "particles/engine/KVI_PtclSys_Physics.h"
#include "scene/KVI_VGeom2D.h"
#include "scene/KVI_VGraph.h"

// Every particle ends at the maximum age graph(0) * value * spread factor.
class KVI_PtclSysPhys_LifeLimit : public KVI_PtclSysPhys_Points {
public:
    KVI_PtclSysPhys_LifeLimit();
    void Generate(TransformParticle& particle) override;
    bool Load(VX_IOF_Archive& archive, int version);

    // Seconds (raw 10 = 1 s).
    GraphSpreadParams life;

protected:
    void StoreLifeSection(VX_IOF_Archive& archive) const;
};

class KVI_PtclSysPhys_Source;

// One emitting parent: its particle and the fraction of a particle carried between steps.
struct SourceRecord {
    ParticleHolder parent;
    float accumulator = 1.0f;
    KVI_PtclSysPhys_Source* owner = nullptr;
};

class KVI_PtclSysPhys_Source : public KVI_PtclSysPhys_LifeLimit {
public:
    KVI_PtclSysPhys_Source();
    ~KVI_PtclSysPhys_Source() override;
    // One record per parent; no particle yet.
    ParticleList SpawnFor(const ParticleList& parents) override;
    // The records emit in order, no more than the birth cap between them; a record the cap
    // stops drops the births it was owed.
    ParticleList Advance(float time, float step) override;
    void Clear() override;
    bool Load(VX_IOF_Archive& archive, int version);

    // Most particles one record emits in one step (a hostile rate would otherwise allocate
    // without bound).
    static constexpr int MaxPerStep = 10000;

    // Particles per period (raw 10).
    GraphSpreadParams rate;
    MediaParamTB<float> period{1.0f};
    std::vector<VX_SafePtr<SourceRecord>> records;

protected:
    void StoreSourceSection(VX_IOF_Archive& archive) const;
};

class KVI_PtclSysPhys_SourceFig : public KVI_PtclSysPhys_Source {
public:
    KVI_PtclSysPhys_SourceFig();
    void Store(VX_IOF_Archive& archive) const override;
    // The maximum age, then the motion law (none: the particle only ages).
    void Generate(TransformParticle& particle) override;
    KVI_VGeom2D_Figure* GetShape() override { return figure.value.Get(); }
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_SmartGeom<KVI_VGeom2D_Figure> figure;
    VX_SafePtr<KVI_PtclSys_MotionLaw> motionLaw;
};
