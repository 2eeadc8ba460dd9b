// KVI_SingleParticle: a particle control showing exactly one textured quad placed by a
// MediaQuad, written once when its render object binds it. KVI_StaticObject: that quad tinted
// by the control's first colour, faded with the object's time line and optionally spinning
// about its centre; the base of the static-object texts.
#pragma once

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "scene/MediaQuad.h"

class KVI_SingleParticle : public KVI_ParticleSystemCtrl {
public:
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The quad's corners as the layer's one quad (vertex 0 = corner 1, 1 = corner 0,
    // 2 = corner 3, 3 = corner 2) with the layer's base texture coordinates.
    virtual void WriteQuad();

    MediaQuad quad;
};

class KVI_StaticObject : public ClonableCtrl<KVI_StaticObject, KVI_SingleParticle> {
public:
    KVI_StaticObject();

    RoutineParticleList EmitParticles(float) override { return {}; }
    // Clocks, the quad's colour by the time line's fade, the spin about the quad's centre.
    void Update(float t) override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaSpeedParam spinSpeed;
    MediaParamT<int> direction{0};
    float angle = 0.0f;
};
