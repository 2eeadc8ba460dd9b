/*
 * Moves particles over a time step dt in seconds. A particle's chain calls Apply, or Run with that
 * particle's own values, and each transform builds on the position the previous one left. Several
 * of them also write velocity, which TransformParticle::Update normalises into the direction once
 * the chain is done. The return value says whether the particle lives on, and here only the path
 * tracker can end one. The perspective path reuses the curve follower on a private line, and the
 * swarm flight splits its step into Steer, the move and Fly, in that order.
 */
#include "particles/engine/PtclTr_Motion.h"

#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_Frame.h"

using namespace ptcl;

namespace {

constexpr float Pi = 3.14159265f;

D3DXVECTOR3 RotateAbout(const D3DXVECTOR3& point, const D3DXVECTOR3& centre, float degrees) {
    D3DXMATRIX m;
    MatrixRotationAboutPoint(&m, centre, degrees, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &point, &m);
    return out;
}

float Frac(float u) { return u - std::floor(u); }

// Each curve maps 0 to 0 and 1 to 1, so easing changes the pace but not the ends. At u = 0.25,
// case 2 gives 0.0625 and case 3 gives 0.15625.
float Ease(int easing, float u) {
    switch (easing) {
        case 1: return (1.0f - std::cos(Pi * u)) / 2.0f;
        case 2: return u * u;
        case 3: return 3.0f * u * u - 2.0f * u * u * u;
        case 4: return ((6.0f * u - 15.0f) * u + 10.0f) * u * u * u;
        default: return u;
    }
}

}  // namespace

bool PtclTr_Circular::Run(float dt, TransformParticle& p, CircularValues& v) const {
    if (!speed) return true;
    const int mode = directionMode ? directionMode->value : 0;
    // Modes up to 0 turn one way, 1 the other, and higher modes take the sign stored with the
    // particle.
    const float s = mode <= 0 ? 1.0f : mode == 1 ? -1.0f : float(v.sign);
    const float angle = speed(v.r) * s * dt;
    const D3DXVECTOR3& centre = v.centre;
    p.position = RotateAbout(p.position, centre, angle);
    // Taken from the rotated position, so it is the tangent at the new place. Its length is the
    // radius, not the speed.
    p.velocity = D3DXVECTOR3(-(p.position.y - centre.y) * s, (p.position.x - centre.x) * s, 0.0f);
    return true;
}

bool PtclTr_Spiral::Apply(float dt, TransformParticle& p) {
    if (!spiral) return true;
    const int mode = spiral->directionMode.value;
    const float s = mode == 1 ? -1.0f : mode == 2 ? float(sign) : 1.0f;
    // The centre is read anew each step, so a change to the figure's position or the offset takes
    // effect at once. Velocity stays untouched, unlike in PtclTr_Circular.
    D3DXVECTOR3 centre = spiral->centreOffset.value;
    if (figure) centre += figure->position.value;
    const float angle = SpreadValue(spiral->angularSpeed, r) * s * dt;
    p.position = RotateAbout(p.position, centre, angle);
    return true;
}

bool PtclTr_Radial::Run(float dt, TransformParticle& p, RadialValues& v) const {
    if (!speed) return true;
    const int mode = directionMode ? directionMode->value : 0;
    // The factor 1 - 2 * mode is +1 for mode 0 and -1 for mode 1.
    p.position += UnitOrZero(p.position - v.centre) * speed(v.r) * float(1 - 2 * mode) * dt;
    return true;
}

PtclTr_PathTracker::PtclTr_PathTracker(const KVI_Curve& curve, SpreadRef speed)
    : PtclTr_WithValues(StartOn(curve)), speed(speed) {}

TrackerValues PtclTr_PathTracker::StartOn(const KVI_Curve& curve) {
    // The cursor refers to the curve's own samples, so the curve must outlive the walk.
    return TrackerValues{KVI_PathCursor(&curve.samples), Uniform()};
}

