/*
 * Reads and writes the parts that particle effects have in common, and runs a particle's own
 * effects. An effect's load passes its shared holders to the ReadShared functions and ends with
 * LoadEffectSection; the store functions write the same fields in the same order. At run time
 * Rebuild fills a particle's vector with clones of the node's effects, and Apply then drives them
 * from one clock.
 */
#include "particles/engine/KVI_ParticlSystem_Effect.h"

#include <algorithm>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PhysicsParams.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

KVI_ParticlSystem_Effect* VX_IOF_Archive::ReadEffect() {
    return ptcl::CastOrDelete<KVI_ParticlSystem_Effect>(ReadItem<KVI_IOF_Item>());
}

bool KVI_ParticlSystem_Effect::LoadEffectSection(VX_IOF_Archive& archive, int version) {
    archive.ReadWString(&name);
    // A version 1 section ends after the name; reading a second string there would eat into
    // whatever follows in the archive.
    if (version > 1) {
        archive.ReadWString();  // the effect-target registry has no entries
        target.Release();
    }
    return !archive.Failed();
}

void KVI_ParticlSystem_Effect::StoreEffectSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_ParticlSystem_Effect", 2);
    archive.Stream()->WriteWString(&name);
    // The header announces version 2, whose reader takes a second string, so an empty one has to
    // be written to keep the stream in step.
    const kvi_string none;
    archive.Stream()->WriteWString(&none);
}

bool PtclTr_EffectsVector::Apply(float dt, TransformParticle& p) {
    // The clock moves once, before the loop, so the clones all see the same effect time. They run
    // in list order, each on the particle as the one before left it.
    speed.Advance(dt);
    const float t = speed.running;
    for (const EffectHolder& clone : clones)
        if (clone) clone->ApplyEffect(t, p);
    return true;
}

void PtclTr_EffectsVector::Rebuild() {
    clones.clear();
    if (!effects) return;
    for (const EffectHolder& effect : effects->value)
        if (effect) clones.push_back(EffectHolder(effect->Clone()));
}

namespace {

template <class T>
T& Ensure(VX_SafePtr<T>& holder) {
    // An object already in the holder is kept and filled in place, so whoever shares it sees the
    // values just read.
    if (!holder) holder = VX_SafePtr<T>(new T());
    return *holder;
}

}  // namespace

void ReadSharedIntParam(VX_IOF_Archive& archive, VX_SafePtr<MediaParamT<int>>& holder) {
    Ensure(holder).AssignValue(archive.ReadLong());
}

void ReadSharedValueSpread(VX_IOF_Archive& archive, VX_SafePtr<ValueSpreadPair>& holder) {
    ValueSpreadPair& pair = Ensure(holder);
    pair.value.SetValue(archive.ReadUInt());
    pair.spread.SetValue(archive.ReadUInt());
}

void ReadSharedTimeFuncParams(VX_IOF_Archive& archive, VX_SafePtr<TimeFuncParams>& holder) {
    TimeFuncParams& params = Ensure(holder);
    // The version is read only to move the stream on; the fields that follow are the same for any
    // value.
    archive.ReadLong();  // group version
    params.mode.AssignValue(archive.ReadLong());
    params.frequency.SetValue(archive.ReadUInt());
    params.amplitude.SetValue(archive.ReadUInt());
    params.third.SetValue(archive.ReadUInt());
}

void ReadSharedScaledParam(VX_IOF_Archive& archive, VX_SafePtr<UINTSclaleTo<float>>& holder) {
    Ensure(holder).SetValue(archive.ReadUInt());
}

void ReadSharedSmartAngle(VX_IOF_Archive& archive, VX_SafePtr<KVI_SmartAngle>& holder) {
    Ensure(holder).SetValue(archive.ReadUInt());
}

void ReadSharedColorSet(VX_IOF_Archive& archive, VX_SafePtr<ColorSetParams>& holder) {
    ReadColorSetParams(archive, Ensure(holder));
}

void WriteSharedValueSpread(VX_IOF_Archive& archive, const ValueSpreadPair& pair) {
    archive.WriteUInt(pair.value.value);
    archive.WriteUInt(pair.spread.value);
}

void WriteSharedTimeFuncParams(VX_IOF_Archive& archive, const TimeFuncParams& params) {
    const std::int32_t version = 1;
    archive.Stream()->WriteInt(&version);
    archive.Stream()->WriteInt(&params.mode.value);
    archive.WriteUInt(params.frequency.value);
    archive.WriteUInt(params.amplitude.value);
    archive.WriteUInt(params.third.value);
}
