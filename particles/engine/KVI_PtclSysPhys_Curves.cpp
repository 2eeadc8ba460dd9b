/*
 * Keeps a stripe for every parent particle, made of a root and a list of points, and shapes the
 * points as a straight line, a fractal line or a noise line. SpawnStripes gives the root its
 * common transforms before Generate makes the points, because the noise line appends one more
 * transform to the root. Advance first lets BeginStep work out the step's shared amounts, then
 * updates each root and last its points. Point transforms take their motion from those shared
 * amounts through a pointer back to the physics object, which is why points are updated with a
 * time of 0.
 */
#include "particles/engine/KVI_PtclSysPhys_Curves.h"

#include <cmath>
#include <cstdint>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Basic.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

// Each reader name is the string that the class's Store writes in its section header.
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_LineCurv, KVI_IOF_Item> lineReader(
    u"KVI_PtclSysPhys_LineCurv");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_FractalCurv, KVI_IOF_Item> fractalReader(
    u"KVI_PtclSysPhys_FractalCurv");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_PerlinCurv, KVI_IOF_Item> perlinReader(
    u"KVI_PtclSysPhys_PerlinCurv");

// Maps a uniform draw to a signed one: 0 becomes -1, 0.5 becomes 0 and 0.75 becomes 0.5.
float Signed() { return 2.0f * Uniform() - 1.0f; }

// The fractal and noise levels at which 2^levels points no longer fit the bound.
constexpr unsigned int MaxFractalLevels = 14;

VX_SafePtr<KVI_PtclSysPhys_Points> NewPoints() {
    return VX_SafePtr<KVI_PtclSysPhys_Points>(new KVI_PtclSysPhys_Points());
}

}  // namespace

bool KVI_PtclSysPhys_PntStripes::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSys_Physics::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_PntStripes::StoreStripesSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_PntStripes", 1);
    StorePhysicsSection(archive);
}

KVI_PtclSysPhys_Curves::KVI_PtclSysPhys_Curves() {
    widthGroup.value.SetValue(1u);
    startGroup.value.SetValue(1u);
    endGroup.value.SetValue(1u);
    KVI_VGraph* made = CreateVGraph("KVI_VGraph_Line");
    if (auto* line = dynamic_cast<KVI_VGraph_Line*>(made)) {
        // The start group's graph is flat at 0 from beginning to end; the end group is given no
        // graph here.
        line->SetPoints({{0.0f, 0.0f}, {0.25f, 0.0f}, {0.75f, 0.0f}, {1.0f, 0.0f}});
        startGroup.graph.SetValue(VX_SafePtr<KVI_VGraph>(line));
    } else {
        // A graph of another type has no owner yet, so it is deleted here; deleting null does
        // nothing.
        delete made;
    }
}

// Members are destroyed in reverse order of declaration, so without this the groups and the spin
// would go before the stripes whose transforms point at them.
KVI_PtclSysPhys_Curves::~KVI_PtclSysPhys_Curves() { stripes.clear(); }

void KVI_PtclSysPhys_Curves::Clear() { stripes.clear(); }

ParticleList KVI_PtclSysPhys_Curves::SpawnStripes(const ParticleList& parents) {
    ParticleList roots;
    roots.reserve(parents.size());
    for (const ParticleHolder& parent : parents) {
        ParticleHolder root(new TransformParticle());
        root->parent = parent;
        AttachRootTransforms(*root);
        root->flags |= ParticleRelativeToParent | ParticleDiesWithParent;
        // Generate runs on a root that already has its common transforms, so whatever it appends
        // comes after them.
        CurveStripe stripe{root, Generate(*root)};
        stripes.push_back(std::move(stripe));
        roots.push_back(root);
    }
    return roots;
}

void KVI_PtclSysPhys_Curves::AttachRootTransforms(TransformParticle& root) {
    root.transforms.push_back(TransformHolder(new PtclTr_InheritAge()));
    root.transforms.push_back(TransformHolder(new PtclTr_LineGeom(this)));
    root.transforms.push_back(TransformHolder(new PtclTr_TimePrm(FloatOpacity, &opacityGroup)));
    // The draws are kept in separate statements because the order in which call arguments are
    // evaluated is not fixed; the random sequence would otherwise depend on the compiler.
    const float r1 = Signed();
    const float r2 = Uniform();
    const int sign = (platform::Rand() & 1) ? 1 : -1;
    root.transforms.push_back(
        TransformHolder(new PtclTr_StandardSpin(&spin, r1, r2, 0.0f, sign)));
}