bool PtclTr_PathTracker::Run(float dt, TransformParticle& p, TrackerValues& v) const {
    KVI_PathCursor* c = &v.cursor;
    const float d = speed(v.r) * dt;
    const bool inside = c->Advance(d, &p.position, &p.direction);
    // Update rebuilds direction from velocity after the chain, so the path's direction has to be
    // stored here to last.
    p.velocity = p.direction;
    const auto* samples = c->samples;
    const int n = samples ? int(samples->size()) : 0;
    p.life = 0.0f;
    if (n >= 2) {
        const int segment = c->segment < 0 ? 0 : c->segment > n - 2 ? n - 2 : c->segment;
        // A sample's accumulatedLength runs to the end of its segment, so the start of a segment
        // is read one sample earlier. With segments of 10 and 30, offset 15 on the second gives
        // life (10 + 15) / 40 = 0.625.
        const float start = segment > 0 ? (*samples)[std::size_t(segment - 1)].accumulatedLength
                                         : 0.0f;
        const float total = (*samples)[std::size_t(n - 2)].accumulatedLength;
        if (total > 0.0f) p.life = (start + c->offset) / total;
    }
    return inside;
}

bool PtclTr_FollowCurve::Apply(float dt, TransformParticle& p) {
    if (!track) return true;
    distance += track->speed.Derived() * dt;
    const KVI_VGeom2D_Curve* shape = curve ? curve->value.Get() : nullptr;
    const float length = shape ? shape->GetLength() : 0.0f;
    // A curve without length (no points yet) holds the particle at its start.
    float u = length > 0.0f ? distance / length : 0.0f;
    bool backwards = false;
    if (track->loopMode.value == 0) {
        u = Frac(u);
    } else {
        // Back and forth has a period of two lengths. At u = 1.25, f is 0.625, so the particle
        // runs backwards at u = 0.75.
        const float f = Frac(u * 0.5f);
        backwards = f >= 0.5f;
        u = 1.0f - 2.0f * std::fabs(f - 0.5f);
    }
    u = Ease(track->easing.value, u);
    D3DXVECTOR3 tangent(1.0f, 0.0f, 0.0f);
    if (shape) shape->GetPosition(u * length, 0.0f, &p.position, &tangent);

    D3DXMATRIX m1, m2;
    D3DXMatrixIdentity(&m1);
    D3DXMatrixIdentity(&m2);
    switch (track->orientationMode.value) {
        case 1:
            MatrixRotationBetweenVectors(&m1, tangent, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
            if (backwards) m2._11 = -1.0f;
            break;
        case 2:
            if (backwards) tangent = -tangent;
            m2._11 = tangent.x < 0.0f ? -1.0f : 1.0f;
            break;
        case 3:
            if (backwards) tangent = -tangent;
            m2._22 = tangent.y > 0.0f ? -1.0f : 1.0f;
            break;
        default: break;
    }
    // With row vectors the earlier orientation applies first, then the mirror, then the turn.
    // Update resets the orientation before each chain, so turns do not pile up over steps.
    p.orientation = p.orientation * (m2 * m1);
    return true;
}

// The base stores just the address of ownCurve, which is not yet constructed at that point. A
// plain copy of this object would still follow the source's curve.
PtclTr_PerspectivePath::PtclTr_PerspectivePath(const KVI_SmartGeom<KVI_VGeom2D_Curve>* path,
                                               const TrackParams* track)
    : PtclTr_FollowCurve(&ownCurve, track, 0.0f), path(path) {
    KVI_VGeom2D* made = CreateVGeom2D("KVI_VGeom2D_BSpline");
    auto* straight = dynamic_cast<KVI_VGeom2D_Curve*>(made);
    if (!straight) {
        delete made;
        return;
    }
    ownCurve.AssignValue(VX_SafePtr<KVI_VGeom2D_Curve>(straight));
    straight->SetLine(0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f);
}

bool PtclTr_PerspectivePath::Apply(float dt, TransformParticle& p) {
    // A scratch particle receives the follower's result, and its orientation is dropped.
    // Constructing it runs Init, which takes two random draws every step.
    TransformParticle along(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    PtclTr_FollowCurve::Apply(dt, along);
    const KVI_VGeom2D_Curve* target = path ? path->value.Get() : nullptr;
    if (!target) return true;
    D3DXVECTOR3 tangent;
    // On the line of length 100, x is a percentage: x = 40 on a path of length 250 gives distance
    // 100.
    target->GetPosition(target->GetLength() * along.position.x / 100.0f, 0.0f, &p.position,
                        &tangent);
    return true;
}

RandomFlight::RandomFlight(float changeRate)
    : flight(RandomFlightVector()), nextChange(ChangeInterval(changeRate)) {}

D3DXVECTOR3 RandomFlight::RandomFlightVector() {
    const float length = 75.0f + 25.0f * Uniform();
    const float degrees = 360.0f * Uniform();
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, -degrees * Pi / 180.0f);
    const D3DXVECTOR3 v(length, 0.0f, 0.0f);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

// At rate 0.5 a draw of 0.5 gives 2 seconds.
float RandomFlight::ChangeInterval(float changeRate) { return (0.5f + Uniform()) / changeRate; }

void RandomFlight::Steer(float dt, bool outside, const D3DXVECTOR3& toCentre, float h,
                         float changeRate) {
    if (outside) {
        // Here inside still holds the previous step's state, so the turn is set once on leaving,
        // and again if the steering has ended while still outside.
        if (inside || steering == D3DXVECTOR3(0.0f, 0.0f, 0.0f)) {
            // Steering is a change per second that reaches the target after h: from x = 80 to -100
            // in 0.5 s it is -360.
            steering = (UnitOrZero(toCentre) * 100.0f - flight) / h;
            steeringLeft = h;
        }
        inside = false;
    } else {
        inside = true;
    }
    nextChange -= dt;
    if (nextChange < 0.0f) {
        nextChange = ChangeInterval(changeRate);
        // Outside, the interval is renewed but the return to the centre is not disturbed.
        if (inside) {
            steering = (RandomFlightVector() - flight) / h;
            steeringLeft = h;
        }
    }
    steeringLeft -= dt;
    if (steeringLeft < 0.0f) {
        steering = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        steeringLeft = 0.0f;
    }
}

void RandomFlight::Fly(float dt, TransformParticle& p) {
    // Velocity takes the heading from before this step's steering, matching the move already made,
    // so Fly must follow the move.
    p.velocity = flight;
    flight += steering * dt;
    p.direction = UnitOrZero(flight);
}

PtclTr_RandomFly::PtclTr_RandomFly(const KVI_SmartGeom<KVI_VGeom2D_Figure>* figure,
                                   const SwarmParams* swarm)
    : RandomFlight(swarm ? swarm->changeRate.Derived() : 1.0f), figure(figure), swarm(swarm) {}

bool PtclTr_RandomFly::Apply(float dt, TransformParticle& p) {
    if (!swarm) return true;
    const KVI_VGeom2D_Figure* shape = figure ? figure->value.Get() : nullptr;
    const bool outside = shape && !shape->Contains(p.position);
    Steer(dt, outside, shape ? shape->position.value - p.position : D3DXVECTOR3(0.0f, 0.0f, 0.0f),
          swarm->steeringTime.Derived(), swarm->changeRate.Derived());
    const float k = swarm->speedScale.Derived();
    D3DXVECTOR3 move = (steering * 0.5f * dt * dt + flight * dt) * k;
    move.y *= swarm->verticalFactor.Derived();
    p.position += move;
    Fly(dt, p);
    return true;
}

bool PtclTr_Flow::Apply(float dt, TransformParticle& p) {
    if (!flow) return true;
    // With r2 = 0.75 and spread 0.5 the angle is a quarter of pi, or 45 degrees; spread 1 covers
    // the full circle.
    const float a = (r2 - 0.5f) * 2.0f * Pi * flow->directionSpread.Derived();
    const D3DXVECTOR3 local(std::cos(a), -std::sin(a), 0.0f);
    D3DXVECTOR3 u;
    D3DXVec3TransformNormal(&u, &local, &flow->direction.Rotation());
    p.velocity = u * SpreadValue(flow->speed, r1);
    p.position += p.velocity * dt;
    const KVI_VGeom2D_Figure* shape = figure ? figure->value.Get() : nullptr;
    if (!shape || shape->Contains(p.position)) return true;
    const float d1 = Uniform();
    const float d2 = Uniform();
    D3DXVECTOR3 entry = p.position, unused;
    shape->PointAt(d2, d1, &entry, &unused);
    D3DXVECTOR3 exit;
    // From the chosen point the search goes against the flow to the border, so the particle
    // re-enters upstream. Without a border hit it starts at the point itself.
    p.position = shape->BorderExit(entry, -u, &exit) ? exit : entry;
    return true;
}
