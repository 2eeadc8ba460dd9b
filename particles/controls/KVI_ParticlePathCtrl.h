// KVI_ParticlePathCtrl: a particle control that owns an editable path of control points and a
// walker on it. KVI_SigleObjectPath: a single sprite (one textured quad) that travels back and
// forth along that path at a constant distance per update, upright, turned to its direction of
// motion, or mirrored while it moves one way.
#pragma once

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "scene/SmartPath.h"

class KVI_ParticlePathCtrl : public KVI_ParticleSystemCtrl {
public:
    KVI_ParticlePathCtrl() = default;
    KVI_ParticlePathCtrl(const KVI_ParticlePathCtrl& other);

    // The base's binding; an object not placed yet gets a line across the middle third of the
    // view; the positions are rebuilt and the walker put at the start.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The "KVI_ParticlePathCtrl" section (the points), then the control's.
    bool LoadPath(VX_IOF_Archive& archive);
    // Node 0, forward, distance 0, no direction.
    void ResetWalker();

    SmartPath<DX_SmartPnt> path;
};

class KVI_SigleObjectPath : public ClonableCtrl<KVI_SigleObjectPath, KVI_ParticlePathCtrl> {
public:
    // Orientation of the sprite.
    enum : int { Upright = 0, AlongMotion = 1, MirrorGoingLeft = 2, MirrorGoingDown = 3 };

    KVI_SigleObjectPath();

    // The path's binding, then one layer of one quad.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // Back to the start; no pre-warm, no particles.
    void Restart() override;
    // Moves the sprite on by its speed and writes its quad.
    void Update(float t) override;
    RoutineParticleList EmitParticles(float) override { return {}; }
    bool Load(VX_IOF_Archive& archive, int version);

    // Scene units per update.
    MediaSpeedParam pathSpeed;
    MediaParamT<int> orientation{Upright};
};
