/*
 * Draws a ribbon that waves about the axis from a start point to an end point, with one particle
 * as its head. ComputeAxis caches the axis, and PointAt and TangentAt evaluate the wave on it at
 * the current wave time. On each update WriteRibbon lays the segments and leaves the tip's
 * position and direction in the head particle; Update then offsets, turns and writes the head. The
 * head must therefore exist before the ribbon is written.
 */
#include "particles/controls/KVI_WavingLine.h"

#include <cmath>
#include <limits>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "player/VX_SimpleMesh.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"

namespace {

constexpr double WavePi = double(3.1415927f);

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

bool VX_StraightLine::LoadStraightLine(VX_IOF_Archive& archive) {
    D3DXVECTOR3 a, b;
    a.x = archive.ReadFloat(), a.y = archive.ReadFloat(), a.z = archive.ReadFloat();
    b.x = archive.ReadFloat(), b.y = archive.ReadFloat(), b.z = archive.ReadFloat();
    startPoint.value = a;
    endPoint.value = b;
    if (archive.Failed()) return false;
    return LoadSection(archive);
}

KVI_WavingLine::KVI_WavingLine() = default;

KVI_WavingLine::KVI_WavingLine(const KVI_WavingLine& o)
    : ClonableCtrl(o),
      widthEnvelope(o.widthEnvelope),
      width(o.width),
      ribbonParams(o.ribbonParams),
      waveAmplitude(o.waveAmplitude),
      bendFactor(o.bendFactor),
      showHead(o.showHead),
      headSide(o.headSide),
      headForward(o.headForward),
      axisLength(o.axisLength),
      axisDirection(o.axisDirection),
      axisNormal(o.axisNormal) {}

bool KVI_WavingLine::NeedsScreenCopy() {
    return RibbonScreenCopies(ribbonParams, params, showHead.value != 0) > 0;
}

void KVI_WavingLine::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(2);
    LoadRibbonPictures(ribbonParams);
    LoadRibbonEffects(ribbonParams, ribbonSurface);
    // The wave works from the cached axis, so a later change to either end point needs ComputeAxis
    // again.
    ComputeAxis();
    MakeHead();
}

void KVI_WavingLine::MakeHead() {
    ParticleHolder& head = particles.AddParticle(endPoint.value);
    // An infinite age keeps the head from dying of old age.
    params.InitParticle(head,
                        RoutineHolder(new IPR_ConstantAge(std::numeric_limits<float>::infinity())));
}

void KVI_WavingLine::Restart() {
    KVI_ParticleSystemCtrl::Restart();
    // The base restart may leave the list empty, and the head is otherwise made only on binding or
    // in Update.
    if (renderObject && particles.Empty()) MakeHead();
}

void KVI_WavingLine::ComputeAxis() {
    axisDirection = endPoint.value - startPoint.value;
    axisLength = Length(axisDirection);
    // With coinciding end points the direction and the normal stay zero, so PointAt gives the
    // start point for every i.
    if (axisLength > 0) axisDirection = axisDirection / axisLength;
    // The direction turned a quarter in the xy plane: an axis along (1, 0) waves along (0, 1).
    axisNormal = D3DXVECTOR3(-axisDirection.y, axisDirection.x, 0);
}

D3DXVECTOR3 KVI_WavingLine::PointAt(int i) const {
    const double g = double(i) / SegmentCount, tau = WaveTime();
    const double W = double(waveAmplitude.value), K = bendFactor.Derived();
    // Both terms vanish at g = 0, which pins the start, while the far end swings freely. With
    // amplitude 40, no bend and sin(tau) = 0.5, the end is 40 * 1 * 0.5 = 20 off the axis.
    const float side = float(W * std::sin(g * WavePi / 2) * std::sin(tau) +
                             0.5 * W * K * (std::cos(g * WavePi) - std::cos(g * 2 * WavePi)) *
                                 std::cos(1.7 * tau));
    return startPoint.value + axisDirection * (axisLength * float(g)) + axisNormal * side;
}

D3DXVECTOR3 KVI_WavingLine::TangentAt(int i) const {
    const double g = double(i) / SegmentCount, tau = WaveTime();
    const double W = double(waveAmplitude.value), K = bendFactor.Derived();
    // The derivative by g of the offset in PointAt; a change to either formula must be made in
    // both, or the ribbon's edges and the head no longer follow the curve.
    const float side = float(W * (WavePi / 2) * std::cos(g * WavePi / 2) * std::sin(tau) -
                             0.5 * W * K *
                                 (WavePi * std::sin(g * WavePi) -
                                  2 * WavePi * std::sin(g * 2 * WavePi)) *
                                 std::cos(1.7 * tau));
    const D3DXVECTOR3 d = axisDirection * axisLength + axisNormal * side;
    const float l = Length(d);
    return l > 0 ? d / l : D3DXVECTOR3(0, 0, 0);
}

