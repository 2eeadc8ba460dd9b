// VX_ParticleGenerator: the base of the particle generators, scene objects that keep their
// own short-lived particles (GenParticle), move them with processes and draw them through
// their render object VX_ParticlesObj. PerSecondCounter: the emission rate with the time of
// the last emission.
#pragma once

#include "scene/KVI_RenderObjData.h"
#include "scene/ShowAllowance.h"
#include "scene/MediaParam.h"
#include "scene/UINTSclaleTo.h"
#include "sprites/GenParticle.h"

class VX_ABRender;
class VX_IOF_Archive;
class VX_ParticlesObj;

// Particles per second (derived = raw), and when particles were last emitted.
class PerSecondCounter : public UINTSclaleTo<float> {
public:
    PerSecondCounter() : UINTSclaleTo<float>(1.0f, 0.0f, 0) {}
    float lastEmission = 0.0f;
};

// A rate whose owner draws a random count from it.
class PerSecondCounterRnd : public PerSecondCounter {};

// One step of a generator clock on the speed parameter's words (step, running total, last
// time): a time before the last restarts the clock there; the step is cut to 0.2 s and
// scaled by the speed. Returns the step.
float AdvanceGeneratorClock(MediaSpeedParam& speed, float t);
// Reads a raw value and assigns it with announcement, so its derived value follows.
void ReadNotified(VX_IOF_Archive& archive, MediaParamTB<unsigned int>& param);

class VX_ParticleGenerator : public VX_ABObj_Constructor {
public:
    // No list of a generator grows past this many particles: a batch draws at most that many
    // quads, and emission counts come from the archive.
    static constexpr std::size_t MaxParticles = 16383;

    VX_ParticleGenerator();
    VX_ParticleGenerator(const VX_ParticleGenerator& other);
    VX_ParticleGenerator& operator=(const VX_ParticleGenerator&) = delete;

    void Store(VX_IOF_Archive& archive) const override {}
    KVI_RenderObj* CreateRenderObject() override;

    virtual void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) = 0;
    // The clock step, then both particle lists.
    virtual void Update(float t, VX_ParticlesObj* object);
    virtual void BindRenderObject(VX_ParticlesObj* object) = 0;
    virtual bool HitTest(int x, int y) { return false; }
    virtual bool NeedsScreenCopy() { return false; }
    // The default processes of a new particle: its alpha from the source, an age limit of
    // life, a fade of the alpha to 0 over the life and a straight flight in a random
    // direction at up to the maximum speed.
    virtual void InitParticle(GenParticle& p, const GenParticle& source);
    virtual VX_ParticleGenerator* Clone() const = 0;

    // Evenly spaced trail particles on the segment every primary particle travelled since
    // the last emission (the ends left out), at the rate, as many as Births gives.
    void EmitAlongTrails(float now);

    // The particles the generator holds: both lists, and those a subclass keeps elsewhere.
    virtual std::size_t LiveCount() const { return primary.size() + secondary.size(); }
    // How many of `wanted` births into a list holding `held` the generator may make now: what
    // MaxParticles leaves of the list and what the show's allowance of live particles gives
    // (they count as held at once). Every birth of a generator asks here first.
    std::size_t Births(std::size_t wanted, std::size_t held);

    // The "VX_ParticleGenerator" section after its header, then the scene-object section.
    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> life{1.0f, 0.0f, 0};
    PerSecondCounter rate;
    UINTSclaleTo<float> size{1.0f, 0.0f, 0};
    UINTSclaleTo<float> maximumSpeed{1.0f, 0.0f, 0};
    MediaParamT<int> trail{0};
    // Not archived; its words step, running and elapsed are the clock's step, total and last
    // time.
    MediaSpeedParam speed;
    GenParticleList primary;
    GenParticleList secondary;
    // What LiveCount holds of the show's allowance; recounted after each step.
    ShowAllowance::Account liveAccount;
};
