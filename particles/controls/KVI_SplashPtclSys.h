// KVI_SplashPtclSys: releases a number of particles per showing of the object, while its time
// line fades in, spawned over a rectangle or a sector-shaped area and sent in random directions
// of a sector at a fixed speed for a fixed life. KVI_SprayPtclSys: the same spawning at a steady
// rate.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"

class KVI_SplashPtclSys : public ClonableCtrl<KVI_SplashPtclSys> {
public:
    // Empties the particles and re-arms the splash; no pre-warm.
    void Restart() override;
    // Wobble on, one layer; an object not from a loaded scene spreads over the view.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    RoutineParticleList EmitParticles(float dt) override;
    bool Load(VX_IOF_Archive& archive, int version);

    // n particles from the emitter of the mode, set up and appended; the newborns are returned.
    RoutineParticleList EmitSplash(std::int32_t n);
    // Age by the life, straight flight in the motion sector at the speed.
    void InitSplashParticle(const ParticleHolder& holder);
    // The version-1 fields after the area quad: the old size spread, a dropped word, the three
    // phase times and the envelope flag, turned into a life and envelopes.
    void LoadLegacyFields(VX_IOF_Archive& archive);

    KVI_RectImitter areaEmitter;
    KVI_SectorImitter sectorEmitter;
    MediaParamT<int> emitterMode{0};
    MediaParamT<unsigned int> count{0u};
    TimeParam life;
    MediaSector motion;
    UINTSclaleTo<float> speedOfFlight{1.0f, 0.0f, 0u};
    std::int32_t emitted = 0;
};

class KVI_SprayPtclSys : public ClonableCtrl<KVI_SprayPtclSys, KVI_SplashPtclSys> {
public:
    // The base's: pre-warm in timing mode 0, else clear.
    void Restart() override { KVI_ParticleSystemCtrl::Restart(); }
    RoutineParticleList EmitParticles(float dt) override;
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_EvenImitter counter;
};
