// The timed emitters on a spline path: the line emitter sends its particles along the path
// from its start at their own jittered speeds until they reach the end; the path emitter starts
// each at a random point of the path and shoots it off in a sector of directions, fixed or turned
// with the path's tangent.
#pragma once

#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "scene/SmartPath.h"

class KVI_PSGeometry_Line : public KVI_PSGeometry_Emitter {
public:
    KVI_PSGeometry_Line();
    // The path's points, resampled; then the emitter section.
    bool Load(VX_IOF_Archive& archive, int version);

    SplinePath path;

protected:
    void ReadPath(VX_IOF_Archive& archive);
    void StoreLineSection(VX_IOF_Archive& archive) const;
};

class KVI_PSGeomEmit_Line : public KVI_PSGeometry_Line {
public:
    // Particles that follow the path from its start and end there; no lifetime, no birth
    // factors; with relative set they move with their parent and die with it.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

protected:
    bool LimitsLife() const override { return false; }
    // The path tracker, its walk and speed factor in the particles.
    void AddFlight(EmissionPlan& plan) override;
};

class KVI_PSGeomEmit_Path : public KVI_PSGeomEmit_Line {
public:
    // Particles from a random point along the path's whole length, in a sector direction (fixed,
    // or turned with the tangent there) at the jittered speed.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<int> absolute{0};
    MediaSector sector;

protected:
    bool LimitsLife() const override { return true; }
    // The kinematic motion.
    void AddFlight(EmissionPlan& plan) override;
};
