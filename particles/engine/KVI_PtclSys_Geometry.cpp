/*
 * Gives each particle its look (sprite cell, size and opacity jitter, four oscillations, spin) and
 * saves and loads the settings behind it. A particle either runs a ChainPlan, whose transforms are
 * shared while its own values lie in a state block, or carries transforms of its own; SetupChain
 * picks the path by comparing plan addresses. Both paths take their random draws in the same
 * order. The transforms are given the addresses of this geometry's settings, so the geometry must
 * outlive the chains that read them.
 */
#include "particles/engine/KVI_PtclSys_Geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

constexpr float TwoPi = 6.28318531f;

// The fields the standard chain's four oscillations swing, and the base each swings about.
constexpr int OscillatedFields[4] = {FloatScale, FloatOpacity, FloatForwardOffset,
                                     FloatLateralOffset};
// Index i means the same oscillation here, in OscillatedFields, in Oscillations() and in a phases
// array, so reorder them only together. Scale and opacity are factors and swing about 1; the two
// offsets swing about 0.
constexpr float OscillationBases[4] = {1.0f, 1.0f, 0.0f, 0.0f};

void WriteOscillation(VX_IOF_Archive& archive, const OscillationParams& o) {
    archive.WriteUInt(o.amplitude.value);
    archive.WriteUInt(o.frequency.value);
    const std::int32_t mode = o.mode.value;
    archive.Stream()->WriteInt(&mode);
}

}  // namespace

KVI_PtclSys_Geometry* VX_IOF_Archive::ReadGeometry() {
    return ptcl::CastOrDelete<KVI_PtclSys_Geometry>(ReadItem<KVI_IOF_Item>());
}

// The fade-in is tested first, so it wins where the two fades overlap. With eIn 0.25, l0 0.2 and
// level 1, x = 0.125 gives 0.2 + 0.5 * 0.8 = 0.6.
float EnvelopeAt(const PercentParams7& envelope, float x) {
    const float eIn = envelope[1].Derived();
    const float eOut = envelope[2].Derived();
    const float l0 = envelope[4].Derived();
    const float l1 = envelope[5].Derived();
    const float level = envelope[6].Derived();
    if (eIn > x) return level * (l0 + (x / eIn) * (1.0f - l0));
    if (x > eOut && eOut < 1.0f) return level * (l1 + ((1.0f - x) / (1.0f - eOut)) * (1.0f - l1));
    return level;
}

void UseAsEnvelope(PercentParams7& envelope) { envelope[6].Configure(1.0f, 0.0f, 1u); }

KVI_PtclSys_Geometry::KVI_PtclSys_Geometry() {
    size.value.Configure(0.01f, 0.0f, 0u);
    opacity.Configure(-0.01f, 1.0f, 0u);
    UseAsEnvelope(sizeEnvelope);
    UseAsEnvelope(opacityEnvelope);
    forwardOscillation.amplitude.Configure(1.0f, 0.0f, 50u);
    lateralOscillation.amplitude.Configure(1.0f, 0.0f, 50u);
}

KVI_PtclSys_Geometry::~KVI_PtclSys_Geometry() { ClearSafePtrList(particles); }

void KVI_PtclSys_Geometry::ClearParticles() { ClearSafePtrList(particles); }

void KVI_PtclSys_Geometry::DrawSpriteCell(TransformParticle& p) const {
    const int c = std::max(columns, 1), r = std::max(rows, 1);
    // Both draws are taken even for a one-cell sheet, so a particle's later draws do not depend on
    // the sheet's size.
    const int a = platform::Rand(), b = platform::Rand();
    // Cell size, then cell offset, as fractions of the sheet. With 4 columns and a draw of 10, the
    // width is 0.25 and the offset is 10 % 4 = 2 cells, or 0.5.
    p.spriteCell[0] = 1.0f / float(c);
    p.spriteCell[1] = 1.0f / float(r);
    p.spriteCell[2] = float(a % c) / float(c);
    p.spriteCell[3] = float(b % r) / float(r);
}

std::array<const OscillationParams*, 4> KVI_PtclSys_Geometry::Oscillations() const {
    return {&sizeOscillation, &opacityOscillation, &forwardOscillation, &lateralOscillation};
}

