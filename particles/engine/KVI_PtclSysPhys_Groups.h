// The point groups of the node systems: the one root particle of a system, a fixed number of
// particles per parent that stay with it, such groups travelling along a curve, and groups that
// sit, swarm or stream inside a 2D figure.
#pragma once

#include "particles/engine/KVI_PtclSys_Physics.h"
#include "particles/engine/PhysicsParams.h"
#include "scene/KVI_VGeom2D.h"

// Holds exactly one particle, the system's root: placed at the position parameter every step,
// turned by the angle group and scaled and faded by the size and alpha parameters.
class KVI_PtclSysPhys_RootPnt : public KVI_PtclSysPhys_Points {
public:
    KVI_PtclSysPhys_RootPnt();

    void Store(VX_IOF_Archive& archive) const override;
    // The root particle stays: it is the parent of the whole system.
    void Clear() override {}
    ParticleList Advance(float time, float step) override;
    bool Load(VX_IOF_Archive& archive, int version);

    TransformParticle& Root() { return *particles.front(); }

    MediaParamT<D3DXVECTOR3> position{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    AngleParams angle;
    UINTSclaleTo<float> size{0.01f, 0.0f, 100u};
    KVI_SmartAlpha alpha{0u};
};

// `count` particles for every parent; they die with their parent.
class KVI_PtclSysPhys_ConstPntGroup : public KVI_PtclSysPhys_Points {
public:
    void Store(VX_IOF_Archive& archive) const override;
    // `count` for each parent in parent order; under a birth cap the cap's worth, spread evenly
    // over the parents from the first.
    ParticleList SpawnFor(const ParticleList& parents) override;
    void Generate(TransformParticle& particle) override;
    bool Load(VX_IOF_Archive& archive, int version);

    // Most particles one spawn makes for one parent; a larger stored count makes none (a
    // hostile count would otherwise allocate without bound).
    static constexpr unsigned int MaxCount = 10000;
    MediaParamT<unsigned int> count{1u};

protected:
    void StoreGroupSection(VX_IOF_Archive& archive) const;
};

// The group's particles follow a 2D curve (a B-spline by default) with the track settings.
class KVI_PtclSysPhys_Track : public KVI_PtclSysPhys_ConstPntGroup {
public:
    KVI_PtclSysPhys_Track();
    void Store(VX_IOF_Archive& archive) const override;
    void Generate(TransformParticle& particle) override;
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_SmartGeom<KVI_VGeom2D_Curve> curve;
    TrackParams track;

protected:
    void StoreTrackSection(VX_IOF_Archive& archive) const;
};

// The same, each particle crossing the curve in the same time whatever its length.
class KVI_PtclSysPhys_TrackPerspective : public KVI_PtclSysPhys_Track {
public:
    void Store(VX_IOF_Archive& archive) const override;
    void Generate(TransformParticle& particle) override;
    bool Load(VX_IOF_Archive& archive, int version);
};

// The group's particles are placed at random points of a figure (a rectangle by default).
class KVI_PtclSysPhys_PntNest : public KVI_PtclSysPhys_ConstPntGroup {
public:
    KVI_PtclSysPhys_PntNest();
    void Store(VX_IOF_Archive& archive) const override;
    void Generate(TransformParticle& particle) override;
    KVI_VGeom2D_Figure* GetShape() override { return figure.value.Get(); }
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_SmartGeom<KVI_VGeom2D_Figure> figure;

protected:
    void ReadFigure(VX_IOF_Archive& archive);
    void StoreNestSection(VX_IOF_Archive& archive) const;
};

// Placed in the figure, then flying about inside it with the swarm settings.
class KVI_PtclSysPhys_Swarm : public KVI_PtclSysPhys_PntNest {
public:
    void Store(VX_IOF_Archive& archive) const override;
    void Generate(TransformParticle& particle) override;
    bool Load(VX_IOF_Archive& archive, int version);
    SwarmParams swarm;
};

// Placed in the figure, then streaming through it with the flow settings.
class KVI_PtclSysPhys_Flow : public KVI_PtclSysPhys_PntNest {
public:
    void Store(VX_IOF_Archive& archive) const override;
    void Generate(TransformParticle& particle) override;
    bool Load(VX_IOF_Archive& archive, int version);
    FlowParams flow;
};