void KVI_PtclSysPhys_Curves::RebuildStripes() {
    for (CurveStripe& stripe : stripes) {
        // The old chain has to go first: a noise stripe has its curve transform there, and
        // Generate appends a new one.
        stripe.root->transforms.clear();
        AttachRootTransforms(*stripe.root);
        stripe.points = Generate(*stripe.root);
    }
}

ParticleList KVI_PtclSysPhys_Curves::Advance(float, float step) {
    BeginStep(step);
    std::size_t kept = 0;
    // Compacts in place while stepping. With stripes A, B, C and B dying, B's slot is emptied, C
    // moves into slot 1, kept ends at 2 and the resize cuts off the rest.
    for (std::size_t i = 0; i < stripes.size(); ++i) {
        if (!stripes[i].root->Update(step)) {
            stripes[i] = CurveStripe{};
            continue;
        }
        // Runs after the root's update, which on a noise stripe has just advanced the cells that
        // the points sample.
        StepPoints(stripes[i]);
        // The test avoids moving a stripe onto itself while nothing has been dropped yet.
        if (kept != i) stripes[kept] = std::move(stripes[i]);
        ++kept;
    }
    stripes.resize(kept);
    return {};
}

bool KVI_PtclSysPhys_Curves::Load(VX_IOF_Archive& archive, int version) {
    ReadSpinParams(archive, spin);
    ReadGraphValueSpread(archive, scaleGroup);
    ReadGraphValueSpread(archive, widthGroup);
    ReadGraphValueSpread(archive, opacityGroup);
    // Version 1 has no start and end groups, so these keep the constructor's settings.
    if (version > 1) {
        ReadGraphValueSpread(archive, startGroup);
        ReadGraphValueSpread(archive, endGroup);
    }
    return KVI_PtclSysPhys_PntStripes::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_Curves::StoreCurvesSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_Curves", 2);
    WriteSpinParams(archive, spin);
    WriteGraphValueSpread(archive, scaleGroup);
    WriteGraphValueSpread(archive, widthGroup);
    WriteGraphValueSpread(archive, opacityGroup);
    WriteGraphValueSpread(archive, startGroup);
    WriteGraphValueSpread(archive, endGroup);
    StoreStripesSection(archive);
}

bool PtclTr_LineGeom::Apply(float, TransformParticle& p) {
    if (!curves) return true;
    const float x = p.life;
    // The slots are fixed by index as width, scale, start, end. This differs from the archive,
    // where scale comes before width.
    p.shapeValues[0] = GraphSpreadValue(curves->widthGroup, x, Uniform());
    p.shapeValues[1] = GraphSpreadValue(curves->scaleGroup, x, Uniform());
    p.shapeValues[2] = GraphSpreadValue(curves->startGroup, x, Uniform());
    p.shapeValues[3] = GraphSpreadValue(curves->endGroup, x, Uniform());
    return true;
}

// ----- straight line

VX_SafePtr<KVI_PtclSysPhys_Points> KVI_PtclSysPhys_LineCurv::Generate(TransformParticle&) {
    auto points = NewPoints();
    const unsigned int n = pointCount.value;
    // The test is >= because n segments need n + 1 points: 16383 still gives 16384 points, while
    // 16384 gives none.
    if (n >= MaxCurvePoints) return points;
    points->particles.reserve(n + 1);
    for (unsigned int i = 0; i <= n; ++i) {
        const float x = n > 0 ? float(i) / float(n) : 0.0f;
        points->particles.emplace_back(new TransformParticle(D3DXVECTOR3(x, 0.0f, 0.0f)));
    }
    return points;
}

std::size_t KVI_PtclSysPhys_LineCurv::StripePoints() const {
    const unsigned int n = pointCount.value;
    // Must use the same bound as Generate, so that the announced count matches the points made.
    return n >= MaxCurvePoints ? 0 : std::size_t(n) + 1;
}

bool KVI_PtclSysPhys_LineCurv::Load(VX_IOF_Archive& archive, int) {
    pointCount.AssignValue(archive.ReadUInt());
    return KVI_PtclSysPhys_Curves::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_LineCurv::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_LineCurv", 1);
    archive.WriteUInt(pointCount.value);
    StoreCurvesSection(archive);
}

// ----- fractal line

KVI_PtclSysPhys_FractalCurv::KVI_PtclSysPhys_FractalCurv() {
    scaleGroup.value.SetValue(1u);
    opacityGroup.value.SetValue(1u);
    speed.Configure(0.1f, 0.0f, 50u);
}

