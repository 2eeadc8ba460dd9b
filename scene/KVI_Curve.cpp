/*
 * Turns control points into samples or positions and answers lookups by distance along them.
 * Lookups read only the stored result, so Rebuild has to run after the points change. A cursor's
 * place is a segment index plus an offset into that segment; Walk carries the offset over segment
 * ends, and Advance, AdvanceWithOffset and Seek interpolate where it stops. The number of steps is
 * settled with the account before Tessellate runs. The control-point path fills positions instead,
 * and its ping-pong walker reads those.
 */
#include "scene/KVI_Curve.h"

#include <algorithm>
#include <cmath>

#include "scene/CubicSpline1D.h"
#include "scene/DX_SmartPnt.h"

namespace {

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) { return a + (b - a) * t; }

}  // namespace

int KVI_PathCursor::CountNodesAhead(float distance) const {
    const int n = Count();
    if (n < 2 || distance == 0.0f) return 0;
    const int from = segment < 0 ? 0 : segment;
    int i = from;
    // With segments of length 10, offset 4 and distance 20, e goes 24, 14, 4: two nodes are passed
    // and the result is 3.
    float e = offset + distance;
    while (i < n - 1 && e > At(i).segmentLength) {
        e -= At(i).segmentLength;
        ++i;
    }
    return i - from + 1;
}

bool KVI_PathCursor::StepToNode(float* distance, D3DXVECTOR3* position, D3DXVECTOR3* direction) {
    const int n = Count();
    if (n < 2) {
        *distance = 0.0f;
        return false;
    }
    if (segment < 0) segment = 0;
    if (segment >= n - 1) {
        *position = At(n - 1).position;
        *direction = At(n - 1).tangent;
        *distance = 0.0f;
        return false;
    }
    // The offset is folded into the distance and cleared, so a caller can loop on the remainder:
    // from a node, with segments of 10, a distance of 25 comes back as 15, then 5, and the third
    // call returns false, 5 into the third segment.
    const float a = offset + *distance;
    offset = 0.0f;
    *distance = a;
    const KVI_CurveSample& start = At(segment);
    const KVI_CurveSample& end = At(segment + 1);
    if (a > start.segmentLength) {
        *position = end.position;
        *direction = end.tangent;
        *distance = a - start.segmentLength;
        ++segment;
        return true;
    }
    if (start.segmentLength > 0.0f) {
        *direction = (end.position - start.position) / start.segmentLength;
        *position = start.position + *direction * a;
    } else {
        // No chord to follow: the point itself, with its tangent.
        *direction = start.tangent;
        *position = start.position;
    }
    *distance = 0.0f;
    return false;
}

// Needs at least two samples, which the callers check: the clamp reads sample n - 2.
bool KVI_PathCursor::Walk(float distance) {
    const int n = Count();
    if (segment < 0) segment = 0;
    while (segment < n - 1) {
        offset += distance;
        if (offset <= At(segment).segmentLength) return true;
        offset -= At(segment).segmentLength;
        ++segment;
        // The step is added only once; later rounds carry just the excess. Offset 4 plus 9 on
        // segments of 10 gives 13, then 3 in the next segment.
        distance = 0.0f;
    }
    segment = n - 2;
    offset = At(n - 2).segmentLength;
    return false;
}

float KVI_PathCursor::Fraction() const {
    const float length = At(segment).segmentLength;
    return length > 0.0f ? offset / length : 0.0f;
}

// The tangents are blended without normalising, so the direction can be shorter than 1 between
// samples whose tangents differ.
bool KVI_PathCursor::Advance(float distance, D3DXVECTOR3* position, D3DXVECTOR3* direction) {
    if (Count() < 2) return false;
    const bool inside = Walk(distance);
    const float t = Fraction();
    const KVI_CurveSample& a = At(segment);
    const KVI_CurveSample& b = At(segment + 1);
    *position = Lerp(a.position, b.position, t);
    *direction = Lerp(a.tangent, b.tangent, t);
    return inside;
}

bool KVI_PathCursor::AdvanceWithOffset(float distance, float lateral, D3DXVECTOR3* position,
                                       D3DXVECTOR3* direction) {
    if (Count() < 2) return false;
    const bool inside = Walk(distance);
    const float t = Fraction();
    const KVI_CurveSample& a = At(segment);
    const KVI_CurveSample& b = At(segment + 1);
    // The shift is along the tangent turned a quarter clockwise (y up): tangent (1, 0) with
    // lateral 2 moves the end by (0, -2).
    const D3DXVECTOR3 q0(a.position.x + a.tangent.y * lateral, a.position.y - a.tangent.x * lateral,
                         0.0f);
    const D3DXVECTOR3 q1(b.position.x + b.tangent.y * lateral, b.position.y - b.tangent.x * lateral,
                         0.0f);
    *position = q0 + (q1 - q0) * t;
    position->z = 0.0f;
    *direction = q1 - q0;
    // The direction is the whole shifted chord, so its length varies with the segment.
    direction->z = 0.0f;
    return inside;
}

