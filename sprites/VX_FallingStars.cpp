/*
 * Lets spinning stars fall from random points of a region, with trails behind them. Update ages
 * the stars (primary) and trail particles (secondary), reports the live count, emits new ones and
 * writes them as quads. Batches 0 and 1 hold the cores of stars and trails, 2 and 3 their halos,
 * and Draw passes them on by these numbers. BindRenderObject must have set up the four batches, or
 * WriteQuads writes nothing.
 */
#include "sprites/VX_FallingStars.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

namespace {

IOF_Virtual_ReaderT<VX_FallingStars> fallingStarsReader(u"VX_FallingStars");

float Uniform() { return float(platform::Rand()) / 32767.0f; }

}  // namespace

VX_FallingStars::VX_FallingStars() {
    starRate.Configure(0.02f, 0.0f, 0);
    life.Configure(0.01f, 0.0f, 0);
    rate.Configure(2.0f, 0.0f, 0);
    size.Configure(0.01f, 0.0f, 0);
}

float VX_FallingStars::Fade() const {
    KVI_Timing* line = timing.Current();
    return line ? line->GetFade() : 1.0f;
}

void VX_FallingStars::BindRenderObject(VX_ParticlesObj* object) {
    VX_TexParticleGenerator::BindRenderObject(object);
    EnsureMaskTarget();
    // Stars from an earlier binding are dropped. The object may be null, hence the test below.
    primary.clear();
    if (object) object->SetBatchCount(4);
}

void VX_FallingStars::Update(float t, VX_ParticlesObj* object) {
    const float step = AdvanceGeneratorClock(speed, t);
    UpdateParticleList(primary, step);
    UpdateParticleList(secondary, step);
    // Reported after the lists are updated and before EmitStars asks Births for room, so that the
    // request meets the present count.
    liveAccount.Hold(LiveCount());
    EmitStars();
    WriteQuads(object);
}

// Stars owed are rate times the time since the last emission. At 50 a second and 0.05 s, 2.5 are
// owed, cut to 2, so n is 4 and the draw gives 0 to 4, on average the 2 owed.
void VX_FallingStars::EmitStars() {
    const float now = speed.running;
    EmitAlongTrails(now);
    const double owed = double(starRate.Derived()) * double(now - starRate.lastEmission);
    // Truncated toward zero, and never more than a list can hold.
    const int truncated = int(std::fmax(-double(MaxParticles), std::fmin(owed, double(MaxParticles))));
    const int n = 2 * truncated;
    // While less than one star is owed the time stands still, so short frames add up: at 50 a
    // second, two frames of 0.01 s make one. A clock that went back gives a negative n, which
    // resets the time and emits nothing.
    if (n != 0) starRate.lastEmission = now;
    const int drawn = n >= 0 ? platform::Rand() % (n + 1) : 0;
    // The draw is made in any case; stars held back by the allowance are not made up later.
    const std::size_t k = drawn > 0 ? Births(std::size_t(drawn), primary.size()) : 0;
    const D3DXVECTOR3& lt = region.Corner(0);
    const D3DXVECTOR3& rb = region.Corner(3);
    const float v = fallSpeed.Derived();
    const D3DXVECTOR4& d = fallDirection.Direction();
    const float fadeIn = fadeInTime.Derived(), shown = shownTime.Derived(), fadeOut = fadeOutTime.Derived();
    for (std::size_t i = 0; i < k; ++i) {
        // The span may be negative, so the two corners can be in either order.
        const float y = Uniform() * (rb.y - lt.y) + lt.y;
        const float x = Uniform() * (rb.x - lt.x) + lt.x;
        GenParticle star(x, y, 0.0f);
        star.channel[GenParticle::Alpha] = 0.0f;
        star.channel[GenParticle::Angle] = Uniform() * 2.0f * 3.14159265f;
        // With fade-in 0.5, shown 2 and fade-out 1, the age limit is 3.5. Alpha rises from 0 to 1
        // by 0.5 and falls from 2.5 to 3.5, so the star is invisible when its age ends.
        star.processes.Add(new PAgeConst(shown + fadeIn + fadeOut));
        star.processes.Add(new PKinetic(D3DXVECTOR3(d.x * v, -d.y * v, d.z * v), D3DXVECTOR3(0, 0, 0)));
        star.processes.Add(new PFade(GenParticle::Alpha, 0.0f, fadeIn, 1.0f));
        // Spin grows with fall speed, 500 giving 1, and its sign is drawn at random.
        const float spin = v * 0.002f;
        star.processes.Add(new PSpin(platform::Rand() % 2 != 0 ? -spin : spin));
        star.processes.Add(new PFade(GenParticle::Alpha, fadeIn + shown, fadeIn + shown + fadeOut, -1.0f));
        primary.push_back(std::move(star));
    }
}

void VX_FallingStars::WriteQuads(VX_ParticlesObj* object) {
    if (!object || object->BatchCount() < 4) return;
    const float fade = Fade();
    const float s = float(starSize.value);
    const float glow = glowFactor.Derived();
    const unsigned int stars = unsigned(primary.size());
    const unsigned int trails = unsigned(std::min(secondary.size(), MaxParticles));
    object->ResizeBatch(0, stars);
    object->ResizeBatch(2, stars);
    object->ResizeBatch(1, trails);
    object->ResizeBatch(3, trails);
    // A pair is written only when both lock; whichever locked is unlocked in any case.
    const bool core = object->LockBatch(0);
    const bool halo = object->LockBatch(2);
    for (unsigned int i = 0; core && halo && i < stars; ++i) {
        // The core turns with the star's angle, while the halo is an unrotated quad scaled by the
        // glow factor: size 20 and factor 1.5 give 30.
        object->SetRotatedParticleQuad(i, primary[i], s, s, fade, firstColour);
        object->SetParticleQuad(2, i, primary[i], s * glow, fade, secondColour);
    }
    if (core) object->UnlockBatch(0);
    if (halo) object->UnlockBatch(2);
    const bool trailCore = object->LockBatch(1);
    const bool trailHalo = object->LockBatch(3);
    const float u = s * size.Derived();
    for (unsigned int i = 0; trailCore && trailHalo && i < trails; ++i) {
        object->SetParticleQuad(1, i, secondary[i], u, fade, firstColour);
        object->SetParticleQuad(3, i, secondary[i], u * glow, fade, secondColour);
    }
    if (trailCore) object->UnlockBatch(1);
    if (trailHalo) object->UnlockBatch(3);
}

void VX_FallingStars::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    // Cores go in the first list and halos in the second; the numbers must match the batches
    // filled by WriteQuads.
    DrawGlowing(renderer, object, {{0, 0}, {1, 1}}, {{3, 3}, {2, 2}});
}

// The read order is the stored layout. The version is not consulted here; the base section gets
// its own from the next header.
bool VX_FallingStars::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, fallSpeed);
    starRate.value = archive.ReadUInt();
    fallDirection.value = archive.ReadUInt();
    fallDirection.Update();
    starSize.value = archive.ReadUInt();
    ReadNotified(archive, glowFactor);
    ReadNotified(archive, shownTime);
    ReadNotified(archive, fadeInTime);
    ReadNotified(archive, fadeOutTime);
    ReadMediaQuad(archive, region);
    if (archive.Failed()) return false;
    return VX_TexParticleGenerator::Load(archive, archive.ReadSectionHeader());
}
