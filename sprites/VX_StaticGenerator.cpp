/*
 * Reads the archive sections of the placing bases, writes the single placement quad and runs the
 * stream of origin particles. Each Load takes its own fields, checks the archive, then reads the
 * next section header and hands its version to the base's Load, so sections are consumed from the
 * derived class towards the base. In the stream, Update turns time into a step and Emit ages the
 * list before it adds births, with accumulator carrying unspent time from one update to the next.
 */
#include "sprites/VX_StaticGenerator.h"

#include <cmath>
#include <limits>
#include <utility>

#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

namespace {

// Three statements fix the order x, y, z. As arguments of one constructor call the reads could run
// in any order.
D3DXVECTOR3 ReadVector(VX_IOF_Archive& archive) {
    D3DXVECTOR3 v;
    v.x = archive.ReadFloat();
    v.y = archive.ReadFloat();
    v.z = archive.ReadFloat();
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// VX_StaticGenerator

bool VX_StaticGenerator::Load(VX_IOF_Archive& archive, int version) {
    position.value = ReadVector(archive);
    if (archive.Failed()) return false;
    return VX_TexParticleGenerator::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_SingleRectGN

void VX_SingleRectGN::BindRenderObject(VX_ParticlesObj* object) {
    // Runs first because it stores renderObject, which WriteQuad draws through; a null object
    // still replaces the old binding.
    VX_TexParticleGenerator::BindRenderObject(object);
    if (!object) return;
    object->SetBatchCount(1);
    object->ResizeBatch(0, 1);
    WriteQuad();
}

void VX_SingleRectGN::WriteQuad() {
    if (!renderObject || !renderObject->LockBatch(0)) return;
    QuadVertices v = QuadFromMediaQuad(quad);
    MirrorQuad(v, horizontalMirror.value != 0, verticalMirror.value != 0);
    Paint(v, TintColour(firstColour, 1.0f));
    renderObject->SetQuad(0, 0, v);
    renderObject->UnlockBatch(0);
}

bool VX_SingleRectGN::Load(VX_IOF_Archive& archive, int version) {
    ReadMediaQuad(archive, quad);
    // Version 1 stores two more floats here. They are read and dropped so that the next section
    // header is read from the right place.
    if (version == 1) {
        archive.ReadFloat();
        archive.ReadFloat();
    }
    if (archive.Failed()) return false;
    return VX_StaticGenerator::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_ParticleOriginGenerator

VX_ParticleOriginGenerator::VX_ParticleOriginGenerator() { originSpeed.Configure(0.02f, 0.0f, 1); }

VX_ParticleOriginGenerator::VX_ParticleOriginGenerator(const VX_ParticleOriginGenerator& other)
    : VX_StaticGenerator(other),
      particleLife(other.particleLife),
      emissionRate(other.emissionRate),
      particleSize(other.particleSize),
      sector(other.sector),
      originSpeed(other.originSpeed),
      particles(other.particles),
      accumulator(other.accumulator) {}

void VX_ParticleOriginGenerator::Update(float t, VX_ParticlesObj*) {
    Emit(AdvanceGeneratorClock(originSpeed, t));
}

float VX_ParticleOriginGenerator::Fade() const {
    KVI_Timing* line = timing.Current();
    return line ? line->GetFade() : 1.0f;
}

// Compacts in place and keeps the order: with lives 0.5, 0.1, 0.3 and a dt of 0.2, the second
// goes, the third moves to slot 1 and kept ends at 2. A life of exactly 0 survives this step.
void VX_ParticleOriginGenerator::AdvanceParticles(float dt) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        OriginParticle& p = particles[i];
        p.life -= dt;
        p.Apply(dt);
        if (p.life < 0.0f) continue;
        if (kept != i) particles[kept] = std::move(p);
        ++kept;
    }
    particles.erase(particles.begin() + std::ptrdiff_t(kept), particles.end());
    liveAccount.Hold(LiveCount());
}

void VX_ParticleOriginGenerator::Emit(float dt) {
    AdvanceParticles(dt);
    // Worked out anew at each call. A fade of 0.5 and a rate of 20 give 10 per second, so 0.1; an
    // accumulator of 0.25 then emits two and keeps about 0.05. Infinity stands for no emission and
    // makes the loop's comparison false.
    const auto interval = [this] {
        const float perSecond = Fade() * float(emissionRate.value);
        return perSecond > 0.0f ? 1.0f / perSecond : std::numeric_limits<float>::infinity();
    };
    if (std::isfinite(interval())) accumulator += dt;
    while (accumulator > interval()) {
        if (Births(1, particles.size()) == 0) {
            accumulator = 0.0f;
            break;
        }
        accumulator -= interval();
        // Added after the ageing above, so a new particle keeps its full life and its anchor
        // position until the next Emit.
        particles.push_back(NewParticle());
    }
}

OriginParticle VX_ParticleOriginGenerator::NewParticle() {
    OriginParticle p;
    p.life = particleLife.Derived();
    p.velocity = sector.RandomDirection() * 100.0f;
    p.position = position.value;
    return p;
}

bool VX_ParticleOriginGenerator::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, particleLife);
    emissionRate.value = archive.ReadUInt();
    particleSize.value = archive.ReadUInt();
    sector.value = archive.ReadUInt();
    sector.Update();
    if (version >= 2) sector.halfWidth.value = archive.ReadUInt();
    ReadNotified(archive, originSpeed);
    if (archive.Failed()) return false;
    return VX_StaticGenerator::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_ParticleRctRgnGenerator and VX_StringGenerator

bool VX_ParticleRctRgnGenerator::Load(VX_IOF_Archive& archive, int version) {
    ReadMediaQuad(archive, region);
    if (archive.Failed()) return false;
    return VX_TexParticleGenerator::Load(archive, archive.ReadSectionHeader());
}

bool VX_StringGenerator::Load(VX_IOF_Archive& archive, int version) {
    startPoint.value = ReadVector(archive);
    endPoint.value = ReadVector(archive);
    if (archive.Failed()) return false;
    return VX_TexParticleGenerator::Load(archive, archive.ReadSectionHeader());
}
