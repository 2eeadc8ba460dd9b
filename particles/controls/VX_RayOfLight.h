// VX_RayOfLight: soft beams of light falling through a four-cornered area. A fixed number of
// beams is kept alive; each brightens and dims over its life, drifts sideways and is drawn as
// three quads (head, body, tail) from the area's upper edge to its wider lower edge, fading out
// at both ends and in the bands at the area's sides.
#pragma once

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "scene/MediaQuad.h"

class VX_RayOfLight : public ClonableCtrl<VX_RayOfLight> {
public:
    VX_RayOfLight();

    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // Tops the beams up to count, straight into the particle list.
    RoutineParticleList EmitParticles(float dt) override;
    // The frame step (living beams advance twice) and the beam quads.
    void Update(float t) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaQuad area;
    MediaParamT<unsigned int> count{0u};
    KVI_JitterParam life;
    KVI_JitterParam width;
    KVI_JitterParam drift;
    UINTSclaleTo<float> widening{0.05f, 1.0f, 0u};
    UINTSclaleTo<float> headLength{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> tailLength{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> edgeBand{0.005f, 0.0f, 0u};
    MediaParamT<int> mode{0};

private:
    void WriteBeams();
};
