/*
 * Fires shots along a sampled path and draws a ribbon behind each. Step calls for new shots
 * through EmitParticles, which adds a head to the particle list and a tail to `tails`;
 * AdvanceTails then moves the tails' ends, drops those that have left the path and counts the
 * quads needed, and WriteTails fills layer 1. Ages of tail ends are distances along the path, not
 * times. Heads, tails and the walker share one set of samples, so RebuildSamples must have run
 * before anything is fired or drawn.
 */
#include "particles/controls/KVI_ShootingLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"
#include "player/VX_SimpleMesh.h"
#include "scene/DX_SmartPnt.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"

namespace {

constexpr float TwoPi = 6.2831855f;
const D3DXVECTOR3 Origin(0, 0, 0);

float Random01() { return float(platform::Rand()) / 32767.0f; }

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// v / |v|, or the null vector for a null v.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    const float l = Length(v);
    return l > 0 ? v / l : D3DXVECTOR3(0, 0, 0);
}

// A's direction towards B and its edges at width w, when the tail's first node has none yet.
void SetStartEdges(RibbonNode& a, const RibbonNode& b, float w) {
    // Later nodes arrive here as copies of the previous B with their edges set; keeping those
    // edges is what joins neighbouring quads without a gap.
    if (a.edgesSet) return;
    a.direction = Normalised(b.point - a.point);
    a.SetEdges(w);
}

}  // namespace

void WriteTailQuad(RibbonNode& a, float width, RibbonNode& b, DX_V::PCT* quad) {
    const D3DXVECTOR3 s = b.point - a.point;
    const float len = Length(s);
    if (len > 0) {
        b.direction = s / len;
        b.SetEdges(width);
    } else {
        // Two nodes at one point give no direction to divide out; copying A yields an empty quad
        // and hands usable edges on to the next one.
        b = a;
    }
    PutRibbonQuad(a, b, quad);
}

void WriteTailEndQuad(RibbonNode& a, float width, RibbonNode& b, DX_V::PCT* quad) {
    b.SetEdges(width);
    PutRibbonQuad(a, b, quad);
}

// ---- KVI_ShootingLine -----------------------------------------------------------------------

KVI_ShootingLine::KVI_ShootingLine(const KVI_ShootingLine& o)
    : ClonableCtrl(o),
      path(o.path),
      ribbonParams(o.ribbonParams),
      shotCounter(o.shotCounter),
      shotSpeed(o.shotSpeed),
      swingWidth(o.swingWidth),
      tailLength(o.tailLength),
      widthEnvelope(o.widthEnvelope),
      width(o.width),
      swingFrequency(o.swingFrequency),
      showHead(o.showHead),
      headSide(o.headSide),
      headForward(o.headForward),
      samples(o.samples),
      pathLength(o.pathLength) {
    // The tails, the heads and the cursor belong to the source's path: the copy walks its own.
    sampleCursor = VX_SafePtr<KVI_PathCursor>(new KVI_PathCursor(&samples));
}

bool KVI_ShootingLine::NeedsScreenCopy() {
    return RibbonScreenCopies(ribbonParams, params, showHead.value != 0) > 0;
}

void KVI_ShootingLine::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(2);
    LoadRibbonPictures(ribbonParams);
    LoadRibbonEffects(ribbonParams, ribbonSurface);
    RebuildSamples();
}

void KVI_ShootingLine::RebuildSamples() {
    // The cursor holds the address of the member vector, so it may be made before the samples are
    // filled in.
    sampleCursor = VX_SafePtr<KVI_PathCursor>(new KVI_PathCursor(&samples));
    samples = SampleLinePath(path, false, sampleAccount);
    pathLength = samples.size() > 1 ? path.totalLength : 0.0f;
    // The walker reads nodes through the current cursor.
    walker = ParticleHolder(new RoutineParticle(Origin));
    // The raw pointer is kept because WriteTail sets the phase and frequency anew for each tail;
    // the walker's routine list owns the object, so both are replaced together.
    walkerSwing = new IPR_Harmonic(MultPathOffset, 0, 0, 0, 1);
    walker->AddRoutine(RoutineHolder(walkerSwing), false);
    walker->AddRoutine(RoutineHolder(new IPR_IndexedPathPoint(swingWidth, sampleCursor)), false);
}

float KVI_ShootingLine::PreWarmTime() {
    const float L = PathLength(), v = shotSpeed.Derived();
    if (!(L > 0) || !(v > 0)) return 0;
    // A path of 1000 at speed 200 gives 5 seconds; at speed 10 the 100 seconds are cut to 60.
    return std::min(L / v, MaxPreWarmTime);
}