void KVI_WavingLine::Update(float t) {
    const float dt = AdvanceSpeedClock(speed, t);
    if (!renderObject) return;
    // WriteRibbon and the code below index particles[0], so the list must not be empty.
    if (particles.Empty()) MakeHead();
    RoutineParticle& head = *particles[0];
    WriteRibbon(head);
    params.AdvanceClocks(t);
    Step(dt);
    if (particles.Empty()) MakeHead();
    // Fetched again because Step may have changed the list, which would leave the earlier
    // reference dangling.
    RoutineParticle& h = *particles[0];
    D3DXMatrixRotationZ(&h.orientation, -float(params.startAngle.value) * 3.1415927f / 180.0f);
    // The head turns at the spin speed itself: no jitter, backwards for any direction but 0.
    h.values[ValueSpin] = params.spinDirection.value ? -1.0f : 1.0f;
    const D3DXVECTOR3 v = h.velocity;
    // The tangent has unit length, so both offsets are plain distances: a tip at (100, 50) heading
    // along (1, 0) with forward 10 and side 5 puts the head at (110, 55).
    h.position = h.position + v * headForward.value + D3DXVECTOR3(-v.y, v.x, 0) * headSide.value;
    params.WriteQuads(particles, *renderObject, float(params.size.value), 1);
}

void KVI_WavingLine::WriteRibbon(RoutineParticle& head) {
    KVI_ParticleSystemMech& mech = *renderObject;
    if (mech.LayerCount() == 0) return;
    const TextureFrames* frames = ribbonParams.FirstFrames();
    // Asks for room for the full segment count before locking; the count is cut to the quads
    // really written at the end.
    mech.SetLayerQuadCount(0, SegmentCount, frames, ribbonParams);
    DX_V::PCT* quads = mech.LockLayer(0);
    if (!quads) return;
    // The layer may hold fewer quads than were asked for, so the loop stops at this count as well.
    const std::uint32_t capacity = mech.QuadCount(0);
    const float T = RibbonTileLength(ribbonParams, width.value);
    const float L = axisLength;
    float rgb[3];
    RibbonColour(ribbonParams, rgb);
    const float alphaByte = RibbonAlphaByte(ribbonParams);
    auto w = [&](float x) { return width.Derived() * LineEnvelope(widthEnvelope, x); };
    auto a = [&](float x) {
        return alphaByte * LineEnvelope(ribbonParams.opacityEnvelope, x) / 255.0f;
    };
    // A tile length of 0 (a ribbon of width 0) keeps the texture at its first row.
    auto along = [&](float s) { return T > 0 ? s / T : 0.0f; };
    auto node = [&](const D3DXVECTOR3& p, const D3DXVECTOR3& d, float v, float alpha) {
        RibbonNode n;
        n.point = p;
        n.direction = d;
        n.r = rgb[0], n.g = rgb[1], n.b = rgb[2], n.a = alpha;
        n.v = v;
        return n;
    };
    RibbonNode A = node(PointAt(0), TangentAt(0), 0, a(0));
    A.SetEdges(w(0));
    float s = 0;
    std::uint32_t written = 0;
    for (int i = 0; i < SegmentCount && written < capacity; ++i) {
        const D3DXVECTOR3 d = TangentAt(i);
        // Overwritten by each segment, so the head ends up with the direction of the last one
        // drawn.
        head.velocity = d;
        RibbonNode B = node(PointAt(i + 1), d, 0, 0);
        // s is the length along the curve, not along the axis, so width, opacity and texture keep
        // their spacing however strongly the ribbon bends.
        s += Length(B.point - A.point);
        if (s > L) {
            // A waving curve is longer than its axis, so the ribbon is cut near the axis's length:
            // with L = 100 and s = 104 the last point is pulled back by 4, and the tip takes the
            // envelopes' end values.
            B.point = B.point - d * (s - L);
            B.v = along(L);
            B.a = a(1);
            WriteRibbonQuad(A, w(1), B, quads + 4 * written);
            ++written;
            head.position = B.point;
            break;
        }
        // An axis of length 0 has the ribbon's whole length at its one point.
        const float x = L > 0 ? s / L : 1.0f;
        // Tiles by distance: s = 150 with a tile length of 100 gives v = 1.5, which relies on the
        // texture repeating.
        B.v = along(s);
        B.a = a(x);
        WriteRibbonQuad(A, w(x), B, quads + 4 * written);
        ++written;
        head.position = B.point;
        // The end node starts the next segment, so neighbouring quads join without a gap.
        A = B;
    }
    mech.UnlockLayer(0);
    // Drops the segments after the cut, whose vertices were not written on this pass.
    mech.SetLayerQuadCount(0, written, frames, ribbonParams);
}

void KVI_WavingLine::Render(VX_ABRender* renderer, int& depth) {
    DrawLine(*this, ribbonParams, ribbonSurface, 0, showHead.value != 0, *renderer, depth);
}

bool KVI_WavingLine::Load(VX_IOF_Archive& archive, int) {
    width.SetValue(archive.ReadUInt());
    ReadPercentParams4(archive, widthEnvelope);
    // The picture parameters carry a version of their own, and the picture's name sits between
    // that version and the rest.
    const std::int32_t pv = archive.ReadLong();
    ribbonParams.pictureName.value = archive.ReadWString();
    ribbonParams.Load(archive, pv);
    waveAmplitude.value = archive.ReadUInt();
    bendFactor.SetValue(archive.ReadUInt());
    showHead.value = archive.ReadInt();
    headSide.value = archive.ReadFloat();
    headForward.value = archive.ReadFloat();
    if (archive.Failed()) return false;
    archive.ReadSectionHeader();
    return LoadStraightLine(archive);
}