KVI_PtclSys_Geometry::StandardPlaces KVI_PtclSys_Geometry::AddStandardChain(ChainPlan& plan) {
    // The jitters keep nothing per particle, so one instance serves every plan. The oscillations
    // and the spin go through AddShared, which returns where each particle's values lie.
    if (!sizeJitter) sizeJitter = TransformHolder(new PtclTr_JitterCtrl(FloatScale, &size));
    if (!opacityJitter)
        opacityJitter = TransformHolder(new PtclTr_JitterUpdater(FloatOpacity, &opacity));
    plan.Add(sizeJitter);
    plan.Add(opacityJitter);
    StandardPlaces at{};
    const std::array<const OscillationParams*, 4> groups = Oscillations();
    for (int i = 0; i < 4; ++i)
        at.oscillations[i] = plan.AddShared(TransformHolder(
            new PtclTr_Oscilator(OscillatedFields[i], groups[i], OscillationBases[i])));
    at.spin = plan.AddShared(TransformHolder(new PtclTr_StandardSpin(&spin, 0.0f, 0.0f, 0.0f, 1)));
    // Only the plan's address is kept, as the key SetupChain compares; the entry does not own the
    // plan.
    standardPlans.emplace_back(&plan, at);
    return at;
}

PlanHolder KVI_PtclSys_Geometry::NewStandardPlan() {
    PlanHolder plan(new ChainPlan());
    AddStandardChain(*plan);
    return plan;
}

void KVI_PtclSys_Geometry::StartStandardChain(TransformParticle& p, const StandardPlaces& at,
                                              const float* phases) {
    // From here on the draws mirror the unplanned path of SetupChain: cell, then phase and seed
    // for each oscillation, then the spin's two values and sign. Moving one shifts every later
    // random value.
    DrawSpriteCell(p);
    const std::array<const OscillationParams*, 4> groups = Oscillations();
    for (int i = 0; i < 4; ++i) {
        // Given phases take no draw. Without them a phase is drawn even for mode 2, which then
        // starts at 0, so the mode does not alter the sequence.
        const float harmonicPhase = phases ? phases[i] : TwoPi * Uniform();
        OscillationValues v{};
        v.phase = groups[i]->mode.value == 2 ? 0.0f : harmonicPhase;
        v.seedDraw = std::uint16_t(platform::Rand() % 32767);
        ::new (p.State(at.oscillations[i])) OscillationValues(v);
    }
    SpinDraws spinValues{};
    spinValues.r1Draw = std::uint16_t(platform::Rand());
    spinValues.r2DrawAndSign = std::uint16_t(platform::Rand());
    // The sign shares a word with the second draw, so that draw must leave the NegativeSign bit
    // clear. An even third draw means negative, as in SetupChain.
    if (!(platform::Rand() & 1)) spinValues.r2DrawAndSign |= SpinDraws::NegativeSign;
    spinValues.spinAngle = 0.0f;
    ::new (p.State(at.spin)) SpinDraws(spinValues);
}

void KVI_PtclSys_Geometry::SetupChain(TransformParticle& p, const float* phases) {
    for (const auto& [plan, at] : standardPlans) {
        // A plan from AddStandardChain already holds the transforms, so only the values are
        // started; appending as well would run the chain twice.
        if (plan == p.transforms.Plan()) {
            StartStandardChain(p, at, phases);
            return;
        }
    }
    DrawSpriteCell(p);
    p.transforms.push_back(TransformHolder(new PtclTr_JitterCtrl(FloatScale, &size)));
    p.transforms.push_back(TransformHolder(new PtclTr_JitterUpdater(FloatOpacity, &opacity)));
    const std::array<const OscillationParams*, 4> groups = Oscillations();
    for (int i = 0; i < 4; ++i) {
        const float phase = phases ? phases[i] : TwoPi * Uniform();
        p.transforms.push_back(TransformHolder(
            new PtclTr_Oscilator(OscillatedFields[i], groups[i], OscillationBases[i], phase)));
    }
    // Separate statements fix the order of these draws, because C++ does not specify the order in
    // which function arguments are evaluated.
    const float r1 = 2.0f * Uniform() - 1.0f;
    const float r2 = Uniform();
    const int sign = (platform::Rand() & 1) ? 1 : -1;
    p.transforms.push_back(TransformHolder(new PtclTr_StandardSpin(&spin, r1, r2, 0.0f, sign)));
}

void KVI_PtclSys_Geometry::SetupParticle(TransformParticle& p) { SetupChain(p, nullptr); }

ParticleHolder KVI_PtclSys_Geometry::NewStandardParticle(const ParticleHolder& parent,
                                                         PlanHolder* plan) {
    // The caller's holder is filled on first use and can be passed again, so its particles share
    // one plan. The oscillation and spin values are not started here: SetupParticle or SetupChain
    // has to follow.
    if (!plan) plan = &standardPlan;
    if (!*plan) *plan = NewStandardPlan();
    ParticleHolder p = TransformParticle::Planned(*plan);
    p->parent = parent;
    p->position = position.value;
    return p;
}

ParticleHolder KVI_PtclSys_Geometry::NewParticle(const ParticleHolder& parent) {
    ParticleHolder p = NewStandardParticle(parent);
    SetupParticle(*p);
    particles.push_back(p);
    return p;
}

