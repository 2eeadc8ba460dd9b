/*
 * Runs the shared life of a particle generator: it steps a clock, advances the two particle lists,
 * gives new particles their processes and reads the parameters from the archive. Update passes one
 * scaled step to both lists and then reports the live count to the account. EmitAlongTrails reads
 * how far the primary particles have moved and puts births into secondary, asking Births for room
 * first. The render object works on a clone, so the clock and lists that run are the clone's.
 */
#include "sprites/VX_ParticleGenerator.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

float AdvanceGeneratorClock(MediaSpeedParam& speed, float t) {
    float& last = speed.elapsed;
    if (last > t) last = t;
    float step = t - last;
    // last refers into speed, so this stores the time for the next call. What is cut from a long
    // step is dropped, not caught up: going from 1.0 to 1.5 gives a step of 0.2, and the next call
    // counts from 1.5.
    last = t;
    if (step > 0.2f) step = 0.2f;
    step *= speed.Derived();
    speed.step = step;
    speed.running += step;
    return step;
}

void ReadNotified(VX_IOF_Archive& archive, MediaParamTB<unsigned int>& param) {
    param.SetValue(archive.ReadUInt());
}

VX_ParticleGenerator::VX_ParticleGenerator() { speed.Configure(0.02f, 0.0f, 50); }

VX_ParticleGenerator::VX_ParticleGenerator(const VX_ParticleGenerator& other)
    : VX_ABObj_Constructor(other),
      life(other.life),
      rate(other.rate),
      size(other.size),
      maximumSpeed(other.maximumSpeed),
      trail(other.trail),
      speed(other.speed),
      primary(other.primary),
      secondary(other.secondary),
      liveAccount(other.liveAccount) {}

KVI_RenderObj* VX_ParticleGenerator::CreateRenderObject() { return new VX_ParticlesObj(Clone()); }

void VX_ParticleGenerator::Update(float t, VX_ParticlesObj*) {
    const float step = AdvanceGeneratorClock(speed, t);
    UpdateParticleList(primary, step);
    UpdateParticleList(secondary, step);
    liveAccount.Hold(LiveCount());
}

void VX_ParticleGenerator::InitParticle(GenParticle& p, const GenParticle& source) {
    p.channel[GenParticle::Alpha] = source.channel[GenParticle::Alpha];
    const float lifetime = life.Derived();
    p.processes.Add(new PAgeConst(lifetime));
    p.processes.Add(new PFade(GenParticle::Alpha, 0.0f, lifetime, -1.0f));
    D3DXVECTOR3 velocity;
    const float length = float(platform::Rand()) / 32767.0f * maximumSpeed.Derived();
    RandomDirectionInCone(&velocity, length, 0.0f, 360.0f);
    p.processes.Add(new PKinetic(velocity, D3DXVECTOR3(0.0f, 0.0f, 0.0f)));
}

void VX_ParticleGenerator::EmitAlongTrails(float now) {
    const double owed = double(rate.Derived()) * double(now - rate.lastEmission);
    // Truncated toward zero; an absurd rate from the archive is held to what a list can keep.
    const double limit = double(MaxParticles);
    const int count = int(std::isfinite(owed) ? std::fmax(-limit, std::fmin(owed, limit)) : 0.0);
    // The time moves only when a whole particle is owed, so short steps add up: at a rate of 30,
    // 0.02 s owes 0.6 and gives 0, while 0.04 s owes 1.2 and gives 1. A negative count, from a
    // time before the last emission, moves it back without emitting.
    if (count != 0) rate.lastEmission = now;
    if (trail.value == 0 || count <= 0) return;
    // One request for the whole batch; trail points held back are not made up later.
    std::size_t left = Births(std::size_t(count) * primary.size(), secondary.size());
    for (GenParticle& p : primary) {
        if (left == 0) break;
        // Dividing by count + 1 leaves out both ends: with a count of 3 the points lie at 1/4, 2/4
        // and 3/4 of the segment.
        const D3DXVECTOR3 d = (p.position - p.start) / float(count + 1);
        for (int i = 1; i <= count && left > 0; ++i, --left) {
            const D3DXVECTOR3 at = p.start + d * float(i);
            GenParticle made(at.x, at.y, at.z);
            InitParticle(made, p);
            secondary.push_back(std::move(made));
        }
    }
    for (GenParticle& p : primary) p.MarkStart();
}

std::size_t VX_ParticleGenerator::Births(std::size_t wanted, std::size_t held) {
    // The test on held also keeps the unsigned subtraction below from wrapping.
    if (wanted == 0 || held >= MaxParticles) return 0;
    // Recounted first, since the lists may have changed after the last Update and the grant adds
    // to what is held.
    liveAccount.Hold(LiveCount());
    return liveAccount.Grant(std::min(wanted, MaxParticles - held));
}

bool VX_ParticleGenerator::Load(VX_IOF_Archive& archive, int version) {
    if (version >= 2) ReadParticleList(archive, primary);
    if (version >= 3) {
        ReadNotified(archive, life);
        ReadNotified(archive, rate);
        ReadNotified(archive, size);
        ReadNotified(archive, maximumSpeed);
        trail.value = archive.ReadLong();
    } else {
        // Archives below version 3 carry none of these values. SetValue is used so that the
        // derived values follow the defaults.
        life.SetValue(20u);
        rate.SetValue(30u);
        size.SetValue(0u);
        maximumSpeed.SetValue(0u);
        trail.value = 0;
    }
    if (archive.Failed()) return false;
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}
