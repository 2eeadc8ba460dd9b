/*
 * Supplies the set-up and record loading that the named presets add to the fountain, spray and
 * stream systems. Each Load takes the preset's own values first, in stored order, then calls
 * ReadBaseSection, which reads a second header and passes its version to the base's Load. Dropping
 * or reordering a read would shift whatever follows it in the record, so unused values are read
 * too.
 */
#include "particles/controls/ParticlePresets.h"

#include <cmath>
#include <utility>

#include "particles/controls/ParticleRoutines.h"
#include "scene/VX_IOF_Archive.h"

namespace {

constexpr float Pi = 3.14159265f;

// The base section's header, then the base's load routine with its version.
template <class Base>
bool ReadBaseSection(Base& base, VX_IOF_Archive& archive) {
    const std::int32_t version = archive.ReadSectionHeader();
    // The version is the base section's own, unrelated to the one the presets ignore. The
    // qualified call runs the base's Load and cannot dispatch back to the preset's.
    return !archive.Failed() && base.Base::Load(archive, version);
}

}  // namespace

VX_PtclFog::VX_PtclFog() {
    params.spinSpeed.Configure(0.0005f, 0.0f, params.spinSpeed.value);
    speedOfFlight.Configure(0.01f, 0.0f, speedOfFlight.value);
    counter.rate.Configure(0.01f, 0.0f, counter.rate.value);
}

bool VX_PtclFog::Load(VX_IOF_Archive& archive, int) {
    value.value = archive.ReadUInt();
    return ::ReadBaseSection<KVI_SprayPtclSys>(*this, archive);
}

void VX_PtclFire::InitParticle(const ParticleHolder& holder) {
    KVI_BurstPtclSys::InitParticle(holder);
    // Degrees become a vector with y negated: 0 gives (g, 0, 0) and 90 gives about (0, -g, 0). It
    // is assigned after the base set-up so that this acceleration is the one that stays.
    const float a = float(directions.value) * Pi / 180.0f;
    const float g = params.gravity.Derived();
    holder->acceleration = D3DXVECTOR3(std::cos(a) * g, -std::sin(a) * g, 0);
}

bool VX_PtclFire::Load(VX_IOF_Archive& archive, int) {
    flag.value = archive.ReadInt();
    for (auto& v : values) v.value = archive.ReadUInt();
    return ::ReadBaseSection<KVI_FontainPtclSys>(*this, archive);
}

bool VX_WaterJet::Load(VX_IOF_Archive& archive, int) { return ::ReadBaseSection<KVI_FontainPtclSys>(*this, archive); }

bool VX_BokehLights::Load(VX_IOF_Archive& archive, int) {
    flag.value = archive.ReadInt();
    return ::ReadBaseSection<KVI_SprayPtclSys>(*this, archive);
}

bool VX_LightBeams::Load(VX_IOF_Archive& archive, int) { return ::ReadBaseSection<KVI_FontainPtclSys>(*this, archive); }

void VX_PtclSmoke::InitParticle(const ParticleHolder& holder) {
    // The block's air resistance still counts here, as the strength with which the wind pulls. A
    // raw wind of 60 gives 60 * 10 - 500 = 100, and 50 gives still air.
    holder->AddRoutine(RoutineHolder(new IPR_Wind(D3DXVECTOR3(wind.Derived(), 0, 0),
                                                  params.airResistance.Derived())),
                       false);
    // This clears the bit in the control's own block, before the base set-up runs, so it stays
    // cleared for later particles too.
    params.options &= ~ParticleSysParams::OptionPhysics;
    KVI_BurstPtclSys::InitParticle(holder);
}

bool VX_PtclSmoke::Load(VX_IOF_Archive& archive, int) {
    value.value = archive.ReadUInt();
    wind.SetValue(archive.ReadUInt());
    return ::ReadBaseSection<KVI_FontainPtclSys>(*this, archive);
}

bool VX_PtclFireStream::Load(VX_IOF_Archive& archive, int) {
    value.value = archive.ReadUInt();
    return ::ReadBaseSection<KVI_FontainPtclSys>(*this, archive);
}

void VX_PtclSmoke2::BindRenderObject(KVI_ParticleSystemMech* mech) {
    VX_StreamPtclSys::BindRenderObject(mech);
    // With keepGuid set the channel keeps its corners; otherwise they are swapped in pairs after
    // the base has bound.
    if (keepGuid) return;
    std::swap(channel.corners[0].value, channel.corners[1].value);
    std::swap(channel.corners[2].value, channel.corners[3].value);
}

bool VX_PtclSmoke2::Load(VX_IOF_Archive& archive, int) {
    for (auto& v : values) v.value = archive.ReadUInt();
    flag.value = archive.ReadInt();
    return ::ReadBaseSection<VX_StreamPtclSys>(*this, archive);
}

bool VX_PtclSmoke3::Load(VX_IOF_Archive& archive, int) {
    value.value = archive.ReadUInt();
    return ::ReadBaseSection<KVI_SprayPtclSys>(*this, archive);
}

bool VX_Shimmer::Load(VX_IOF_Archive& archive, int) { return ::ReadBaseSection<KVI_SprayPtclSys>(*this, archive); }