void KVI_PtclSysPhys_FractalCurv::BeginStep(float step) {
    // Worked out once per step, so every midpoint of every stripe moves its phase by the same
    // amount.
    speedStep = speed.Derived() * step;
    speedTotal += speedStep;
    lastStep = step;
}

void KVI_PtclSysPhys_FractalCurv::StepPoints(CurveStripe& stripe) {
    if (!stripe.points) return;
    // An empty list passes b = -1; the midpoint then comes out as 0 and the recursion stops before
    // touching a particle.
    UpdateMidpoints(*stripe.points, 0, int(stripe.points->particles.size()) - 1);
}

// Visits coarse midpoints before fine ones, because each takes its position from its two
// neighbours. Five points are updated in the order 2, 1, 3, the same pairing Generate used.
// Neighbouring indices give m equal to a, which ends the recursion.
void KVI_PtclSysPhys_FractalCurv::UpdateMidpoints(KVI_PtclSysPhys_Points& points, int a, int b) {
    const int m = a + (b - a) / 2;
    if (m <= a) return;
    points.particles[std::size_t(m)]->Update(0.0f);
    UpdateMidpoints(points, a, m);
    UpdateMidpoints(points, m, b);
}

VX_SafePtr<KVI_PtclSysPhys_Points> KVI_PtclSysPhys_FractalCurv::Generate(TransformParticle&) {
    auto points = NewPoints();
    if (levels.value > MaxFractalLevels) return points;
    ParticleList list;
    list.emplace_back(new TransformParticle(D3DXVECTOR3(0.0f, 0.0f, 0.0f)));
    list.emplace_back(new TransformParticle(D3DXVECTOR3(1.0f, 0.0f, 0.0f)));
    for (unsigned int level = 0; level < levels.value; ++level) {
        ParticleList next;
        // Each round puts one point into every gap, so the list grows 2, 3, 5, 9.
        next.reserve(list.size() * 2 - 1);
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            next.push_back(list[i]);
            ParticleHolder mid(new TransformParticle());
            // The transform holds both neighbours, and these come from earlier rounds, so the
            // references never form a cycle.
            mid->transforms.push_back(
                TransformHolder(new PtclTr_FractalPnt(this, list[i], list[i + 1])));
            // Gives the midpoint its position at once, since the next round places new midpoints
            // relative to it.
            mid->Update(0.0f);
            next.push_back(std::move(mid));
        }
        next.push_back(list.back());
        list = std::move(next);
    }
    points->particles = std::move(list);
    return points;
}

std::size_t KVI_PtclSysPhys_FractalCurv::StripePoints() const {
    // The default of 5 levels gives 33 points.
    return levels.value > MaxFractalLevels ? 0 : (std::size_t(1) << levels.value) + 1;
}

bool KVI_PtclSysPhys_FractalCurv::Load(VX_IOF_Archive& archive, int) {
    levels.AssignValue(archive.ReadUInt());
    amplitude.SetValue(archive.ReadUInt());
    return KVI_PtclSysPhys_Curves::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_FractalCurv::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_FractalCurv", 1);
    archive.WriteUInt(levels.value);
    archive.WriteUInt(amplitude.value);
    StoreCurvesSection(archive);
}

PtclTr_FractalPnt::PtclTr_FractalPnt(const KVI_PtclSysPhys_FractalCurv* fractal,
                                     ParticleHolder left, ParticleHolder right)
    : fractal(fractal), left(std::move(left)), right(std::move(right)) {
    phase = Uniform();
    from = Signed();
    to = Signed();
}

bool PtclTr_FractalPnt::Apply(float, TransformParticle& p) {
    if (fractal) phase += fractal->speedStep;
    // At the end of a drift the old target becomes the new start, so the displacement does not
    // jump: phase 0.98 plus a step of 0.05 goes on at 0.03 towards a fresh target.
    if (phase > 1.0f) {
        from = to;
        phase -= 1.0f;
        to = Signed();
    }
    const float t = phase;
    // The quintic blend 6t^5 - 15t^4 + 10t^3 has zero slope and curvature at both ends, so
    // successive drifts join smoothly; at t = 0.5 it gives 0.5.
    const float d = from + (to - from) * (((6.0f * t - 15.0f) * t + 10.0f) * t * t * t);
    const D3DXVECTOR3 l = left->position, r = right->position;
    const float g = fractal ? fractal->amplitude.Derived() : 0.0f;
    // Displaces the middle at right angles to the segment in x and y, in proportion to its length,
    // so finer rounds add smaller detail. From (0, 0) to (1, 0) with d * g = 0.1 the point lands
    // at (0.5, 0.1); z is just averaged.
    p.position = D3DXVECTOR3((l.x + r.x) / 2.0f - (r.y - l.y) * d * g,
                             (l.y + r.y) / 2.0f + (r.x - l.x) * d * g, (l.z + r.z) / 2.0f);
    return true;
}

