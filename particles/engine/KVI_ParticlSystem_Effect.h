// The particle effects of the node-based particle systems: the effect base, the wrapper that makes
// an effect a particle transform too, the per-particle effects vector with its own clock, the time
// function of the oscillating effects and the readers of the shared parameter holders.
#pragma once

#include <vector>

#include "particles/engine/TransformParticle.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_SmartAngle.h"
#include "scene/KVI_SmartVector.h"
#include "scene/MediaParam.h"
#include "scene/SmartGradientColor.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"
#include "scene/kvi_string.h"

class VX_IOF_Archive;

// An effect changes one particle for a given effect time. Clones share the parameter holders of
// the effect they were cloned from and draw their own random values.
class KVI_ParticlSystem_Effect : public KVI_IOF_Item {
public:
    // Changes the particle for effect time t; true (effects never end a particle).
    virtual bool ApplyEffect(float t, TransformParticle& p) = 0;
    // A new effect of the same class, sharing the parameter holders, with fresh random values.
    virtual KVI_ParticlSystem_Effect* Clone() const = 0;

    // The "KVI_ParticlSystem_Effect" section: name; from version 2 the target's class name, which
    // no registry knows, so the target stays empty.
    bool LoadEffectSection(VX_IOF_Archive& archive, int version);
    void StoreEffectSection(VX_IOF_Archive& archive) const;

    kvi_string name;
    VX_SafePtr<VX_IOF_Item> target;
};

using EffectHolder = VX_SafePtr<KVI_ParticlSystem_Effect>;
using EffectList = KVI_SmartVectorPtr<KVI_ParticlSystem_Effect>;

// An effect that can also sit in a particle's transform chain, where it acts at effect time 0.
template <class T>
class KVI_PtclSysEffect final : public T, public KVI_PtclTransform {
public:
    KVI_PtclSysEffect() = default;
    KVI_PtclSysEffect(const KVI_PtclSysEffect& other) : T(other), KVI_PtclTransform() {}

    KVI_ParticlSystem_Effect* Clone() const override { return new KVI_PtclSysEffect(*this); }
    bool Apply(float, TransformParticle& p) override { return T::ApplyEffect(0.0f, p); }
};

// The reader of an effect class: a default wrapped effect that runs T's load.
template <class T>
class IOF_Effect_ReaderT final : public IOF_Virtual_ReaderII<KVI_IOF_Item> {
public:
    explicit IOF_Effect_ReaderT(const char16_t* className) {
        ReaderRegistry<KVI_IOF_Item>()[className] = this;
        scene_detail::FileRegistry<KVI_IOF_Item>();
    }
    KVI_IOF_Item* Create(VX_IOF_Archive& archive, int version) override {
        auto object = std::make_unique<KVI_PtclSysEffect<T>>();
        return scene_detail::LoadObject(static_cast<T&>(*object), archive, version)
                   ? object.release()
                   : nullptr;
    }
    KVI_IOF_Item* New() override { return new KVI_PtclSysEffect<T>(); }
};

// The transform each particle of an emitter node gets: fresh clones of the node's effects, run
// on the particle's own effect clock (steps of at most 0.2 s times the speed).
class PtclTr_EffectsVector : public KVI_PtclTransform {
public:
    explicit PtclTr_EffectsVector(const EffectList* effects) : effects(effects) {}

    bool Apply(float dt, TransformParticle& p) override;
    // Empties the clones, then clones every effect of the node's list in order (an empty entry
    // of the list gives no clone).
    void Rebuild() override;

    float EffectTime() const { return speed.running; }

    std::vector<EffectHolder, block_pool::Allocator<EffectHolder>> clones;
    const EffectList* effects;
    MediaSpeedParam speed;
};

// The time function of the oscillating effects: mode (1 noise, otherwise cosine), frequency in
// radians per second, amplitude (each effect gives it its own scale) and a third value nothing uses.
struct TimeFuncParams {
    MediaParamT<int> mode{0};
    UINTSclaleTo<float> frequency{0.05f, 0.0f, 50u};
    UINTSclaleTo<float> amplitude{0.01f, 0.0f, 50u};
    UINTSclaleTo<float> third{0.01f, 0.0f, 0u};
};

// Readers of the shared holders; each creates a default object in an empty holder first.
void ReadSharedIntParam(VX_IOF_Archive& archive, VX_SafePtr<MediaParamT<int>>& holder);
void ReadSharedValueSpread(VX_IOF_Archive& archive, VX_SafePtr<ValueSpreadPair>& holder);
void ReadSharedTimeFuncParams(VX_IOF_Archive& archive, VX_SafePtr<TimeFuncParams>& holder);
void ReadSharedScaledParam(VX_IOF_Archive& archive, VX_SafePtr<UINTSclaleTo<float>>& holder);
void ReadSharedSmartAngle(VX_IOF_Archive& archive, VX_SafePtr<KVI_SmartAngle>& holder);
void ReadSharedColorSet(VX_IOF_Archive& archive, VX_SafePtr<ColorSetParams>& holder);
// Their store forms.
void WriteSharedValueSpread(VX_IOF_Archive& archive, const ValueSpreadPair& pair);
void WriteSharedTimeFuncParams(VX_IOF_Archive& archive, const TimeFuncParams& params);
