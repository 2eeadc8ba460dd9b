// KVI_Curve: an observable curve that owns its samples (position, unit tangent, segment and
// accumulated length); consumers ask for the length, a position at a distance, or walk a
// KVI_PathCursor over the samples. KVI_PathCtrlPoints adds the polyline of control-point
// positions (straight or smoothed by a cubic spline) and a ping-pong walker over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/KVI_CurveSample.h"
#include "scene/MediaParam.h"
#include "scene/ShowAllowance.h"
#include "scene/VX_SafePtr.h"

class DX_SmartPnt;

// What a path's samples are for: drawn (a line's ribbon draws a quad for each) or only looked
// up (the samples a curve is walked by, 32 bytes each, no fill).
enum class SampleUse { Drawn, LookedUp };
// The samples one item of the account stands for, an item costing a sixteenth of a unit: a
// drawn sample is the vertices of a small quad; sixteen looked-up samples are worth as much
// (512 bytes, under half a particle's memory with its quad, and no fill).
constexpr std::size_t SamplesAnItem(SampleUse use) { return use == SampleUse::Drawn ? 1 : 16; }
// The items that hold `samples` of this use.
constexpr std::size_t SampleItems(std::size_t samples, SampleUse use) {
    return (samples + SamplesAnItem(use) - 1) / SamplesAnItem(use);
}

// The steps a segment at which a path of `segments` segments is sampled: `wanted`, fewer where
// that would pass `ceiling` samples or what `account` grants, down to one step a segment. Drawn
// samples are granted as births are (Grant); looked-up ones only out of what is free below the
// allowance (GrantFree), since a path made once at load would otherwise take the reserve its
// particles grow from. The account holds what it granted until the caller holds the samples
// made. A path of no segments takes `wanted`.
int GrantSampleSteps(std::size_t segments, int wanted, std::size_t ceiling,
                     ShowAllowance::Account& account, SampleUse use);

// A walking state on a curve's samples (not owned). Segment i runs from sample i to sample i + 1
// and has the length stored in sample i. Every operation checks for fewer than two samples first,
// and a segment of length 0 counts as its start point, so no input reads outside the samples or
// divides by zero.
class KVI_PathCursor {
public:
    explicit KVI_PathCursor(const std::vector<KVI_CurveSample>* samples = nullptr)
        : samples(samples) {}

    // Nodes a step of `distance` passes from here, plus one; 0 for a null step or fewer than two
    // samples. Does not move.
    int CountNodesAhead(float distance) const;
    // Moves to the next node when `distance` reaches it (true, distance lowered by the step);
    // otherwise gives the interpolated point, clears the offset and sets distance to 0 (false).
    bool StepToNode(float* distance, D3DXVECTOR3* position, D3DXVECTOR3* direction);
    // Moves on and interpolates position and tangent; past the end clamps to the end (false).
    bool Advance(float distance, D3DXVECTOR3* position, D3DXVECTOR3* direction);
    // As Advance in the XY plane, the segment ends moved sideways by `lateral` along their normals.
    bool AdvanceWithOffset(float distance, float lateral, D3DXVECTOR3* position,
                           D3DXVECTOR3* direction);
    // The point at an absolute distance from the start: false for a negative distance, one past
    // the end (clamped to the end) or no samples.
    bool Seek(float distance, float lateral, D3DXVECTOR3* position, D3DXVECTOR3* direction);
    // Sample `index` (clamped) moved sideways by `lateral`, and its tangent.
    bool GetNode(float lateral, int index, D3DXVECTOR3* position, D3DXVECTOR3* direction) const;

    const std::vector<KVI_CurveSample>* samples;
    std::int32_t segment = 0;
    float offset = 0.0f;

private:
    int Count() const { return samples ? static_cast<int>(samples->size()) : 0; }
    const KVI_CurveSample& At(int i) const { return (*samples)[static_cast<std::size_t>(i)]; }
    // Walks the offset forward until it lies inside a segment; false when it passed the end, with
    // the cursor clamped to the end of the last segment.
    bool Walk(float distance);
    // Fraction of the current segment that the offset covers (0 on a segment of length 0).
    float Fraction() const;
};

