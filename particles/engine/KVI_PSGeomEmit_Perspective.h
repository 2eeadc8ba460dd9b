// The timed emitters that fake depth: a tilted ground field whose far rows are narrower and
// hold smaller particles, and a stream from a segment whose directions blend from a start to an
// end direction and that, with perspective on, slows and shrinks its particles away from it.
#pragma once

#include "particles/engine/KVI_PSGeometry_Emitter.h"

class KVI_PSGeomEmit_Field : public KVI_PSGeometry_Emitter {
public:
    // Particles at random field coordinates (kept in the velocity's x and y); afterwards the
    // vector is ordered by the depth coordinate v, ascending: the new particles, ordered among
    // themselves, are merged into the already ordered vector (one merge, no full sort).
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    void AddFlight(EmissionPlan& plan) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<unsigned int> width{0u};
    MediaParamT<unsigned int> depth{0u};
    // T = 1 - raw/100.
    UINTSclaleTo<float> tilt{-0.01f, 1.0f, 0u};
};

// Places a field particle from its field coordinates every step: g = 1 / (1 + d v) with
// d = sqrt(1 - T^2); x = W u g, y = v H g T about the geometry's position; scale times g; z the
// geometry's z.
class PtclTr_PerspectiveField : public KVI_PtclTransform {
public:
    explicit PtclTr_PerspectiveField(const KVI_PSGeomEmit_Field* field) : field(field) {}
    bool Apply(float dt, TransformParticle& p) override;
    const KVI_PSGeomEmit_Field* field;
};

class KVI_PSGeomEmit_Stream : public KVI_PSGeometry_Emitter {
public:
    // From a random point of the segment A-B in the direction blended at the same fraction.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    void AddFlight(EmissionPlan& plan) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    // The directions' unit vectors with y negated.
    D3DXVECTOR3 StartVector() const;
    D3DXVECTOR3 EndVector() const;

    MediaParamT<D3DXVECTOR3> start{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<D3DXVECTOR3> end{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaDirection startDirection;
    MediaDirection endDirection;
    MediaParamT<int> perspective{0};
};

// velocity = direction x jittered speed x k; scale x k, k = 1 - dist (q1 - q2) with perspective
// (1 for a segment of no length or a direction parallel to it), else 1.
struct FlowFactor {
    float r;
};
class PtclTr_PerspectiveFlow : public PtclTr_WithValues<PtclTr_PerspectiveFlow, FlowFactor> {
public:
    PtclTr_PerspectiveFlow(const KVI_PSGeomEmit_Stream* stream, float r)
        : PtclTr_WithValues(FlowFactor{r}), stream(stream) {}
    bool Run(float dt, TransformParticle& p, FlowFactor& v) const;
    const KVI_PSGeomEmit_Stream* stream;
};
