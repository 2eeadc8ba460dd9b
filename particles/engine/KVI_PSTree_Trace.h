// KVI_PSTree_Trace: the tree leaf that draws a ribbon behind every particle of its parent node,
// one trail of points per parent, a new point dropped each time the parent has gone 5 units from
// the point before the last; the points age, fade and die on their own.
#pragma once

#include <map>
#include <utility>

#include "particles/engine/KVI_PSTree_Leaf.h"

class KVI_PSTree_Trace : public KVI_PSTree_Leaf {
public:
    KVI_PSTree_Trace();

    void Store(VX_IOF_Archive& archive) const override;
    // A trail point for the parent.
    void SpawnForParticle(const ParticleHolder& parent) override;
    // A point for every parent, then every point ages; empty trails of dead parents go.
    int Advance(float step, const ParticleList& parents) override;
    void UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) override;
    // Every trail goes.
    void ClearParticles() override {
        trails.clear();
        pointCount = 0;
    }
    // The trails' points count as the leaf's particles.
    void CountParticles(std::size_t& particles, std::size_t& nodes) const override;

    // Moves the newest point while the parent is within 5 units of the point before it, else
    // appends one; while the tree's bound or the show's allowance holds no room for one more,
    // the newest point follows the parent instead.
    void AddTrailPoint(const ParticleHolder& parent, ParticleList& trail);
    ParticleHolder NewTrailPoint(const TransformParticle& parent, float distance);
    // The ribbons of every trail into the mesh (exposed for the tests).
    void WriteRibbons(CountedMesh& mesh) const;

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamTB<float> pointLife;
    PercentParams7 sizeEnvelope;
    PercentParams7 opacityEnvelope;
    // Per parent particle (ordered by identity; the holder keeps the key's particle alive): the
    // trail points, oldest first.
    std::map<const TransformParticle*, std::pair<ParticleHolder, ParticleList>> trails;
    // The points of every trail: counted after each update, raised by each new point.
    std::size_t pointCount = 0;
};
