// KVI_PtclSys_Physics: the particle group of a node-system node and of a tree's curve leaf. It
// owns its particles, creates them for parent particles or as time passes, advances them every
// step and drops the dead ones. KVI_PtclSysPhys_Points keeps them in one list in birth order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "particles/engine/TransformParticle.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"
#include "scene/kvi_string.h"

class VX_IOF_Archive;
class VX_IOF_Item;
class KVI_VGeom2D_Figure;

// What could be shared into a physics object; no such class exists in the player, so every
// loaded physics holds an empty controller.
class PhysicsController {
public:
    virtual ~PhysicsController() = default;
    virtual kvi_string ClassName() const = 0;
    virtual VX_IOF_Item* Shape(int which) = 0;
};

class KVI_PtclSys_Physics : public KVI_IOF_Item {
public:
    KVI_PtclSys_Physics() : controller(nullptr) {}

    void Store(VX_IOF_Archive& archive) const override = 0;
    virtual void Clear() = 0;
    // The particles born for the parents (already in the own list); none in the base.
    virtual ParticleList SpawnFor(const ParticleList& parents) { return {}; }
    // One step of `step` seconds; the first argument is passed along and not read. Returns the
    // particles born in this call.
    virtual ParticleList Advance(float time, float step) = 0;
    virtual ParticleList RebuildTransforms() { return {}; }
    // Takes the controller; the figure-based classes take it only when its shape is a figure.
    virtual bool SetController(const VX_SafePtr<PhysicsController>& holder);
    virtual KVI_VGeom2D_Figure* GetShape() { return nullptr; }

    // Version 2 and later: the controller's class name (the controller is always null).
    bool Load(VX_IOF_Archive& archive, int version);

    VX_SafePtr<PhysicsController> controller;
    // Most particles the next SpawnFor or Advance may make: the node system sets it from the
    // show's allowance around each call; without a cap a class makes what its settings ask.
    static constexpr std::size_t NoBirthCap = SIZE_MAX;
    std::size_t birthCap = NoBirthCap;

protected:
    // The base section (version 2, no controller name).
    void StorePhysicsSection(VX_IOF_Archive& archive) const;
};

// The figure of a figure-based physics as held, a default rectangle when there is none, so that
// the section stays in step.
void StoreFigureOrRect(VX_IOF_Archive& archive, const KVI_VGeom2D_Figure* figure);

class KVI_PtclSysPhys_Points : public KVI_PtclSys_Physics {
public:
    ~KVI_PtclSysPhys_Points() override;

    void Store(VX_IOF_Archive& archive) const override;
    void Clear() override;
    // Updates every particle in list order and drops the dead ones, the survivors keeping their
    // order (one compaction pass); returns no particles.
    ParticleList Advance(float time, float step) override;
    // Rebuild of every transform of every particle, in list order.
    ParticleList RebuildTransforms() override;
    // Gives a particle this class's behaviour; nothing here.
    virtual void Generate(TransformParticle& particle) {}

    // No fields; then the base section.
    bool Load(VX_IOF_Archive& archive, int version);

    ParticleList particles;

protected:
    // The points section header and the base section.
    void StorePointsSection(VX_IOF_Archive& archive) const;
};
