// The concrete particle effects: rotation, the oscillating effects on one time function
// (pulsation, vibration, deformation, swinging), the colour effects, orientation in motion and
// the multipliers (graph, variator). Parameters sit in shared holders; a copy shares them and
// draws its own random value.
#pragma once

#include "particles/engine/KVI_ParticlSystem_Effect.h"
#include "scene/KVI_VGraph.h"

// Turns the orientation about Z by angle + spread * (2r - 1) radians. Not read from archives:
// picture nodes own one.
class KVI_PtclSysEffect_Rotation : public KVI_ParticlSystem_Effect {
public:
    // Angle and spread, degrees in, radians out.
    struct AnglePair {
        UINTSclaleTo<float> angle{0.017453292f, 0.0f, 0u};
        UINTSclaleTo<float> spread{0.017453292f, 0.0f, 0u};
    };
    KVI_PtclSysEffect_Rotation();
    KVI_PtclSysEffect_Rotation(const KVI_PtclSysEffect_Rotation& other);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;

    VX_SafePtr<AnglePair> angles;
    float r;
};

// The base of the oscillating effects: w(t) = cos(frequency t + phase), or 2-octave noise.
class KVI_PtclSysEffect_TimeFunc : public KVI_ParticlSystem_Effect {
public:
    KVI_PtclSysEffect_TimeFunc();
    KVI_PtclSysEffect_TimeFunc(const KVI_PtclSysEffect_TimeFunc& other);
    bool Load(VX_IOF_Archive& archive, int version);
    float W(float t) const;
    float Amplitude() const { return timeFunc->amplitude.Derived(); }
    void StoreTimeFuncSection(VX_IOF_Archive& archive) const;

    VX_SafePtr<ValueSpreadPair> valuePair;
    VX_SafePtr<TimeFuncParams> timeFunc;
    VX_SafePtr<MediaParamT<int>> phaseMode;
    VX_SafePtr<UINTSclaleTo<float>> phase;
    float randomPhase;
};

class KVI_PtclSysEffect_Pulsation : public KVI_PtclSysEffect_TimeFunc {
public:
    KVI_PtclSysEffect_Pulsation();
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;
    int floatIndex = FloatScale;
};

class KVI_PtclSysEffect_Vibration : public KVI_PtclSysEffect_TimeFunc {
public:
    KVI_PtclSysEffect_Vibration();
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;
    void StoreVibrationSection(VX_IOF_Archive& archive) const;
    VX_SafePtr<KVI_SmartAngle> direction;
};

class KVI_PtclSysEffect_Deformation : public KVI_PtclSysEffect_Vibration {
public:
    KVI_PtclSysEffect_Deformation();
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;
};

class KVI_PtclSysEffect_Swinging : public KVI_PtclSysEffect_TimeFunc {
public:
    KVI_PtclSysEffect_Swinging();
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;
};

// Colour from the colour set at the particle's life.
class KVI_PtclSysEffect_ColorD : public KVI_ParticlSystem_Effect {
public:
    KVI_PtclSysEffect_ColorD();
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;
    void StoreColorSection(VX_IOF_Archive& archive) const;
    void SetColor(TransformParticle& p, ULONG k) const;
    VX_SafePtr<ColorSetParams> colorSet;
};

// One colour of the set per particle, at the clone's random value.
class KVI_PtclSysEffect_ColorV : public KVI_PtclSysEffect_ColorD {
public:
    KVI_PtclSysEffect_ColorV();
    KVI_PtclSysEffect_ColorV(const KVI_PtclSysEffect_ColorV& other);
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;
    float r;
};

// Turns the sprite with its motion: 1 the X axis onto the velocity, 2 mirrored when moving left,
// 3 mirrored when moving down the screen (y > 0).
class KVI_OrientationInMotion : public KVI_ParticlSystem_Effect {
public:
    KVI_OrientationInMotion();
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    void Store(VX_IOF_Archive& archive) const override;
    VX_SafePtr<MediaParamT<int>> mode;
};

// Multiplies the field at the float index by a factor.
class KVI_PtclSysEff_Multiplicator : public KVI_ParticlSystem_Effect {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    bool ApplyEffect(float t, TransformParticle& p) override;
    virtual float GetFactor(float t, float life) const = 0;
    void StoreMultiplierSection(VX_IOF_Archive& archive) const;
    int floatIndex = FloatScale;
};

// The factor is the graph at the particle's life.
class KVI_PtclSysEff_Graph : public KVI_PtclSysEff_Multiplicator {
public:
    KVI_PtclSysEff_Graph() = default;
    KVI_PtclSysEff_Graph(const KVI_PtclSysEff_Graph& other);
    bool Load(VX_IOF_Archive& archive, int version);
    float GetFactor(float t, float life) const override;
    void Store(VX_IOF_Archive& archive) const override;
    VX_SafePtr<KVI_CustomGraph> graph{new KVI_CustomGraph()};
};

// The factor is value * (s + (1 - s) r), fixed per particle.
class KVI_PtclSysEff_VariatorMF : public KVI_PtclSysEff_Multiplicator {
public:
    KVI_PtclSysEff_VariatorMF();
    KVI_PtclSysEff_VariatorMF(const KVI_PtclSysEff_VariatorMF& other);
    bool Load(VX_IOF_Archive& archive, int version);
    float GetFactor(float t, float life) const override;
    void Store(VX_IOF_Archive& archive) const override;
    VX_SafePtr<ValueSpreadPair> factor;
    float r;
};