bool KVI_PathCursor::Seek(float distance, float lateral, D3DXVECTOR3* position,
                          D3DXVECTOR3* direction) {
    *position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    *direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    if (distance < 0.0f) return false;
    const int n = Count();
    // A lone sample has no segment to interpolate; it is returned without the lateral shift.
    if (n == 1) {
        *position = At(0).position;
        *direction = At(0).tangent;
        return true;
    }
    if (n == 0) return false;
    if (distance > At(n - 2).accumulatedLength) {
        segment = n - 2;
        offset = At(n - 2).segmentLength;
        AdvanceWithOffset(0.0f, lateral, position, direction);
        return false;
    }
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        const KVI_CurveSample& s = At(mid);
        if (distance > s.accumulatedLength) {
            lo = mid;
        } else if (distance < s.accumulatedLength - s.segmentLength) {
            hi = mid;
        } else {
            break;
        }
    }
    // The search can stop with lo before the segment that holds the distance, and Walk covers the
    // rest. With three segments of 10 and distance 15, mid 1 matches at once, lo stays 0, and
    // walking 15 from there ends 5 into segment 1.
    segment = lo;
    offset = 0.0f;
    const KVI_CurveSample& start = At(lo);
    // accumulatedLength runs to the segment's end, so taking off segmentLength gives the distance
    // at its start.
    return AdvanceWithOffset(distance - (start.accumulatedLength - start.segmentLength), lateral,
                             position, direction);
}

bool KVI_PathCursor::GetNode(float lateral, int index, D3DXVECTOR3* position,
                             D3DXVECTOR3* direction) const {
    const int n = Count();
    if (n < 2) return false;
    if (index < 0) index = 0;
    if (index > n - 1) index = n - 1;
    const KVI_CurveSample& s = At(index);
    *position = D3DXVECTOR3(s.position.x + s.tangent.y * lateral,
                            s.position.y - s.tangent.x * lateral, 0.0f);
    *direction = s.tangent;
    return true;
}

float KVI_Curve::GetLength() const {
    if (samples.size() < 2) return 0.0f;
    return samples[samples.size() - 2].accumulatedLength;
}

bool KVI_Curve::GetPosition(float distance, float lateral, D3DXVECTOR3* position,
                            D3DXVECTOR3* direction) const {
    KVI_PathCursor cursor(&samples);
    return cursor.Seek(distance, lateral, position, direction);
}

int GrantSampleSteps(std::size_t segments, int wanted, std::size_t ceiling,
                     ShowAllowance::Account& account, SampleUse use) {
    account.Hold(0);
    account.SetItemUnits(1.0 / 16.0);
    if (segments == 0 || wanted <= 1) return wanted;
    const std::size_t steps = std::size_t(wanted);
    // Dividing the ceiling keeps segments * steps from overflowing. With 5000 segments, 20 steps
    // and a ceiling of 65536, 5000 exceeds 3276, so fine is 65536; granted in full, that gives
    // 65536 / 5000 = 13 steps.
    const std::size_t fine = segments > ceiling / steps ? ceiling : segments * steps;
    const std::size_t items = SampleItems(fine, use);
    // Items are rounded up to whole ones, so the samples they stand for can exceed fine; the
    // minimum cuts that excess.
    const std::size_t granted =
        std::min((use == SampleUse::Drawn ? account.Grant(items) : account.GrantFree(items)) *
                     SamplesAnItem(use),
                 fine);
    return int(std::clamp<std::size_t>(granted / segments, 1, steps));
}

std::vector<KVI_CurveSample> KVI_Curve::SampleWithin(std::size_t segments, int wanted,
                                                     const Sampler& sample) {
    if (!sampleAccount) sampleAccount.emplace();
    std::vector<KVI_CurveSample> made = sample(
        GrantSampleSteps(segments, wanted, MaxCurveSamples, *sampleAccount, SampleUse::LookedUp));
    // Replaces the granted amount with what the sampler really made: 1000 samples are held as 63
    // items.
    sampleAccount->Hold(SampleItems(std::min(made.size(), MaxCurveSamples), SampleUse::LookedUp));
    return made;
}

