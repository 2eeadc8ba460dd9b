// KVI_PtclSys_Geometry: the emitter geometry of a particle-tree node. It decides where, when and
// how many particles the node gets (a fixed set per parent particle, or a stream over time),
// keeps them in birth order, gives each the standard chain (size and opacity jitter, four
// oscillations, spin, a sprite cell), updates them and drops the dead ones. Also the three
// transforms of that chain that belong to it, and the envelope over a parent's life.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "particles/engine/PhysicsParams.h"
#include "particles/engine/PtclTr_Basic.h"
#include "particles/engine/TransformParticle.h"
#include "scene/OscillationParams.h"
#include "scene/VX_IOF_Item.h"
#include "scene/kvi_string.h"

class VX_IOF_Archive;
class KVI_PSTree_Node;

// The envelope of a PercentParams7 at life x: rising from the start level until the fade-in
// end, falling to the end level after the fade-out start, times the level. A fade-out that starts
// at 1 holds the level instead of dividing by zero.
float EnvelopeAt(const PercentParams7& envelope, float x);
// A PercentParams7 whose seventh member is a plain factor (scale 1, raw 1) as the geometries
// use it.
void UseAsEnvelope(PercentParams7& envelope);

class KVI_PtclSys_Geometry : public KVI_IOF_Item {
public:
    KVI_PtclSys_Geometry();
    ~KVI_PtclSys_Geometry() override;

    void Store(VX_IOF_Archive& archive) const override = 0;
    // The standard chain (seven draws: the sprite cell's two, four phases, then the spin's
    // three).
    virtual void SetupParticle(TransformParticle& p);
    // The fixed set of particles for a newly born parent; none in the base.
    virtual ParticleList SpawnFor(const ParticleHolder& parent) { return {}; }
    // The particles emitted for one parent in one step; none in the base.
    virtual ParticleList Emit(float step, const ParticleHolder& parent) { return {}; }
    virtual ParticleList NewParticleList() { return {}; }
    virtual void BindToNode(KVI_PSTree_Node* node) {}
    // A transform that every particle this geometry spawns from now on ends its chain with,
    // shared by them, its values of each particle at the returned place for the node to start
    // after the spawn. OwnValues when the geometry's particles take no such transform: the node
    // then appends one of its own to each.
    virtual std::uint32_t EndSpawnsWith(const TransformHolder& shared) {
        return ChainPlan::OwnValues;
    }
    virtual void ClearParticles();

    // A particle of the parent at the geometry's position with the standard chain, appended.
    ParticleHolder NewParticle(const ParticleHolder& parent);
    // Updates every particle; the dead are dropped, the survivors keep their order.
    void UpdateParticles(float step);
    void KillAll();
    // Columns and rows (held at 1 or more), then a new sprite cell for every particle.
    void SetCells(int columns, int rows);
    // A random cell of the sheet (two draws).
    void DrawSpriteCell(TransformParticle& p) const;

    bool Load(VX_IOF_Archive& archive, int version);

    kvi_string name;
    MediaParamT<D3DXVECTOR3> position{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    ValueSpreadPair size;
    OscillationParams sizeOscillation;
    OscillationParams opacityOscillation;
    KVI_JitterParam opacity;
    PercentParams7 sizeEnvelope;
    PercentParams7 opacityEnvelope;
    OscillationParams forwardOscillation;
    OscillationParams lateralOscillation;
    SpinParams spin;
    ParticleList particles;
    // The most particles the next spawn or emission call may make: its tree sets it from what
    // the tree's bound and the show's allowance leave, and clears it after the call.
    static constexpr std::size_t NoBirthCap = SIZE_MAX;
    std::size_t birthCap = NoBirthCap;
    int columns = 1;
    int rows = 1;
    int nestingLevel = 0;

protected:
    // Where a plan keeps the standard chain's values of a particle.
    struct StandardPlaces {
        std::uint32_t oscillations[4];
        std::uint32_t spin;
    };
    // Appends the standard chain to a plan: the two jitters (they read the settings only), the
    // four oscillations and the spin, shared by the plan's particles with their values in them.
    // The geometry remembers the plan, so that SetupChain starts the values of its particles.
    StandardPlaces AddStandardChain(ChainPlan& plan);
    // The groups of the four oscillations: size, opacity, forward and lateral offset.
    std::array<const OscillationParams*, 4> Oscillations() const;
    // A new plan of this geometry beginning with the standard chain.
    PlanHolder NewStandardPlan();
    // The standard chain with the four oscillation phases given (the source group's) or drawn:
    // on a particle of the standard plan its values, otherwise its transforms appended.
    void SetupChain(TransformParticle& p, const float* phases);
    // The standard chain's values of a new particle of a plan made by AddStandardChain: the
    // draws of SetupChain in the same order (the sprite cell's two first).
    void StartStandardChain(TransformParticle& p, const StandardPlaces& at, const float* phases);
    // A new particle of the parent at the geometry's position running the plan (by default the
    // standard chain alone, made on first use).
    ParticleHolder NewStandardParticle(const ParticleHolder& parent, PlanHolder* plan = nullptr);

    PlanHolder standardPlan;
    // The plans made with the standard chain, and where its values lie in their particles.
    std::vector<std::pair<const ChainPlan*, StandardPlaces>> standardPlans;
    // The jitters, made once: every chain of this geometry shares them.
    TransformHolder sizeJitter;
    TransformHolder opacityJitter;
    void StoreGeometrySection(VX_IOF_Archive& archive) const;
};

// field k *= (random[k] (1 - s) + s) v for the parameter's value v and jitter s.
class PtclTr_JitterUpdater : public PtclTr_FloatPrm {
public:
    PtclTr_JitterUpdater(int index, const KVI_JitterParam* param) : PtclTr_FloatPrm(index), param(param) {}
    bool Apply(float dt, TransformParticle& p) override;
    const KVI_JitterParam* param;
};

// An oscillation's values of a particle in its state block: the phase of the part its group's
// mode runs (the drawn phase for the harmonic part, 0 for the noise part, as the mode is at the
// particle's birth) and the draw of the noise part's seed. The groups' modes are settings of
// the scene; were one changed during a particle's life, the other part would go on from this
// phase.
struct [[gnu::packed]] OscillationValues {
    float phase;
    std::uint16_t seedDraw;
};

// A harmonic or noise oscillation of one field, chosen every step by the group's mode (1 or 2;
// other modes leave the field).
class PtclTr_Oscilator : public KVI_PtclTransform {
public:
    // A particle's own oscillation (the noise part draws its seed).
    PtclTr_Oscilator(int index, const OscillationParams* group, float base, float phase);
    // One shared by a creator's particles, each with its OscillationValues; no draw.
    PtclTr_Oscilator(int index, const OscillationParams* group, float base);
    bool Apply(float dt, TransformParticle& p) override;
    std::size_t StateBytes() const override { return sizeof(OscillationValues); }
    bool Step(float dt, TransformParticle& p, void* state) override;
    PtclTr_Harmonic harmonic;
    PtclTr_Perlin noise;
    const OscillationParams* group;
};

// field k *= the envelope at the particle's life.
class PtclTr_AgeTransform : public PtclTr_FloatPrm {
public:
    PtclTr_AgeTransform(int index, const PercentParams7* envelope)
        : PtclTr_FloatPrm(index), envelope(envelope) {}
    bool Apply(float dt, TransformParticle& p) override;
    const PercentParams7* envelope;
};