// ----- noise line

KVI_PtclSysPhys_PerlinCurv::KVI_PtclSysPhys_PerlinCurv() {
    scaleGroup.value.SetValue(1u);
    opacityGroup.value.SetValue(1u);
    amplitude.value.Configure(0.002f, 0.0f, 50u);
    speed.Configure(0.05f, 0.0f, 50u);
    scroll.Configure(0.01f, 0.0f, 0u);
}

// With cells at 1, octaves 1, 2 and 3 have 2, 3 and 5 cells.
unsigned int KVI_PtclSysPhys_PerlinCurv::CellCount(unsigned int octave) const {
    const std::uint64_t q = cells.value;
    std::uint64_t m = 0;
    if (octave <= 1) {
        m = 2 * q;
    } else if (octave - 1 < 40) {
        m = ((std::uint64_t(1) << (octave - 1)) + 1) * q;
    } else {
        return 0;
    }
    return m > MaxCurvePoints ? 0 : unsigned(m);
}

unsigned int KVI_PtclSysPhys_PerlinCurv::PointCountFor() const {
    const std::uint64_t b = CellCount(octaves.value);
    // Returning here also keeps the unsigned b - 1 below from wrapping around.
    if (b == 0) return 0;
    // Puts pointCount extra points between neighbouring cells of the finest octave: the defaults
    // give 3 cells and 3 + 2 * 5 = 13 points.
    const std::uint64_t n = b + (b - 1) * std::uint64_t(pointCount.value);
    return n > MaxCurvePoints ? 0 : unsigned(n);
}

void KVI_PtclSysPhys_PerlinCurv::BeginStep(float step) {
    speedStep = speed.Derived() * step;
    speedTotal += speedStep;
    scrollStep = scroll.Derived() * step;
    scrollTotal += scrollStep;
    lastStep = step;
}

void KVI_PtclSysPhys_PerlinCurv::StepPoints(CurveStripe& stripe) {
    if (!stripe.points) return;
    // Points only sample the noise. The cells advance on the root instead, otherwise they would
    // move once for every point.
    for (const ParticleHolder& point : stripe.points->particles) point->Update(0.0f);
}

VX_SafePtr<KVI_PtclSysPhys_Points> KVI_PtclSysPhys_PerlinCurv::Generate(TransformParticle& root) {
    auto points = NewPoints();
    const unsigned int n = PointCountFor();
    // Q = 0, or counts past the bound: a stripe without points (and without noise).
    if (n == 0) return points;
    auto* curve = new PtclTr_PerlinCurve(this);
    // The holder takes ownership at once; the raw pointer stays usable below because the holder
    // lives to the end of the function.
    TransformHolder curveHolder(curve);
    points->particles.reserve(n);
    for (unsigned int k = 0; k < n; ++k) {
        const float x = n > 1 ? float(k) / float(n - 1) : 0.0f;
        ParticleHolder point(new TransformParticle(D3DXVECTOR3(x, 0.0f, 0.0f)));
        // All points share the same octave objects, so one advance of the cells is seen by the
        // whole stripe.
        point->transforms.assign(curve->octaves.begin(), curve->octaves.end());
        points->particles.push_back(std::move(point));
    }
    // On the root's chain, the curve lives as long as the root and advances with its updates.
    root.transforms.push_back(curveHolder);
    return points;
}

bool KVI_PtclSysPhys_PerlinCurv::Load(VX_IOF_Archive& archive, int version) {
    pointCount.AssignValue(archive.ReadUInt());
    // Version 1 has no amplitude and gets 0 in place of the constructor's setting, version 2 has a
    // plain value, and later ones the whole group. Octaves, cells and speed came with version 3
    // and scroll with version 4; fields that are absent keep their defaults.
    if (version == 2) {
        amplitude.value.SetValue(archive.ReadUInt());
    } else if (version >= 3) {
        ReadGraphValueSpread(archive, amplitude);
    } else if (version == 1) {
        amplitude.value.SetValue(0u);
    }
    if (version > 2) {
        octaves.AssignValue(archive.ReadUInt());
        cells.AssignValue(archive.ReadUInt());
        speed.SetValue(archive.ReadUInt());
    }
    if (version > 3) scroll.SetValue(archive.ReadUInt());
    return KVI_PtclSysPhys_Curves::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_PerlinCurv::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_PerlinCurv", 4);
    archive.WriteUInt(pointCount.value);
    WriteGraphValueSpread(archive, amplitude);
    archive.WriteUInt(octaves.value);
    archive.WriteUInt(cells.value);
    archive.WriteUInt(speed.value);
    archive.WriteUInt(scroll.value);
    StoreCurvesSection(archive);
}

