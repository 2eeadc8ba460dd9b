/*
 * Spawns particles over a rectangle or a sector and sends each one off in a random direction.
 * EmitParticles works out how many are due, EmitSplash picks the emitter by mode and appends the
 * newborns, and InitSplashParticle gives each its age and flight. The splash chases a total scaled
 * by the time line's fade and remembers progress in emitted; the spray asks a rate counter
 * instead. Each Load reads its own fields in archive order before the common section.
 */
#include "particles/controls/KVI_SplashPtclSys.h"

#include <algorithm>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "particles/engine/EngineCommon.h"
#include "scene/VX_IOF_Archive.h"

void KVI_SplashPtclSys::Restart() {
    particles.Clear();
    emitted = 0;
    preWarmSteps = 0;
}

void KVI_SplashPtclSys::BindRenderObject(KVI_ParticleSystemMech* mech) {
    params.options |= ParticleSysParams::OptionWobble;
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    // With keepGuid set the emitter shapes stay as they are; the defaults below would overwrite
    // them.
    if (keepGuid) return;
    FitToStage(areaEmitter.area);
    const auto [W, H] = CurrentStage();
    sectorEmitter.centre.SetValue(D3DXVECTOR3(W / 2, H / 2, 0));
    sectorEmitter.radius.SetValue((unsigned int)(W / 2));
    sectorEmitter.sector.halfWidth.SetValue(90u);
}

RoutineParticleList KVI_SplashPtclSys::EmitParticles(float) {
    // In state 1 the tally is dropped, so the whole of fade * count falls due again.
    if (TimeLineState() == 1) emitted = 0;
    // The shortfall against the faded total: count 200, fade 0.5 and 60 already emitted give 0.5 *
    // 200 - 60 = 40.
    const float due = TimeLineFade() * float(count.value) - float(emitted);
    // Clamped while still a float, because converting a value outside the int32 range is
    // undefined. What the cap or the rounding cuts off stays due for the next call, since emitted
    // grows only by n.
    const auto n = Births(std::int32_t(std::max(-1.0f, std::min(due, float(MaxEmissionPerCall)))));
    if (n > 0) emitted += n;
    return EmitSplash(n);
}

RoutineParticleList KVI_SprayPtclSys::EmitParticles(float dt) {
    // The fade shortens the step the counter sees: at fade 0.5 it counts over half of dt.
    return EmitSplash(Births(counter.Count(TimeLineFade() * dt)));
}

RoutineParticleList KVI_SplashPtclSys::EmitSplash(std::int32_t n) {
    RoutineParticleList born = emitterMode.value == 0 ? areaEmitter.Emit(n) : sectorEmitter.Emit(n);
    for (ParticleHolder& p : born) {
        InitSplashParticle(p);
        particles.Append(p);
    }
    return born;
}

void KVI_SplashPtclSys::InitSplashParticle(const ParticleHolder& holder) {
    params.InitParticle(holder, RoutineHolder(new IPR_ConstantAge(life.Derived())));
    RoutineParticle& p = *holder;
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    p.velocity = motion.RandomDirection() * speedOfFlight.Derived();
}

void KVI_SplashPtclSys::LoadLegacyFields(VX_IOF_Archive& archive) {
    params.sizeSpread.SetValue(archive.ReadUInt());
    // Read only to step past the word; the times after it depend on the archive's position.
    archive.ReadInt();
    const std::uint32_t t1 = archive.ReadUInt(), t2 = archive.ReadUInt(), t3 = archive.ReadUInt();
    const std::int32_t flag = archive.ReadInt();
    if (archive.Failed()) return;
    // Summed in 64 bits: hostile times cannot wrap into a small life.
    const std::uint64_t sum = std::uint64_t(t1) + t2 + t3;
    life.SetValue(unsigned(std::min<std::uint64_t>(sum, 0xFFFFFFFFu)));
    // Phases that sum to nothing give no fractions: the envelopes stay as they are.
    if (sum != 0) {
        // Phases 1, 2, 1 sum to 4 and give a = 25 and b = 75, the percentages where the first and
        // second phases end.
        const auto a = unsigned(std::uint64_t(t1) * 100 / sum);
        const auto b = unsigned((std::uint64_t(t1) + t2) * 100 / sum);
        // The flag picks which envelope gets the phase limits: 0 means opacity, anything else
        // size. The other one spans 0 to 100.
        PercentParams4& faded = flag == 0 ? params.opacityEnvelope : params.sizeEnvelope;
        PercentParams4& whole = flag == 0 ? params.sizeEnvelope : params.opacityEnvelope;
        whole[0].SetValue(0u);
        whole[1].SetValue(100u);
        faded[0].SetValue(a);
        faded[1].SetValue(b);
    }
    motion.halfWidth.value = 360;
    speedOfFlight.SetValue(0u);
}

bool KVI_SplashPtclSys::Load(VX_IOF_Archive& archive, int version) {
    ReadMediaQuad(archive, areaEmitter.area);
    sectorEmitter.centre.value = ptcl::ReadVector(archive);
    sectorEmitter.radius.value = archive.ReadUInt();
    ptcl::ReadField(archive, sectorEmitter.sector);
    emitterMode.value = archive.ReadInt();
    count.value = archive.ReadUInt();
    if (version >= 2) {
        life.SetValue(archive.ReadUInt());
        life.NotifyChanged(nullptr);
        ptcl::ReadField(archive, motion);
        speedOfFlight.SetValue(archive.ReadUInt());
    } else {
        LoadLegacyFields(archive);
    }
    if (archive.Failed()) return false;
    return LoadSection(archive);
}

bool KVI_SprayPtclSys::Load(VX_IOF_Archive& archive, int version) {
    counter.rate.SetValue(archive.ReadUInt());
    if (version >= 2) {
        // From version 2 the splash fields are a nested record with a version of their own, so the
        // spray's version must not be passed on.
        const std::int32_t splashVersion = archive.ReadSectionHeader();
        return !archive.Failed() && KVI_SplashPtclSys::Load(archive, splashVersion);
    }
    ReadMediaQuad(archive, areaEmitter.area);
    LoadLegacyFields(archive);
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
