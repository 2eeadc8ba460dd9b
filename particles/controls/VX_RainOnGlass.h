// VX_RainOnGlass: raindrops on a window pane. Drops fall in and fade in at random spots of an
// area; one in four slides down the glass in jerks, shrinking as it leaves water behind; drops
// that touch flow into one larger drop, which slides too; drops that leave the area vanish.
// The rain routines (fall, slide, merge, death outside the area) and the merge action that
// starts a merge live here with it.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/ParticleRoutines.h"
#include "scene/MediaDirection.h"

// The drop's Flags bits the rain routines own.
enum RainFlag : std::int32_t {
    RainMerging = 1,  // flowing into another drop
    RainFalling = 2,  // still falling onto the glass
    RainSlider = 4,   // slides down the glass
};

// The fall onto the glass: the drop covers the rest of its way to the target and fades in over
// the remaining time, then lands (the falling bit cleared, full opacity unless it is merging).
class IPR_RainFall final : public InnerParticleRoutine {
public:
    explicit IPR_RainFall(const D3DXVECTOR3& target) : target(target) {}
    bool Update(float dt, RoutineParticle& p) override;

    D3DXVECTOR3 target;
    float remaining = 0.15f;
};

// Sliding of a landed slider: pulled by g, held back by a drag that small drops feel hard and
// that is drawn anew at random intervals, so the drop stops and starts; a moving drop loses
// water down to 0.7 of a drop.
class IPR_RainDynamic final : public InnerParticleRoutine {
public:
    // Draws the drag coefficient (1 to 20), then the interval (0.1 to 1 s).
    explicit IPR_RainDynamic(const D3DXVECTOR3& g);
    bool Update(float dt, RoutineParticle& p) override;

    D3DXVECTOR3 g;
    float drag;
    float interval;
    float timer = 0.0f;
};

// A drop flowing into another: it covers the same share of its way as of its remaining time,
// fading; at the end the other drop takes its water (at most 1.3 of a drop), becomes a slider
// if it was not one, and this drop ends.
class IPR_RainMerge final : public InnerParticleRoutine {
public:
    explicit IPR_RainMerge(const ParticleHolder& target) : target(target) {}
    bool Update(float dt, RoutineParticle& p) override;

    ParticleHolder target;
    float remaining = 0.1f;
};

// Death outside the area, for landed drops only: a drop still falling may start outside.
class IPR_RainInteractionRoutine final : public IPR_InteractionRoutine {
public:
    bool Update(float dt, RoutineParticle& p) override;
};

// Offered a pair of overlapping drops (A, holder of B): starts A flowing into B when neither is
// busy. False ends the scan for A's further partners.
class PRA_RainMerge final : public RoutineAction {
public:
    bool Run(RoutineParticle& a, ParticleHolder& b) override;
};

// A copy shares the interaction routine.
class VX_RainOnGlass : public ClonableCtrl<VX_RainOnGlass> {
public:
    // Size and opacity taken from the drops' values; one layer; an object not from a loaded
    // scene rains over the whole view; a new interaction routine over the area.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The second advance of the drops, the merging, then the new drops put straight into the
    // list; returns an empty list.
    RoutineParticleList EmitParticles(float dt) override;
    float PreWarmTime() override { return 15.0f; }
    bool Load(VX_IOF_Archive& archive, int version);

    // A newborn drop's routines, kind, size, sprite-sheet quarter and turn.
    void InitRainDrop(const ParticleHolder& holder);
    // D = (cos a, -sin a, 0) of the slide direction a.
    D3DXVECTOR3 SlideVector() const;

    KVI_RectImitter areaEmitter;
    KVI_EvenImitter counter;
    UINTSclaleTo<float> slideAcceleration;
    MediaDirection slideDirection;
    RoutineHolder interaction;
};
