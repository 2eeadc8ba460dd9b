// The geometries that give a tree node its particles without an emission clock: one particle
// that follows its parent, a trail behind a moving parent, a swarm flying inside an area, and a
// grid of particles on an emission figure whose oscillations run as a wave across the grid.
#pragma once

#include "particles/engine/KVI_PtclSys_Geometry.h"
#include "particles/engine/PtclTr_Motion.h"
#include "scene/KVI_VFigure.h"

class KVI_PSGeometry_Point : public KVI_PtclSys_Geometry {
public:
    // One particle at the position relative to the parent, taking its life and direction, dying
    // with it.
    ParticleList SpawnFor(const ParticleHolder& parent) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    std::uint32_t EndSpawnsWith(const TransformHolder& shared) override;

private:
    // The plans of a particle with and without a parent, made on first use.
    void MakePlans();
    PlanHolder followerPlan;
    PlanHolder orphanPlan;
    TransformHolder tail;
};

class KVI_PSGeometry_Trace : public KVI_PtclSys_Geometry {
public:
    // Trail points about 10 units apart: the newest slides with the parent until it is 10 units
    // from the one before it; each lives 2 s and carries its segment's length as its sprite
    // cell's width.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

private:
    void AppendPoint(const TransformParticle& parent, float length);
};

class KVI_PSGeometry_Swarm : public KVI_PtclSys_Geometry {
public:
    KVI_PSGeometry_Swarm();
    // count particles scattered over the area about the position, flying there at random.
    ParticleList SpawnFor(const ParticleHolder& parent) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<unsigned int> count{0u};
    UINTSclaleTo<float> speedFactor{0.04f, 0.0f, 0u};
    UINTSclaleTo<float> changeRate{0.02f, 0.1f, 0u};
    UINTSclaleTo<float> steeringTime{0.02f, 0.02f, 0u};
    MediaParamT<unsigned int> width{0u};
    MediaParamT<unsigned int> height{0u};

private:
    // The standard chain and the flight, made on first use: each particle's flight is its own.
    PlanHolder plan;
    std::uint32_t flightPlace = ChainPlan::OwnValues;
};

// A swarm particle's flight: straight at 75 to 100 units per second (times the speed factor),
// a new random heading about every 1 / change rate seconds, back toward the centre once outside.
class PtclTr_Brownian : public PtclTr_WithValues<PtclTr_Brownian, RandomFlight> {
public:
    // With its own first heading and change interval (three draws).
    explicit PtclTr_Brownian(const KVI_PSGeometry_Swarm* swarm);
    // Shared by the swarm's particles, each with its RandomFlight; no draw.
    PtclTr_Brownian(const KVI_PSGeometry_Swarm* swarm, const RandomFlight& none)
        : PtclTr_WithValues(none), swarm(swarm) {}
    bool Run(float dt, TransformParticle& p, RandomFlight& v) const;

    const KVI_PSGeometry_Swarm* swarm;
};

// The emission figure by its class name; stored back as the figure held, a rectangle for none.
void ReadFigure(VX_IOF_Archive& archive, KVI_CustomFigure& figure);
void WriteFigure(VX_IOF_Archive& archive, const KVI_CustomFigure& figure);

class KVI_PtclSys_Source : public KVI_PtclSys_Geometry {
public:
    // The figure object by class name, then the base section.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_CustomFigure figure;

protected:
    void StoreSourceSection(VX_IOF_Archive& archive) const;
};

class KVI_PSSource_Group : public KVI_PtclSys_Source {
public:
    KVI_PSSource_Group();
    // rows x columns particles in cell order on the figure (grid cells or random points).
    ParticleList SpawnFor(const ParticleHolder& parent) override;
    // The standard chain with the current phase for all four oscillations.
    void SetupParticle(TransformParticle& p) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<unsigned int> rowCount{0u};
    MediaParamT<unsigned int> columnCount{0u};
    MediaParamT<int> placement{0};
    UINTSclaleTo<float> rowPhaseSpan{0.017453292f, 0.0f, 0u};
    UINTSclaleTo<float> columnPhaseSpan{0.017453292f, 0.0f, 0u};
    float currentPhase = 0.0f;
};

// Particles a geometry makes for one parent at most, whatever the stored counts say.
constexpr unsigned int MaxParticlesPerCall = 10000;