void KVI_ShootingLine::Restart() {
    preWarmSteps = 0;
    if (timing.Mode() != 0) {
        particles.Clear();
        return;
    }
    const float warm = PreWarmTime();
    const float L = PathLength(), back = float(tailLength.value);
    // The first step always runs; the others while the pre-warms' allowance lasts.
    PreWarmAllowance& allowance = PreWarmAllowance::Shared();
    // The count is compared after each step, so a warm time of 0.25 takes three steps of 0.1, and
    // 0 still takes one.
    float counter = 0.0f;
    do {
        const auto started = PreWarmAllowance::Clock::now();
        Step(0.1f);
        // Only the fronts move here (the backs and quads follow at the next update); a tail
        // whose back end would already be past the path is gone by then, so it goes now.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < tails.size(); ++i) {
            ShotTail& r = tails[i];
            r.front->Update(0.1f);
            // The front's age is a distance: with a path of 500 and a tail of 100, the tail goes
            // once its front is beyond 600.
            if (r.front->Age() - back > L) continue;
            if (kept != i) tails[kept] = std::move(r);
            ++kept;
        }
        tails.resize(kept);
        allowance.Spend(started, PreWarmAllowance::Clock::now());
        counter += 0.1f;
        ++preWarmSteps;
    } while (warm > counter && allowance.Left());
    liveAccount.Hold(LiveUnits());
}

std::size_t KVI_ShootingLine::TailUnits() const {
    // The ribbon spans the sample nodes over the tail's length along the path, a quad each.
    const double L = PathLength(), length = std::min(double(tailLength.value), L);
    // With L = 1000, a tail of 250 and 101 samples, the tail spans a quarter of the 100 segments:
    // 25 quads and one more for the partial end, 26 in all.
    const double nodes = double(samples.size());
    const double quads =
        L > 0 && nodes > 1 ? std::min(nodes, std::ceil(length / L * (nodes - 1)) + 1) : 1.0;
    const double units =
        1.0 + ShowAllowance::ItemUnits(double(width.Derived()) * length, 4.0 * quads);
    // A shot alone may always fire, however wide its tail.
    return std::size_t(std::clamp(std::ceil(units), 2.0, double(ShowAllowance::ShowUnits - 1)));
}

// This is more than a question: on true the cost of a head and tail has already been added to the
// account, so that the next shot of the same step sees it. Call it once for each shot and fire
// when it returns true.
bool KVI_ShootingLine::MayShoot() {
    if (particles.Size() >= MaxLiveParticles || tails.size() >= MaxLiveParticles) return false;
    const std::size_t cost = ParticleUnits() + TailUnits();
    liveAccount.Hold(LiveUnits());
    if (liveAccount.Offer(cost) < cost) return false;
    liveAccount.Add(cost);
    return true;
}

RoutineParticleList KVI_ShootingLine::EmitParticles(float dt) {
    if (path.points.size() < 2) return {};
    const std::int32_t n = shotCounter.Count(dt * TimeLineFade());
    const D3DXVECTOR3 start = path.points[0]->value;
    for (std::int32_t i = 0; i < n; ++i) {
        // Tails outlive their heads: both are held to the population a layer can draw, and
        // together to what the show's allowance gives.
        if (!MayShoot()) break;
        ParticleHolder shot(new RoutineParticle(start));
        InitShotParticle(Random01() * TwoPi, shot);
        shot->Update(dt);
        particles.Append(shot);
    }
    return {};
}

void KVI_ShootingLine::InitShotParticle(float phase, const ParticleHolder& holder) {
    RoutineParticle& p = *holder;
    // Spreads the shots over -1 to 1 across the path: a random 0.75 gives 0.5. It must be set
    // before MakeTail copies it to both tail ends, or the ribbon would run beside its head.
    p.values[ValuePathOffset] = Random01() * 2.0f - 1.0f;
    params.InitParticle(holder, RoutineHolder(new IPR_ConstPath(pathLength, shotSpeed)));
    AttachSwing(phase, p);
    p.AddRoutine(RoutineHolder(new IPR_PathPoint(swingWidth, sampleCursor)), false);
    MakeTail(phase, p);
}

// The swing depends on path distance and phase, not on time, so a tail end with its shot's phase
// passes through the same places as the head did.
void KVI_ShootingLine::AttachSwing(float phase, RoutineParticle& p) {
    p.AddRoutine(RoutineHolder(new IPR_Harmonic(MultPathOffset, phase, 0.0f,
                                                swingFrequency.Derived(), 1.0f)),
                 true);
}

