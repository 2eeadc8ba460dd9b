// KVI_BrownAnimation: a fixed number of particles wandering inside a rectangle, each picking a
// new random velocity at random intervals and steered back towards the middle whenever it
// leaves; the walk is the routine IPR_Brownian. KVI_Firefly: a Brownian animation whose
// particles leave trails, drawn under them with a parameter block of their own.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleTracer.h"

// The random walk of one particle: a velocity eased towards a new random target over the
// smoothing time, at random intervals while inside the area, and towards the area's middle
// once per exit; every displacement is scaled by the animation's speed.
class IPR_Brownian final : public InnerParticleRoutine {
public:
    // Draws the first velocity (a speed of 75 to 100 in any direction), then the first interval.
    IPR_Brownian(const MediaQuad& area, const UINTSclaleTo<float>& speed,
                 const UINTSclaleTo<float>& changeRate, const UINTSclaleTo<float>& smoothing);
    bool Update(float dt, RoutineParticle& p) override;

    const MediaQuad& area;
    const UINTSclaleTo<float>& speed;
    const UINTSclaleTo<float>& changeRate;
    const UINTSclaleTo<float>& smoothing;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 acceleration{0, 0, 0};
    float accelerationTime = 0.0f;
    float changeTimer;
    bool inside = true;

private:
    // Uniform in [0.5 / f, 1.5 / f] for the change rate f.
    float NextInterval() const;
    // Eases the velocity towards the target over the smoothing time.
    void Steer(const D3DXVECTOR3& target);
};

class KVI_BrownAnimation : public ClonableCtrl<KVI_BrownAnimation> {
public:
    // A population no animation grows beyond, whatever its stored count.
    static constexpr std::uint32_t MaxCount = MaxLiveParticles;

    KVI_BrownAnimation();

    // One layer; an object not from a loaded scene wanders over the whole view; the population.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The base's (a pre-run in timing mode 0, else the particles cleared), then the population
    // made up again, so a restarted slide shows its animation.
    void Restart() override;
    // The animation's own clock step, the walk, and unrotated quads of the picture's size.
    void Update(float t) override;
    // Nothing is born after binding.
    RoutineParticleList EmitParticles(float) override { return {}; }
    bool Load(VX_IOF_Archive& archive, int version);

    // Makes the list hold count particles: the missing ones born in the area with a walk of
    // their own, or the list cut from its end.
    void FillParticles();
    // The animation's clock step for the time t.
    float ClockStep(float t) { return AdvanceSpeedClock(clock, t); }
    // A newborn's walk (added without running it).
    virtual void InitWanderer(RoutineParticle& p);

    MediaParamT<unsigned int> count{0u};
    UINTSclaleTo<float> motionSpeed{0.04f, 0.0f, 0u};
    UINTSclaleTo<float> changeRate{0.02f, 0.1f, 0u};
    UINTSclaleTo<float> smoothing{0.02f, 0.02f, 0u};
    KVI_RectImitter areaEmitter;
    MediaSpeedParam clock;
};

// A copy takes the tracer's block and settings by value; the fireflies and their trail are
// shared.
class KVI_Firefly : public ClonableCtrl<KVI_Firefly, KVI_BrownAnimation> {
public:
    // Either block glows over the frame drawn so far.
    bool NeedsScreenCopy() override;
    // The Brownian binding, the tracer block's pictures and effects, two layers: the trail
    // under the fireflies.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The clock step, the walk, the fireflies' quads, the trail behind them and its quads.
    void Update(float t) override;
    // The trail, then the fireflies; the frame is handed over before the first block that glows
    // over the screen.
    void Render(VX_ABRender* renderer, int& depth) override;
    // The tracer block, then the Brownian section; a version-1 record's single picture list is
    // shared out between the two blocks.
    bool Load(VX_IOF_Archive& archive, int version);

    // A firefly's walk and its colour from the own block.
    void InitWanderer(RoutineParticle& p) override;

    KVI_ParticleTracer tracer;
};
