/*
 * Keeps a share of the stored spots occupied. Wanted turns the spot count and the fill into a
 * shortfall, Populate draws that many particles from free spots, sets each up and appends it to
 * the base's list. EmitParticles and Restart both go through Populate and differ in the starting
 * age. A spot is taken inside spots.Emit and comes back when the particle's death routine is
 * destroyed, so nothing here has to track deaths.
 */
#include "particles/controls/KVI_FieldPtclSys.h"
#include "particles/engine/EngineCommon.h"

#include <algorithm>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"

namespace {

float Random01() { return float(platform::Rand()) / 32767.0f; }

}  // namespace

void KVI_FieldPtclSys::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
}

std::int32_t KVI_FieldPtclSys::Wanted() const {
    const float target = float(spots.entries.size()) * fill.Derived();
    // A fill above 100 % cannot ask for more particles than there are free spots.
    const auto whole = std::int64_t(std::min(target, float(MaxLiveParticles)));
    // With 200 spots, a fill of 0.25 and 30 alive, 50 - 30 asks for 20. A surplus after the fill
    // was lowered clamps to 0, so no living particle is cut short.
    const std::int64_t wanted = whole - std::int64_t(particles.Size());
    return std::int32_t(std::clamp<std::int64_t>(wanted, 0, std::int64_t(spots.freeList.size())));
}

RoutineParticleList KVI_FieldPtclSys::Populate(bool randomAges) {
    const std::int32_t wanted = Births(Wanted());
    if (wanted <= 0) return {};
    RoutineParticleList born = spots.Emit(wanted);
    for (ParticleHolder& p : born) {
        // Ages spread over the whole life keep a field that was filled at once from dying all at
        // once.
        InitFieldParticle(p, randomAges ? Random01() * life.Derived() : 0.0f);
        particles.Append(p);
    }
    return born;
}

RoutineParticleList KVI_FieldPtclSys::EmitParticles(float) { return Populate(false); }

void KVI_FieldPtclSys::Restart() {
    preWarmSteps = 0;
    // Emptying the list gives every spot back as its particle goes.
    particles.Clear();
    if (timing.Mode() != 0) return;
    RoutineParticleList born = Populate(true);
    born.Clear();
}

void KVI_FieldPtclSys::InitFieldParticle(const ParticleHolder& holder, float startAge) {
    params.InitParticle(holder, RoutineHolder(new IPR_ConstantAge(life.Derived())));
    RoutineParticle& p = *holder;
    p.Age() = startAge;
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    p.velocity = motion.RandomDirection() * drift.Derived();
}

bool KVI_FieldPtclSys::Load(VX_IOF_Archive& archive, int) {
    life.SetValue(archive.ReadUInt());
    life.NotifyChanged(nullptr);
    fill.SetValue(archive.ReadUInt());
    spots.ReadPositions(archive);
    ptcl::ReadField(archive, motion);
    drift.SetValue(archive.ReadUInt());
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
