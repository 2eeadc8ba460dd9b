// RoutineParticle: the particle of the particle controls, plain physical state plus the ordered
// routines that move, age, colour and modulate it each step. RoutineParticleList: the live
// particles of a control in update and drawing order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/SlabPool.h"
#include "scene/VX_SafePtr.h"

class RoutineParticle;

// One behaviour run on a particle every step; false ends the particle. A routine that keeps no
// state of its own particle may be shared by every particle of its control through its holder.
class IPR_ConstantAge;
class InnerParticleRoutine : public VX_SelfCounted {
public:
    virtual ~InnerParticleRoutine() = default;
    VX_SLAB_POOLED
    virtual bool Update(float dt, RoutineParticle& particle) = 0;
    // The age routines answer themselves: what asks for a particle's maximum age finds them
    // without a run-time cast per particle.
    virtual const IPR_ConstantAge* AsAgeRoutine() const { return nullptr; }
};

// A routine that decides life and death by age; GetMaximum is the age at which it ends.
class IPR_ConstantAge : public InnerParticleRoutine {
public:
    explicit IPR_ConstantAge(float maximum) : maximum(maximum) {}
    bool Update(float dt, RoutineParticle& particle) override;
    virtual float GetMaximum() const { return maximum; }
    const IPR_ConstantAge* AsAgeRoutine() const final { return this; }

    float maximum;
};

// A test on a particle.
class RoutineCondition {
public:
    virtual bool Check(float dt, RoutineParticle& particle) = 0;

protected:
    ~RoutineCondition() = default;
};

// Something done to a particle (and, for pairs, the other particle in `holder`); false ends it.
class RoutineAction {
public:
    virtual bool Run(RoutineParticle& particle, VX_SafePtr<RoutineParticle>& holder) = 0;

protected:
    ~RoutineAction() = default;
};

using RoutineHolder = VX_SafePtr<InnerParticleRoutine>;

// Slots of RoutineParticle::values and ::multipliers.
enum ParticleValue : int {
    ValueAge = 0,
    ValueSize = 1,
    ValueOpacity = 2,
    ValueSpin = 3,
    ValuePathOffset = 6,
};
enum ParticleMultiplier : int {
    MultSize = 1,
    MultOpacity = 2,
    MultForward = 4,
    MultSide = 5,
    MultPathOffset = 6,
};

// A live particle costs its fields, its list of routines and those of its routines that are
// its own (the others are shared by the particles of its control): all of them cut from the
// slabs, with no heap header each.
class RoutineParticle : public VX_SelfCounted {
public:
    VX_SLAB_POOLED
    explicit RoutineParticle(const D3DXVECTOR3& position);
    RoutineParticle(const RoutineParticle&) = delete;
    RoutineParticle& operator=(const RoutineParticle&) = delete;
    // The routines go first, then the age routine.
    ~RoutineParticle();

    // Every state field to its start value; the routines are kept.
    void Init(const D3DXVECTOR3& position);
    // Appends the routine; with runNow it is applied once at once with dt 0 (result ignored).
    void AddRoutine(const RoutineHolder& routine, bool runNow);
    void SetAgeRoutine(const RoutineHolder& routine) { ageRoutine = routine; }
    // One step: the age routine, the multipliers and force reset, the routines in order
    // (stopping at the first that ends the particle), then the direction. True while it lives.
    bool Update(float dt);

    // The age routine's maximum age, or 1 when it has none (or it is not an age routine).
    float MaximumAge() const;
    // Position + Direction * multiplier 4 + Side * multiplier 5: where it is drawn and tested.
    D3DXVECTOR3 EffectivePoint() const;

    float& Age() { return values[ValueAge]; }
    float Age() const { return values[ValueAge]; }

    D3DXMATRIX orientation;
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 velocity{0, 0, 0};
    D3DXVECTOR3 acceleration{0, 0, 0};
    D3DXVECTOR3 force{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};
    D3DXVECTOR3 side{0, 0, 0};
    std::array<float, 7> values{};
    std::array<float, 7> multipliers{};
    std::int32_t pathNode = 0;
    // Sprite-sheet cell: width, height, left u, top v.
    std::array<float, 4> cell{1, 1, 0, 0};
    std::uint32_t colour = 0;  // COLORREF 0x00BBGGRR
    std::int32_t flags = 0;
    std::vector<RoutineHolder, slab_pool::Allocator<RoutineHolder>> routines;
    RoutineHolder ageRoutine;
};

using ParticleHolder = VX_SafePtr<RoutineParticle>;

class RoutineParticleList {
public:
    // A new particle at the position, appended; the stored holder is returned.
    ParticleHolder& AddParticle(const D3DXVECTOR3& position);
    void Append(const ParticleHolder& p) { items.push_back(p); }
    void Prepend(const ParticleHolder& p) { items.insert(items.begin(), p); }
    // Steps every particle front to back and removes those that died in the same pass.
    void Update(float dt);
    // Sorts by the lower box edge and offers every pair whose boxes (half size SizeValue *
    // scale / 2) overlap or touch to the merge action, as Run (i, holder of j); an action that
    // returns false ends the walk for i. The boxes are those of the sort: the action may change
    // flags and routines, not places or sizes. Linear after the sort for a bounded density.
    void MergeOverlapping(float scale, RoutineAction& merge);
    void Clear() { ClearSafePtrList(items); }

    std::size_t Size() const { return items.size(); }
    bool Empty() const { return items.empty(); }
    ParticleHolder& operator[](std::size_t i) { return items[i]; }
    const ParticleHolder& operator[](std::size_t i) const { return items[i]; }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

    std::vector<ParticleHolder> items;
};