void KVI_ShootingLine::MakeTail(float phase, const RoutineParticle& p) {
    ShotTail r;
    r.front = ParticleHolder(new RoutineParticle(Origin));
    // The back end gets no age routine: AdvanceTails sets its age from the front's in each update.
    r.back = ParticleHolder(new RoutineParticle(Origin));
    r.phase = phase;
    r.front->values[ValuePathOffset] = p.values[ValuePathOffset];
    r.back->values[ValuePathOffset] = p.values[ValuePathOffset];
    // The front keeps going past the path's end, so the back end can follow it off.
    r.front->SetAgeRoutine(RoutineHolder(
        new IPR_ConstDistance(std::numeric_limits<float>::infinity(), shotSpeed)));
    AttachSwing(phase, *r.front);
    AttachSwing(phase, *r.back);
    r.front->AddRoutine(RoutineHolder(new IPR_PathPoint(swingWidth, sampleCursor)), false);
    r.back->AddRoutine(RoutineHolder(new IPR_PathPoint(swingWidth, sampleCursor)), false);
    tails.push_back(std::move(r));
}

void KVI_ShootingLine::Update(float t) {
    const float dt = AdvanceSpeedClock(speed, t);
    params.AdvanceClocks(t);
    Step(dt);
    if (renderObject) params.WriteQuads(particles, *renderObject, float(params.size.value), 0);
    // Runs after Step so that tails fired in this update move with the rest, and before the
    // account is held so that dropped tails no longer count.
    const std::uint64_t needed = AdvanceTails(dt);
    liveAccount.Hold(LiveUnits());
    if (renderObject) WriteTails(needed);
}

std::uint64_t KVI_ShootingLine::AdvanceTails(float dt) {
    const float L = PathLength(), back = float(tailLength.value);
    std::uint64_t needed = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tails.size(); ++i) {
        ShotTail& r = tails[i];
        r.front->Update(dt);
        // With a tail of 100, a front at 80 leaves the back waiting at 0, and a front at 350 puts
        // it at 250.
        const float a = std::max(0.0f, r.front->Age() - back);
        r.back->Age() = a;
        if (a > L) continue;  // slid off the path's end
        // A step of 0 lets the routines place the particle at the age just set without moving it
        // on.
        r.back->Update(0);
        // Must match what WriteTail writes: from back node 4 to front node 7 there are quads to
        // nodes 5, 6 and 7 and one to the end, so 4.
        needed += std::uint64_t(std::max(0, r.front->pathNode - r.back->pathNode)) + 1;
        if (kept != i) tails[kept] = std::move(r);
        ++kept;
    }
    tails.resize(kept);
    return needed;
}

void KVI_ShootingLine::WriteTails(std::uint64_t needed) {
    KVI_ParticleSystemMech& mech = *renderObject;
    // A freshly copied control has no walker until binding calls RebuildSamples.
    if (mech.LayerCount() < 2 || !walker) return;
    const TextureFrames* frames = ribbonParams.FirstFrames();
    mech.SetLayerQuadCount(1, std::uint32_t(std::min<std::uint64_t>(needed, UINT32_MAX)), frames,
                           ribbonParams);
    const std::uint32_t capacity = mech.QuadCount(1);
    if (capacity == 0) return;
    DX_V::PCT* quads = mech.LockLayer(1);
    if (!quads) return;
    std::uint32_t written = 0;
    for (const ShotTail& r : tails) {
        if (written >= capacity) break;
        WriteTail(r, quads, capacity, written);
    }
    mech.UnlockLayer(1);
    // The first count was an upper estimate to make room; this one keeps DrawLayer from drawing
    // quads that were not written.
    mech.SetLayerQuadCount(1, written, frames, ribbonParams);
}

float KVI_ShootingLine::NodeDistance(int k) const {
    if (k <= 0 || samples.empty()) return 0;
    k = std::min(k, int(samples.size()) - 1);
    // Each sample stores the length up to the node after it: with 10 and 25 in the first two of
    // three samples, node 1 lies at 10 and node 2 at 25.
    return samples[std::size_t(k - 1)].accumulatedLength;
}