// A cubic spline through n points has n segments' worth of steps, a Bezier path n - 1: the
// point count bounds both.
void KVI_Curve::Rebuild() {
    // A negative count would become a huge size_t, hence the floor at 0.
    samples = SampleWithin(std::size_t(std::max(GetPointCount(), 0)), subdivisions,
                           [this](int steps) { return Tessellate(steps); });
}

// A curve that does not override this ends up with no samples after the base Rebuild.
std::vector<KVI_CurveSample> KVI_Curve::Tessellate(int) const { return {}; }

void KVI_Curve::ForEachSegment(const SegmentFunction& function) const {
    if (!function) throw std::bad_function_call();
    for (std::size_t i = 1; i < samples.size(); ++i)
        function(samples[i - 1].position, samples[i].position);
}

VX_SafePtr<KVI_PathCursor> KVI_Curve::NewCursor() const {
    // The cursor points at the member vector itself: it sees the samples of a later Rebuild, but
    // must not outlive the curve.
    return VX_SafePtr<KVI_PathCursor>(new KVI_PathCursor(&samples));
}

void KVI_PathCtrlPoints::Rebuild() {
    positions.clear();
    const int count = GetPointCount();
    if (splineSwitch.value != 0 && count > 2) {
        ParametricSpline2D spline;
        for (int i = 0; i < count; ++i) {
            const D3DXVECTOR3& p = GetPoint(i)->value;
            // The point index is the parameter, so each span gets an equal share of it whatever
            // its length; z is not passed to the spline.
            spline.t.push_back(i);
            spline.x.push_back(p.x);
            spline.y.push_back(p.y);
        }
        spline.Build();
        spline.SampleInto(positions);
        return;
    }
    for (int i = 0; i < count; ++i) positions.push_back(GetPoint(i)->value);
}

void KVI_PathCtrlPoints::ForEachSegment(const SegmentFunction& function) const {
    if (!function) throw std::bad_function_call();
    for (std::size_t i = 1; i < positions.size(); ++i) function(positions[i - 1], positions[i]);
}

// walkerDirection is left as it was.
void KVI_PathCtrlPoints::ResetWalker() {
    walkerDistance = 0.0f;
    walkerSpare = 0;
    walkerNode = 0;
    walkerForward = true;
    walkerSpareVector = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void KVI_PathCtrlPoints::WalkPingPong(D3DXVECTOR3* position) {
    const int n = static_cast<int>(positions.size());
    // positions may have shrunk since the last call, so the node is checked before it is used as
    // an index.
    if (walkerNode < 0 || walkerNode >= n) ResetWalker();
    if (n < 2) {
        ResetWalker();
        *position = n == 1 ? positions[0] : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return;
    }
    // A NaN or infinite distance would never fall below a segment length, and the loop would not
    // end.
    if (!std::isfinite(walkerDistance)) walkerDistance = 0.0f;
    // One full cycle passes every segment twice. When that many segments go by without the
    // walker landing, the distance is at least a cycle long: the motion repeats every cycle, so
    // only the remainder is walked; a cycle of length 0 (all positions equal) ends the walk here.
    const int cycleSegments = 2 * (n - 1);
    int passed = 0;
    for (;;) {
        // The walker turns at either end (also when positions shrank under a walker at the end).
        if (walkerForward && walkerNode >= n - 1) walkerForward = false;
        if (!walkerForward && walkerNode <= 0) walkerForward = true;
        const int next = walkerForward ? walkerNode + 1 : walkerNode - 1;
        const D3DXVECTOR3 d = positions[next] - positions[walkerNode];
        const float length = D3DXVec3Length(&d);
        if (length > 0.0f) walkerDirection = d / length;
        // walkerDistance stays as the distance from walkerNode for the next call. At x = 0, 10,
        // 30, a distance of 45 from the start leaves 35, then 15, turns at 30 and lands at 15.
        if (length > walkerDistance) {
            *position = positions[walkerNode];
            if (length > 0.0f) *position += walkerDirection * walkerDistance;
            return;
        }
        walkerNode = next;
        if (next == 0 || next == n - 1) walkerForward = !walkerForward;
        walkerDistance -= length;
        if (++passed == cycleSegments) {
            passed = 0;
            float cycle = 0.0f;
            for (int i = 1; i < n; ++i) {
                const D3DXVECTOR3 s = positions[i] - positions[i - 1];
                cycle += 2.0f * D3DXVec3Length(&s);
            }
            if (!(cycle > 0.0f) || !std::isfinite(cycle)) {
                walkerDistance = 0.0f;
                *position = positions[walkerNode];
                return;
            }
            // A full cycle brings the walker back to the same node and heading, so dropping whole
            // cycles does not move the result: with a cycle of 60, a remaining 135 becomes 15.
            walkerDistance = std::fmod(walkerDistance, cycle);
        }
    }
}
