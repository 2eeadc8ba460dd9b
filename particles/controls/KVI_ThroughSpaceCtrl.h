// KVI_ThroughSpaceCtrl: the flight through a field of particles. Particles are born in a
// rectangle at a depth z, move in depth at a constant rate and are drawn in perspective, each
// quad scaled by 1 / z about the vanishing point, while the whole layer slowly turns about it.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"

class KVI_ThroughSpaceCtrl : public ClonableCtrl<KVI_ThroughSpaceCtrl> {
public:
    // The perspective scale is held to this near z = 0, where 1 / z has no bound.
    static constexpr float MaxDepthScale = 100.0f;

    KVI_ThroughSpaceCtrl();

    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    RoutineParticleList EmitParticles(float dt) override;
    void Update(float t) override;
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RectImitter area;
    KVI_EvenImitter rate;
    MediaSpeedParam turnSpeed;
    MediaParamT<int> turnBackwards{0};
    MediaParamT<D3DXVECTOR3> centre{D3DXVECTOR3(0, 0, 0)};
    bool outwards = false;
    MediaSpeedParam flightSpeed;
    float turn = 0.0f;

private:
    void WriteQuads();
};