// Works from the back end to the front: A starts at the back, B visits each sample node up to the
// front's, and a last quad closes the ribbon. `written` runs on across tails, so each continues
// where the one before stopped.
void KVI_ShootingLine::WriteTail(const ShotTail& r, DX_V::PCT* quads, std::uint32_t capacity,
                                 std::uint32_t& written) {
    const RoutineParticle& front = *r.front;
    const RoutineParticle& back = *r.back;
    const float frontAge = front.Age(), L = PathLength();
    const int last = int(samples.size()) - 1;
    // The walker starts as a new particle would, on the node after the back end's.
    RoutineParticle& P = *walker;
    P.Init(Origin);
    P.pathNode = back.pathNode + 1;
    P.values[ValuePathOffset] = back.values[ValuePathOffset];
    walkerSwing->phase = r.phase;
    walkerSwing->frequency = swingFrequency.Derived();
    RibbonNode A = TailNode(frontAge, back);
    const float backWidth = TailWidth(frontAge, back);
    while (front.pathNode >= P.pathNode) {
        if (written >= capacity) return;
        P.Age() = NodeDistance(P.pathNode);
        P.Update(0);
        RibbonNode B = TailNode(frontAge, P);
        SetStartEdges(A, B, backWidth);
        WriteTailQuad(A, TailWidth(frontAge, P), B, quads + 4 * written);
        ++written;
        A = B;
        ++P.pathNode;
    }
    if (written >= capacity) return;
    // The end: the front, or the path's last node once the front has passed the end.
    const RoutineParticle* end = &front;
    // A front beyond the path has no point on it to draw to, so the walker is put at the path's
    // full length instead.
    if (!(frontAge < L)) {
        P.pathNode = std::max(last, 0);
        P.Age() = L;
        P.Update(0);
        end = &P;
    }
    RibbonNode B = TailNode(frontAge, *end);
    SetStartEdges(A, B, backWidth);
    // The closing edge takes the direction of the node before it. This has to follow
    // SetStartEdges, which gives A its direction when the whole tail lies between two nodes.
    B.direction = A.direction;
    WriteTailEndQuad(A, TailWidth(frontAge, *end), B, quads + 4 * written);
    ++written;
}

RibbonNode KVI_ShootingLine::TailNode(float frontAge, const RoutineParticle& p) const {
    RibbonNode n;
    n.point = p.position;
    n.direction = Normalised(p.velocity);
    float rgb[3];
    RibbonColour(ribbonParams, rgb);
    n.r = rgb[0], n.g = rgb[1], n.b = rgb[2];
    n.a = TailAlpha(frontAge, p) / 255.0f;
    // A tile length of 0 (a tail of width 0) keeps the texture at its first row.
    const float T = RibbonTileLength(ribbonParams, width.value);
    // Tying v to path distance keeps the texture fixed to the path while the tail slides over it:
    // age 125 with a tile of 50 gives 2.5.
    n.v = T > 0 ? p.Age() / T : 0.0f;
    return n;
}

namespace {

// Where the particle lies along the tail: 1 at the front end, 0 at the back end once the tail
// is fully out; a tail of length 0 is all front.
float AlongTail(float frontAge, const RoutineParticle& p, float tailLength) {
    // With a tail of 200 and its front at 350, a particle at 300 gives 0.75. While the tail is
    // still coming out, front at 80 and back at 0, the back end gives 0.6.
    return tailLength > 0 ? 1.0f - (frontAge - p.Age()) / tailLength : 1.0f;
}

}  // namespace

float KVI_ShootingLine::TailWidth(float frontAge, const RoutineParticle& p) const {
    const float H = AlongTail(frontAge, p, float(tailLength.value));
    return float(width.Derived()) * LineEnvelope(widthEnvelope, H);
}

float KVI_ShootingLine::TailAlpha(float frontAge, const RoutineParticle& p) const {
    const float H = AlongTail(frontAge, p, float(tailLength.value));
    return RibbonAlphaByte(ribbonParams) * LineEnvelope(ribbonParams.opacityEnvelope, H);
}

void KVI_ShootingLine::Render(VX_ABRender* renderer, int& depth) {
    DrawLine(*this, ribbonParams, ribbonSurface, 1, showHead.value != 0, *renderer, depth);
}

bool KVI_ShootingLine::Load(VX_IOF_Archive& archive, int version) {
    ReadBSplinePointList(archive, path.points);
    const std::int32_t pv = archive.ReadLong();
    ribbonParams.pictureName.value = archive.ReadWString();
    ribbonParams.Load(archive, pv);
    shotCounter.minimum.value = archive.ReadFloat();
    shotCounter.maximum.value = archive.ReadFloat();
    shotSpeed.SetValue(archive.ReadUInt());
    swingWidth.value = archive.ReadUInt();
    tailLength.value = archive.ReadUInt();
    width.SetValue(archive.ReadUInt());
    ReadPercentParams4(archive, widthEnvelope);
    swingFrequency.SetValue(archive.ReadUInt());
    showHead.value = archive.ReadInt();
    headSide.value = archive.ReadFloat();
    headForward.value = archive.ReadFloat();
    // One test covers all the reads above; on failure the fields already read keep their new
    // values.
    if (archive.Failed() || !LoadSection(archive)) return false;
    // The swap has to wait for LoadSection, which reads the control's own part of the record.
    if (version == 1) ExchangeBlocks(params, ribbonParams);
    return true;
}

// ---- KVI_Tears ------------------------------------------------------------------------------

bool KVI_Tears::Load(VX_IOF_Archive& archive, int) {
    // The nested section carries its own version, which is the one the base needs; the caller's is
    // ignored.
    const std::int32_t version = archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return KVI_ShootingLine::Load(archive, version);
}
