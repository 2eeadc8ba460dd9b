// The curve physics: for every parent particle one curve stripe, a root particle that follows
// the parent and carries the curve's shape values, opacity and spin, and a list of point
// particles that shape the curve in a parameter space (x from 0 to 1 along the curve, y the
// sideways displacement): a straight line, a fractal line of drifting midpoints, or a line
// displaced by octaves of animated value noise. The curve leaf draws them.
#pragma once

#include <cstddef>
#include <vector>

#include "particles/engine/KVI_PtclSys_Physics.h"
#include "particles/engine/PhysicsParams.h"
#include "scene/KVI_VGraph.h"

// Counts past this bound (per stripe) make a stripe without points, so stored settings never
// size an allocation without limit.
constexpr unsigned int MaxCurvePoints = 16384;

struct CurveStripe {
    ParticleHolder root;
    VX_SafePtr<KVI_PtclSysPhys_Points> points;
};

class KVI_PtclSysPhys_PntStripes : public KVI_PtclSys_Physics {
public:
    // No fields; then the base section.
    bool Load(VX_IOF_Archive& archive, int version);

protected:
    void StoreStripesSection(VX_IOF_Archive& archive) const;
};

class KVI_PtclSysPhys_Curves : public KVI_PtclSysPhys_PntStripes {
public:
    KVI_PtclSysPhys_Curves();
    ~KVI_PtclSysPhys_Curves() override;

    void Clear() override;
    ParticleList SpawnFor(const ParticleList& parents) override { return SpawnStripes(parents); }
    // Each class's clock, then every stripe's root; a stripe whose root dies is dropped, the
    // others keep their order; the points of a living stripe are then stepped by the class.
    ParticleList Advance(float time, float step) override;
    // The points of a new stripe for its root.
    virtual VX_SafePtr<KVI_PtclSysPhys_Points> Generate(TransformParticle& root) = 0;
    // How many points Generate gives a new stripe now, known before it is made.
    virtual std::size_t StripePoints() const = 0;

    // One stripe per parent, in order: a root relative to the parent that dies with it; returns
    // the roots.
    ParticleList SpawnStripes(const ParticleList& parents);
    // Inherited age, the line's shape values, the opacity over life and the spin (three draws).
    void AttachRootTransforms(TransformParticle& root);
    // Every root gets a new chain and new points; roots keep their age, position and parent.
    void RebuildStripes();

    bool Load(VX_IOF_Archive& archive, int version);

    std::vector<CurveStripe> stripes;
    SpinParams spin;
    GraphSpreadParams scaleGroup;
    GraphSpreadParams widthGroup;
    GraphSpreadParams opacityGroup;
    GraphSpreadParams startGroup;
    GraphSpreadParams endGroup;

protected:
    virtual void BeginStep(float step) {}
    virtual void StepPoints(CurveStripe& stripe) {}
    void StoreCurvesSection(VX_IOF_Archive& archive) const;
};

class KVI_PtclSysPhys_LineCurv : public KVI_PtclSysPhys_Curves {
public:
    // N + 1 points at x = i / N (x = 0 for N = 0), without transforms.
    VX_SafePtr<KVI_PtclSysPhys_Points> Generate(TransformParticle& root) override;
    // N + 1, none for N past the bound.
    std::size_t StripePoints() const override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<unsigned int> pointCount{10u};
};

class KVI_PtclSysPhys_FractalCurv : public KVI_PtclSysPhys_Curves {
public:
    KVI_PtclSysPhys_FractalCurv();
    // The two end points, then `levels` rounds of midpoints between every neighbouring pair:
    // 2^levels + 1 points in curve order.
    VX_SafePtr<KVI_PtclSysPhys_Points> Generate(TransformParticle& root) override;
    // 2^levels + 1, none for levels past the bound.
    std::size_t StripePoints() const override;
    // Every midpoint after the two points it lies between; the end points stay.
    void UpdateMidpoints(KVI_PtclSysPhys_Points& points, int a, int b);
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<unsigned int> levels{5u};
    UINTSclaleTo<float> amplitude{0.004f, 0.0f, 50u};
    MediaSpeedParam speed;
    // speed value * the last step, their sum, the last step.
    float speedStep = 0.0f;
    float speedTotal = 0.0f;
    float lastStep = 0.0f;

protected:
    void BeginStep(float step) override;
    void StepPoints(CurveStripe& stripe) override;
};

