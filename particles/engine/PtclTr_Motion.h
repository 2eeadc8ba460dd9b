// The particle transforms that move a particle: about a centre, away from it, along a path or a
// curve, in a swarm inside a figure and in a flow through a figure.
#pragma once

#include "particles/engine/PhysicsParams.h"
#include "particles/engine/TransformParticle.h"
#include "scene/KVI_Curve.h"
#include "scene/KVI_VGeom2D.h"

// Circles the centre at V(speed, r) degrees per second; the velocity is the circle's tangent.
struct CircularValues {
    float r;
    int sign;
    D3DXVECTOR3 centre;
};
class PtclTr_Circular : public PtclTr_WithValues<PtclTr_Circular, CircularValues> {
public:
    PtclTr_Circular(float r, int sign, const D3DXVECTOR3& centre, SpreadRef speed,
                    const MediaParamT<int>* directionMode)
        : PtclTr_WithValues(CircularValues{r, sign, centre}),
          speed(speed),
          directionMode(directionMode) {}
    bool Run(float dt, TransformParticle& p, CircularValues& v) const;
    SpreadRef speed;
    const MediaParamT<int>* directionMode;
};

// Circles the figure's position plus the spiral's centre offset at a fixed distance.
class PtclTr_Spiral : public KVI_PtclTransform {
public:
    PtclTr_Spiral(float r, int sign, const SpiralParams* spiral, const KVI_VGeom2D_Figure* figure)
        : r(r), sign(sign), spiral(spiral), figure(figure) {}
    bool Apply(float dt, TransformParticle& p) override;
    float r;
    int sign;
    const SpiralParams* spiral;
    const KVI_VGeom2D_Figure* figure;
};

// Moves away from the centre (mode 0) or toward it (mode 1) at V(speed, r) units per second.
struct RadialValues {
    float r;
    D3DXVECTOR3 centre;
};
class PtclTr_Radial : public PtclTr_WithValues<PtclTr_Radial, RadialValues> {
public:
    PtclTr_Radial(float r, const D3DXVECTOR3& centre, SpreadRef speed,
                  const MediaParamT<int>* directionMode)
        : PtclTr_WithValues(RadialValues{r, centre}), speed(speed), directionMode(directionMode) {}
    bool Run(float dt, TransformParticle& p, RadialValues& v) const;
    SpreadRef speed;
    const MediaParamT<int>* directionMode;
};

// Walks a cursor along a curve's samples at V(speed, r) units per second; life is the fraction
// of the path covered, and the particle ends at the path's end. r is drawn at construction. The
// cursor (on the curve's samples) is held by value: a particle's walk is part of its values.
struct TrackerValues {
    KVI_PathCursor cursor;
    float r;
};
class PtclTr_PathTracker : public PtclTr_WithValues<PtclTr_PathTracker, TrackerValues> {
public:
    PtclTr_PathTracker(const KVI_Curve& curve, SpreadRef speed);
    // One shared by a creator's particles, each with its TrackerValues (StartOn); no draw.
    explicit PtclTr_PathTracker(SpreadRef speed)
        : PtclTr_WithValues(TrackerValues{KVI_PathCursor(), 0.0f}), speed(speed) {}
    bool Run(float dt, TransformParticle& p, TrackerValues& v) const;
    // A particle's walk from the start of the curve (one draw).
    static TrackerValues StartOn(const KVI_Curve& curve);
    SpreadRef speed;
};

// Follows a curve at the track's speed, wrapping or going back and forth, eased, and turns the
// orientation with the curve's tangent by the track's orientation mode.
class PtclTr_FollowCurve : public KVI_PtclTransform {
public:
    PtclTr_FollowCurve(const KVI_SmartGeom<KVI_VGeom2D_Curve>* curve, const TrackParams* track,
                       float distance = 0.0f)
        : curve(curve), track(track), distance(distance) {}
    bool Apply(float dt, TransformParticle& p) override;
    const KVI_SmartGeom<KVI_VGeom2D_Curve>* curve;
    const TrackParams* track;
    float distance;
};

// Runs the curve following on a straight curve of length 100 of its own and places the particle
// at that percentage of the creator's path, so any path is crossed in the same time.
class PtclTr_PerspectivePath : public PtclTr_FollowCurve {
public:
    PtclTr_PerspectivePath(const KVI_SmartGeom<KVI_VGeom2D_Curve>* path, const TrackParams* track);
    bool Apply(float dt, TransformParticle& p) override;
    KVI_SmartGeom<KVI_VGeom2D_Curve> ownCurve;
    const KVI_SmartGeom<KVI_VGeom2D_Curve>* path;
};

// The heading of a swarm particle's flight: a new random heading about every 1 / change rate
// seconds while inside its bounds, back toward their centre at 100 units per second once it has
// left them, each change eased in over the steering time.
struct RandomFlight {
    // No heading yet (no draw): the values of a transform that keeps them in its particles.
    RandomFlight() = default;
    // The first heading (two draws), then the first change interval (one draw).
    explicit RandomFlight(float changeRate);
    // (75 + 25 r, 0, 0) turned about Z by -360 r' degrees: two draws, length first.
    static D3DXVECTOR3 RandomFlightVector();
    // (0.5 + r) / change rate (one draw).
    static float ChangeInterval(float changeRate);

    // The steering of a step of dt seconds, `toCentre` being the centre less the position and h
    // the steering time: on leaving the bounds (or outside without steering) toward the centre;
    // when the interval has run out, the next interval (one draw) and, inside, a new heading
    // (two draws); no steering once the steering time is over.
    void Steer(float dt, bool outside, const D3DXVECTOR3& toCentre, float h, float changeRate);
    // The particle takes the heading as its velocity and its direction as the heading after the
    // step's steering.
    void Fly(float dt, TransformParticle& p);

    D3DXVECTOR3 flight{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 steering{0.0f, 0.0f, 0.0f};
    float steeringLeft = 0.0f;
    float nextChange = 0.0f;
    bool inside = true;
};

// Flies on changing random headings while inside the figure and steers back toward its centre
// once it has left.
class PtclTr_RandomFly : public KVI_PtclTransform, public RandomFlight {
public:
    PtclTr_RandomFly(const KVI_SmartGeom<KVI_VGeom2D_Figure>* figure, const SwarmParams* swarm);
    bool Apply(float dt, TransformParticle& p) override;

    const KVI_SmartGeom<KVI_VGeom2D_Figure>* figure;
    const SwarmParams* swarm;
};

// Drifts in the flow's direction (with its spread) at V(speed, r1); a particle that leaves the
// figure comes back in at the upstream border.
class PtclTr_Flow : public KVI_PtclTransform {
public:
    PtclTr_Flow(const KVI_SmartGeom<KVI_VGeom2D_Figure>* figure, const FlowParams* flow, float r1,
                float r2)
        : figure(figure), flow(flow), r1(r1), r2(r2) {}
    bool Apply(float dt, TransformParticle& p) override;
    const KVI_SmartGeom<KVI_VGeom2D_Figure>* figure;
    const FlowParams* flow;
    float r1;
    float r2;
};
