// The ready-made particle systems the authoring tool offers by name. Each is a thin subclass of
// the fountain, the spray or the stream whose look comes from its stored values; a few change
// the particle set-up (fire, smoke), the pre-warm (fog) or the default layout (smoke 2). Own
// values that no behaviour reads are still read and copied, so records stay in step.
#pragma once

#include "particles/controls/KVI_BurstPtclSys.h"
#include "particles/controls/KVI_SplashPtclSys.h"
#include "particles/controls/KVI_VortexPtclSys.h"

// Slow, finely scaled spray pre-run 8 s.
class VX_PtclFog : public KVI_SprayPtclSys {
public:
    VX_PtclFog();
    VX_PtclFog(const VX_PtclFog&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_PtclFog(*this); }
    float PreWarmTime() override { return 8.0f; }
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
};

// Flames accelerate along the emission direction by the block's gravity.
class VX_PtclFire : public KVI_FontainPtclSys {
public:
    VX_PtclFire() = default;
    VX_PtclFire(const VX_PtclFire&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_PtclFire(*this); }
    void InitParticle(const ParticleHolder& holder) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<int> flag{0};
    MediaParamT<unsigned int> values[3] = {MediaParamT<unsigned int>(0u), MediaParamT<unsigned int>(0u),
                                           MediaParamT<unsigned int>(0u)};
};

class VX_WaterJet : public KVI_FontainPtclSys {
public:
    VX_WaterJet() = default;
    VX_WaterJet(const VX_WaterJet&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_WaterJet(*this); }
    bool Load(VX_IOF_Archive& archive, int version);
};

class VX_BokehLights : public KVI_SprayPtclSys {
public:
    VX_BokehLights() = default;
    VX_BokehLights(const VX_BokehLights&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_BokehLights(*this); }
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<int> flag{0};
};

class VX_LightBeams : public KVI_FontainPtclSys {
public:
    VX_LightBeams() = default;
    VX_LightBeams(const VX_LightBeams&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_LightBeams(*this); }
    bool Load(VX_IOF_Archive& archive, int version);
};

// Smoke drifts with a horizontal wind (raw * 10 - 500) instead of the block's gravity and air
// resistance.
class VX_PtclSmoke : public KVI_FontainPtclSys {
public:
    VX_PtclSmoke() = default;
    VX_PtclSmoke(const VX_PtclSmoke&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_PtclSmoke(*this); }
    // Wind first, the block's physics off for good, then the fountain's set-up.
    void InitParticle(const ParticleHolder& holder) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
    UINTSclaleTo<float> wind{10.0f, -500.0f, 0u};
};

class VX_PtclFireStream : public KVI_FontainPtclSys {
public:
    VX_PtclFireStream() = default;
    VX_PtclFireStream(const VX_PtclFireStream&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_PtclFireStream(*this); }
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
};

// A stream whose default channel runs the other way.
class VX_PtclSmoke2 : public VX_StreamPtclSys {
public:
    VX_PtclSmoke2() = default;
    VX_PtclSmoke2(const VX_PtclSmoke2&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_PtclSmoke2(*this); }
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> values[2] = {MediaParamT<unsigned int>(0u), MediaParamT<unsigned int>(0u)};
    MediaParamT<int> flag{0};
};

class VX_PtclSmoke3 : public KVI_SprayPtclSys {
public:
    VX_PtclSmoke3() = default;
    VX_PtclSmoke3(const VX_PtclSmoke3&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_PtclSmoke3(*this); }
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
};

class VX_Shimmer : public KVI_SprayPtclSys {
public:
    VX_Shimmer() = default;
    VX_Shimmer(const VX_Shimmer&) = default;
    KVI_ParticleSystemCtrl* Clone() const override { return new VX_Shimmer(*this); }
    bool Load(VX_IOF_Archive& archive, int version);
};
