// The ready-made particle systems the authoring tool offers by name. Each is a thin subclass of
// the fountain, the spray or the stream whose look comes from its stored values; a few change
// the particle set-up (fire, smoke), the pre-warm (fog) or the default layout (smoke 2). Own
// values that no behaviour reads are still read and copied, so records stay in step.
#pragma once

#include "particles/controls/KVI_BurstPtclSys.h"
#include "particles/controls/KVI_SplashPtclSys.h"
#include "particles/controls/KVI_VortexPtclSys.h"

// Slow, finely scaled spray pre-run 8 s.
class VX_PtclFog : public ClonableCtrl<VX_PtclFog, KVI_SprayPtclSys> {
public:
    VX_PtclFog();
    float PreWarmTime() override { return 8.0f; }
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
};

// Flames accelerate along the emission direction by the block's gravity.
class VX_PtclFire : public ClonableCtrl<VX_PtclFire, KVI_FontainPtclSys> {
public:
    void InitParticle(const ParticleHolder& holder) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<int> flag{0};
    MediaParamT<unsigned int> values[3] = {MediaParamT<unsigned int>(0u), MediaParamT<unsigned int>(0u),
                                           MediaParamT<unsigned int>(0u)};
};

class VX_WaterJet : public ClonableCtrl<VX_WaterJet, KVI_FontainPtclSys> {
public:
    bool Load(VX_IOF_Archive& archive, int version);
};

class VX_BokehLights : public ClonableCtrl<VX_BokehLights, KVI_SprayPtclSys> {
public:
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<int> flag{0};
};

class VX_LightBeams : public ClonableCtrl<VX_LightBeams, KVI_FontainPtclSys> {
public:
    bool Load(VX_IOF_Archive& archive, int version);
};

// Smoke drifts with a horizontal wind (raw * 10 - 500) instead of the block's gravity and air
// resistance.
class VX_PtclSmoke : public ClonableCtrl<VX_PtclSmoke, KVI_FontainPtclSys> {
public:
    // Wind first, the block's physics off for good, then the fountain's set-up.
    void InitParticle(const ParticleHolder& holder) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
    UINTSclaleTo<float> wind{10.0f, -500.0f, 0u};
};

class VX_PtclFireStream : public ClonableCtrl<VX_PtclFireStream, KVI_FontainPtclSys> {
public:
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
};

// A stream whose default channel runs the other way.
class VX_PtclSmoke2 : public ClonableCtrl<VX_PtclSmoke2, VX_StreamPtclSys> {
public:
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> values[2] = {MediaParamT<unsigned int>(0u), MediaParamT<unsigned int>(0u)};
    MediaParamT<int> flag{0};
};

class VX_PtclSmoke3 : public ClonableCtrl<VX_PtclSmoke3, KVI_SprayPtclSys> {
public:
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> value{0u};
};

class VX_Shimmer : public ClonableCtrl<VX_Shimmer, KVI_SprayPtclSys> {
public:
    bool Load(VX_IOF_Archive& archive, int version);
};