void KVI_PtclSys_Geometry::UpdateParticles(float step) { UpdateParticleList(particles, step); }

void KVI_PtclSys_Geometry::KillAll() {
    // Only marks the particles; they stay in the list until UpdateParticles drops them.
    for (const ParticleHolder& p : particles) p->flags |= ParticleDead;
}

void KVI_PtclSys_Geometry::SetCells(int newColumns, int newRows) {
    // A sheet of 0 columns or rows is one cell wide or high.
    columns = std::max(newColumns, 1);
    rows = std::max(newRows, 1);
    for (const ParticleHolder& p : particles) DrawSpriteCell(*p);
}

bool KVI_PtclSys_Geometry::Load(VX_IOF_Archive& archive, int) {
    // Reads the fields in the order StoreGeometrySection writes them after its header. Both sides
    // move the raw stored numbers, not the derived ones, so a change to one needs the same change
    // in the other.
    name = archive.ReadWString();
    position.AssignValue(ReadVector(archive));
    ReadOscillationParams(archive, sizeOscillation);
    ReadOscillationParams(archive, opacityOscillation);
    size.value.SetValue(archive.ReadUInt());
    size.spread.SetValue(archive.ReadUInt());
    opacity.SetValue(archive.ReadUInt());
    opacity.jitter.SetValue(archive.ReadUInt());
    ReadPercentParams7(archive, sizeEnvelope);
    ReadPercentParams7(archive, opacityEnvelope);
    ReadOscillationParams(archive, forwardOscillation);
    ReadOscillationParams(archive, lateralOscillation);
    ReadSpinParams(archive, spin);
    return true;
}

void KVI_PtclSys_Geometry::StoreGeometrySection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSys_Geometry", 1);
    archive.Stream()->WriteWString(&name);
    WriteVector(archive, position.value);
    WriteOscillation(archive, sizeOscillation);
    WriteOscillation(archive, opacityOscillation);
    archive.WriteUInt(size.value.value);
    archive.WriteUInt(size.spread.value);
    archive.WriteUInt(opacity.value);
    archive.WriteUInt(opacity.jitter.value);
    WritePercentParams7(archive, sizeEnvelope);
    WritePercentParams7(archive, opacityEnvelope);
    WriteOscillation(archive, forwardOscillation);
    WriteOscillation(archive, lateralOscillation);
    WriteSpinParams(archive, spin);
}

bool PtclTr_JitterUpdater::Apply(float, TransformParticle& p) {
    if (!param) return true;
    const float s = param->jitter.Derived();
    // The field's random number lies six floats above it. With random 0.5, s 0.25 and value 0.8
    // the factor is (0.5 * 0.75 + 0.25) * 0.8 = 0.5; s = 1 removes the randomness.
    p.FloatAt(index) *= (p.FloatAt(index + 6) * (1.0f - s) + s) * param->Derived();
    return true;
}

PtclTr_Oscilator::PtclTr_Oscilator(int index, const OscillationParams* group, float base,
                                   float phase)
    : harmonic(index, group, base), noise(index, group, base), group(group) {
    harmonic.phase = phase;
}

PtclTr_Oscilator::PtclTr_Oscilator(int index, const OscillationParams* group, float base)
    : harmonic(index, group, base), noise(index, group, base, 0), group(group) {}

bool PtclTr_Oscilator::Step(float dt, TransformParticle& p, void* state) {
    if (!group) return true;
    // The values are packed: read and written whole, never bound by reference.
    auto& v = *static_cast<OscillationValues*>(state);
    if (group->mode.value == 1) {
        // The phase is accumulated step by step, so a changed frequency alters the pace from here
        // on without a jump in the wave.
        const float phase = v.phase + group->frequency.Derived() * dt;
        v.phase = phase;
        OscillateField(p.FloatAt(harmonic.index), std::cos(phase), harmonic.base,
                       group->amplitude.Derived());
    } else if (group->mode.value == 2) {
        const float phase = v.phase + group->frequency.Derived() * dt;
        v.phase = phase;
        // The transform is shared, so the noise is rebuilt each step from the particle's own seed
        // draw, which stays the same from step to step.
        const PerlinNoise2D n = PtclTr_Perlin::NoiseOf(v.seedDraw);
        OscillateField(p.FloatAt(noise.index), float(n.Sample(phase, 0.0) * n.amplitude),
                       noise.base, group->amplitude.Derived());
    }
    return true;
}

bool PtclTr_Oscilator::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    if (group->mode.value == 1) return harmonic.Apply(dt, p);
    if (group->mode.value == 2) return noise.Apply(dt, p);
    return true;
}

bool PtclTr_AgeTransform::Apply(float, TransformParticle& p) {
    if (envelope) p.FloatAt(index) *= EnvelopeAt(*envelope, p.life);
    return true;
}
