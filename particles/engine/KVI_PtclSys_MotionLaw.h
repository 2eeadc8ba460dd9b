// Motion laws: how a particle born on a 2D emission figure starts to move. A law places the
// particle at a random point of the figure and gives it its start velocity and motion transform:
// straight on (kinematic), away from or toward the centre (radial), in a direction with a spread
// (vector), or circling a centre (spiral).
#pragma once

#include "particles/engine/PhysicsParams.h"
#include "particles/engine/TransformParticle.h"
#include "scene/KVI_VGeom2D.h"
#include "scene/KVI_VGraph.h"
#include "scene/VX_IOF_Item.h"

class KVI_PtclSys_MotionLaw : public KVI_IOF_Item {
public:
    virtual void Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) = 0;

protected:
    bool LoadLawSection(VX_IOF_Archive& archive);
    void StoreLawSection(VX_IOF_Archive& archive) const;
};

// Places the particle and appends the kinematic motion; the speed is set by the subclasses.
class KVI_PtclSysMLaw_Kinematic : public KVI_PtclSys_MotionLaw {
public:
    void Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) override;
    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    // The speed at birth: graph(0) * V(pair, r).
    GraphSpreadParams speed;

protected:
    void StoreKinematicSection(VX_IOF_Archive& archive) const;
};

// Along the line from the figure's centre: 1 toward it, 2 a random side per particle.
class KVI_PtclSysMLaw_Radial : public KVI_PtclSysMLaw_Kinematic {
public:
    void Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) override;
    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);
    MediaParamT<int> directionMode{0};
};

// In the direction angle + spread * (r - 0.5).
class KVI_PtclSysMLaw_Vector : public KVI_PtclSysMLaw_Kinematic {
public:
    void Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) override;
    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);
    KVI_Angle angle{0u};
    KVI_Angle angleSpread{0u};
};

// Circles the figure's centre plus an offset at the angular speed.
class KVI_PtclSysMLaw_Spiral : public KVI_PtclSys_MotionLaw {
public:
    void Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) override;
    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);
    SpiralParams spiral;
};