PtclTr_PerlinOctave::PtclTr_PerlinOctave(const KVI_PtclSysPhys_PerlinCurv* noise,
                                         unsigned int cellCount, float weight)
    : PtclTr_FloatPrm(FloatForwardOffset),
      noise(noise),
      cellsMinusOne(cellCount > 0 ? cellCount - 1 : 0),
      weight(weight) {
    cells.reserve(cellCount);
    for (unsigned int i = 0; i < cellCount; ++i) {
        NoiseCell c{};
        // Random phases keep the cells from all reaching their targets in the same step.
        c.phase = Uniform();
        c.from = Signed();
        // The value starts at from whatever the phase; the first AdvanceCells replaces it with the
        // blend.
        c.value = c.from;
        c.to = Signed();
        cells.push_back(c);
    }
}

void PtclTr_PerlinOctave::AdvanceCells() {
    const float step = noise ? noise->speedStep : 0.0f;
    for (NoiseCell& c : cells) {
        c.phase += step;
        if (c.phase > 1.0f) {
            c.from = c.to;
            c.phase -= 1.0f;
            c.to = Signed();
        }
        const float t = c.phase;
        // Smoothstep between the two values: at phase 0.25 the weight is 0.15625, so a drift from
        // -0.4 to 0.4 stands at -0.275.
        c.value = c.from + (c.to - c.from) * (3.0f * t * t - 2.0f * t * t * t);
    }
}

float PtclTr_PerlinOctave::NoiseAt(float u) const {
    if (cells.empty()) return 0.0f;
    // Stretches u from 0 to 1 over the first to the last cell. With 3 cells, u = 0.75 gives 1.5,
    // halfway between cells 1 and 2.
    const double f = double(cellsMinusOne) * double(u);
    const double whole = f > 0.0 ? std::floor(f) : 0.0;
    const float w = float(f - whole);
    const double n = double(cells.size());
    // Scrolling takes u past 1, so the cells repeat as a ring: with 3 cells, u = 1.25 gives 2.5
    // and blends cell 2 with cell 0.
    const std::size_t i = std::size_t(std::fmod(whole, n));
    const float a = cells[i].value;
    if (w == 0.0f) return a;
    const float b = cells[(i + 1) % cells.size()].value;
    return a + (b - a) * (3.0f * w * w - 2.0f * w * w * w);
}

bool PtclTr_PerlinOctave::Apply(float, TransformParticle& p) {
    if (!noise) return true;
    const float x = p.position.x;
    const float u = noise->scrollTotal + x;
    const KVI_VGraph* graph = noise->amplitude.graph.value.Get();
    // The graph is read at the unscrolled x, so its envelope stays in place on the curve while the
    // noise slides through it. Without a graph the factor is 1.
    const float g = graph ? graph->Evaluate(x) : 1.0f;
    // Added rather than assigned, so the octaves of a point sum up.
    p.forwardOffset += NoiseAt(u) * weight * g * noise->amplitude.spread.Derived() *
                       noise->amplitude.value.Derived();
    return true;
}

PtclTr_PerlinCurve::PtclTr_PerlinCurve(const KVI_PtclSysPhys_PerlinCurv* noise) : noise(noise) {
    const unsigned int k = noise->octaves.value;
    // Octave i weighs 1 / i, so finer octaves count less: 1, 1/2, 1/3. With no octaves the list is
    // empty and the points get no displacement.
    for (unsigned int i = 1; i <= k; ++i)
        octaves.push_back(
            TransformHolder(new PtclTr_PerlinOctave(noise, noise->CellCount(i), 1.0f / float(i))));
}

bool PtclTr_PerlinCurve::Apply(float, TransformParticle&) {
    for (const TransformHolder& octave : octaves)
        static_cast<PtclTr_PerlinOctave*>(octave.Get())->AdvanceCells();
    return true;
}