class KVI_PtclSysPhys_PerlinCurv : public KVI_PtclSysPhys_Curves {
public:
    KVI_PtclSysPhys_PerlinCurv();
    // Cells of octave i (1-based): 2 Q for the first, (2^(i-1) + 1) Q for the others; with no
    // octave the curve counts as one octave. 0 when the count passes the point bound.
    unsigned int CellCount(unsigned int octave) const;
    // B + (B - 1) N points for the finest octave's B cells; 0 past the bound.
    unsigned int PointCountFor() const;
    VX_SafePtr<KVI_PtclSysPhys_Points> Generate(TransformParticle& root) override;
    std::size_t StripePoints() const override { return PointCountFor(); }
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<unsigned int> pointCount{5u};
    GraphSpreadParams amplitude;
    MediaParamT<unsigned int> octaves{2u};
    MediaParamT<unsigned int> cells{1u};
    MediaSpeedParam speed;
    MediaSpeedParam scroll;
    float speedStep = 0.0f;
    float speedTotal = 0.0f;
    float scrollStep = 0.0f;
    float scrollTotal = 0.0f;
    float lastStep = 0.0f;

protected:
    void BeginStep(float step) override;
    void StepPoints(CurveStripe& stripe) override;
};

// On a stripe root: the four shape values from the width, scale, start and end groups at the
// root's life, each with a fresh draw.
class PtclTr_LineGeom : public KVI_PtclTransform {
public:
    explicit PtclTr_LineGeom(const KVI_PtclSysPhys_Curves* curves) : curves(curves) {}
    bool Apply(float dt, TransformParticle& p) override;
    const KVI_PtclSysPhys_Curves* curves;
};

// On a fractal midpoint: drifts smoothly between random displacements across the segment of its
// two neighbours. Three draws at construction: phase, from, to.
class PtclTr_FractalPnt : public KVI_PtclTransform {
public:
    PtclTr_FractalPnt(const KVI_PtclSysPhys_FractalCurv* fractal, ParticleHolder left,
                      ParticleHolder right);
    bool Apply(float dt, TransformParticle& p) override;
    const KVI_PtclSysPhys_FractalCurv* fractal;
    ParticleHolder left;
    ParticleHolder right;
    float from;
    float to;
    float phase;
};

struct NoiseCell {
    float from;
    float to;
    float phase;
    float value;
};

// One octave of the noise curve: its cells drift between random values; on a point it adds the
// octave's noise at the point's scrolled x to the point's forward offset.
class PtclTr_PerlinOctave : public PtclTr_FloatPrm {
public:
    PtclTr_PerlinOctave(const KVI_PtclSysPhys_PerlinCurv* noise, unsigned int cellCount,
                        float weight);
    // The cell advance (the octave's step without a particle).
    void AdvanceCells();
    // The interpolated cell value at u.
    float NoiseAt(float u) const;
    bool Apply(float dt, TransformParticle& p) override;

    const KVI_PtclSysPhys_PerlinCurv* noise;
    unsigned int cellsMinusOne;
    float weight;
    std::vector<NoiseCell> cells;
};

// On a noise stripe root: advances every octave's cells once per step.
class PtclTr_PerlinCurve : public KVI_PtclTransform {
public:
    explicit PtclTr_PerlinCurve(const KVI_PtclSysPhys_PerlinCurv* noise);
    bool Apply(float dt, TransformParticle& p) override;
    // Holders of PtclTr_PerlinOctave, shared with every point of the stripe.
    std::vector<TransformHolder> octaves;
    const KVI_PtclSysPhys_PerlinCurv* noise;
};