class KVI_Curve : public MediaParam {
public:
    using SegmentFunction = std::function<void(const D3DXVECTOR3&, const D3DXVECTOR3&)>;

    virtual int GetPointCount() const = 0;
    virtual void RemovePoint(int index, MediaControl* source) = 0;
    // The control point at index; an index outside the points raises std::out_of_range.
    virtual DX_SmartPnt* GetPoint(int index) const = 0;
    // Appends a new point made from the given one and returns it.
    virtual DX_SmartPnt* InsertPoint(const DX_SmartPnt& point, MediaControl* source) = 0;

    // The accumulated length of the last-but-one sample; 0 with fewer than two samples.
    virtual float GetLength() const;
    virtual bool GetPosition(float distance, float lateral, D3DXVECTOR3* position,
                             D3DXVECTOR3* direction) const;
    // samples := Tessellate(subdivisions), within the curves' ceiling (SampleWithin).
    virtual void Rebuild();
    virtual std::vector<KVI_CurveSample> Tessellate(int steps) const;
    // Calls the function with the positions of each pair of consecutive samples; an empty
    // function raises std::bad_function_call.
    virtual void ForEachSegment(const SegmentFunction& function) const;

    // A cursor at the start of the samples, in a new shared holder.
    VX_SafePtr<KVI_PathCursor> NewCursor() const;

    // The most samples a curve is sampled at finely: a path of up to 3,277 points keeps its 20
    // steps a segment (2,185 at 30); a longer one, or one the show has no room for, is sampled
    // more coarsely, down to one step a segment. At most 256 units of the allowance a curve (2
    // MB): ten long paths leave most of it to the particles that run along them.
    static constexpr std::size_t MaxCurveSamples = 65536;

    std::vector<KVI_CurveSample> samples;
    std::int32_t subdivisions = 20;

protected:
    using Sampler = std::function<std::vector<KVI_CurveSample>(int steps)>;
    // `sample` at `wanted` steps a segment over `segments` segments, or as many fewer as
    // GrantSampleSteps gives within MaxCurveSamples and the show's allowance. The curve's
    // account (made at its first sampling, so that curves never sampled do not count among
    // the show's objects) then holds the samples up to MaxCurveSamples: what lies beyond them
    // is one sample a stored point, which the archive's own size bounds as it bounds the points.
    std::vector<KVI_CurveSample> SampleWithin(std::size_t segments, int wanted,
                                              const Sampler& sample);

private:
    std::optional<ShowAllowance::Account> sampleAccount;
};

class KVI_PathCtrlPoints : public KVI_Curve {
public:
    // positions := the control points' positions, or with the spline switch on and more than two
    // points about 101 positions of the parametric cubic spline through them. The samples stay.
    void Rebuild() override;
    // Over consecutive positions instead of the samples.
    void ForEachSegment(const SegmentFunction& function) const override;

    // Moves the walker by the distance its owner added to walkerDistance, back and forth
    // between the first and the last position. Ends for every input: with fewer than two
    // positions it gives the only one (or the origin) and resets the walker; when every
    // position coincides it stays on its node.
    void WalkPingPong(D3DXVECTOR3* position);
    // Distance 0, node 0, forward, spare values zero.
    void ResetWalker();

    MediaParamT<int> splineSwitch{0};
    float walkerDistance = 0.0f;
    std::uint32_t walkerSpare = 0;
    std::int32_t walkerNode = 0;
    bool walkerForward = true;
    D3DXVECTOR3 walkerSpareVector{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 walkerDirection{0.0f, 0.0f, 0.0f};
    std::vector<D3DXVECTOR3> positions;
};
