#include "particles/controls/KVI_BrownAnimation.h"

#include <algorithm>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

namespace {

float Random01() { return float(platform::Rand()) / 32767.0f; }

// A speed of 75 to 100 (drawn first) in a random direction of the picture plane.
D3DXVECTOR3 RandomVelocity() {
    const float length = Random01() * 25.0f + 75.0f;
    D3DXVECTOR3 v;
    RandomDirectionInSector(&v, length, 0.0f, 360.0f);
    return v;
}

}  // namespace

IPR_Brownian::IPR_Brownian(const MediaQuad& area, const UINTSclaleTo<float>& speed,
                           const UINTSclaleTo<float>& changeRate,
                           const UINTSclaleTo<float>& smoothing)
    : area(area), speed(speed), changeRate(changeRate), smoothing(smoothing),
      velocity(RandomVelocity()), changeTimer(NextInterval()) {}

float IPR_Brownian::NextInterval() const {
    const float r = Random01();
    const float f = changeRate.Derived();
    return r * (1.5f / f - 0.5f / f) + 0.5f / f;
}

void IPR_Brownian::Steer(const D3DXVECTOR3& target) {
    const float T = smoothing.Derived();
    accelerationTime = T;
    acceleration = (target - velocity) / T;
}

bool IPR_Brownian::Update(float dt, RoutineParticle& p) {
    const D3DXVECTOR3& P0 = area.Corner(0);
    const D3DXVECTOR3& P3 = area.Corner(3);
    const D3DXVECTOR3& x = p.position;
    const bool outside = x.y > P3.y || x.y < P0.y || x.x < P0.x || x.x > P3.x;
    if (outside) {
        // Turned back once per exit: while it stays outside with its turn still running, no new
        // target is set.
        if (inside || acceleration == D3DXVECTOR3(0, 0, 0)) {
            D3DXVECTOR3 home((P0.x + P3.x) / 2 - x.x, (P0.y + P3.y) / 2 - x.y, 0 - x.z);
            D3DXVec3Normalize(&home, &home);
            Steer(home * 100.0f);
        }
        inside = false;
    } else {
        inside = true;
    }
    changeTimer -= dt;
    if (changeTimer < 0.0f) {
        changeTimer = NextInterval();
        if (inside) Steer(RandomVelocity());
    }
    accelerationTime -= dt;
    if (accelerationTime < 0.0f) {
        acceleration = D3DXVECTOR3(0, 0, 0);
        accelerationTime = 0.0f;
    }
    const float g = speed.Derived();
    const float h = dt * dt / 2;
    p.position += (velocity * dt + acceleration * h) * g;
    velocity += acceleration * dt;
    return true;
}

KVI_BrownAnimation::KVI_BrownAnimation() { clock.Configure(0.01f, 0.0f, 100u); }

void KVI_BrownAnimation::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    if (!keepGuid) FitToStage(areaEmitter.area);
    FillParticles();
}

void KVI_BrownAnimation::Restart() {
    KVI_ParticleSystemCtrl::Restart();
    FillParticles();
}

void KVI_BrownAnimation::FillParticles() {
    const std::size_t wanted = std::min(count.value, MaxCount);
    if (particles.Size() >= wanted) {
        while (particles.Size() > wanted) {
            particles.items.back().Release();
            particles.items.pop_back();
        }
        return;
    }
    // The emitter makes a bounded number per call; the show's allowance may give fewer, and the
    // rest are made as room frees.
    while (particles.Size() < wanted) {
        const auto missing = Births(std::int32_t(
            std::min<std::size_t>(wanted - particles.Size(), std::size_t(MaxEmissionPerCall))));
        if (missing <= 0) return;
        RoutineParticleList born = areaEmitter.Emit(missing);
        if (born.Empty()) return;
        for (ParticleHolder& p : born) {
            InitWanderer(*p);
            particles.Append(p);
        }
    }
}

void KVI_BrownAnimation::InitWanderer(RoutineParticle& p) {
    p.AddRoutine(RoutineHolder(new IPR_Brownian(areaEmitter.area, motionSpeed, changeRate, smoothing)),
                 false);
}

void KVI_BrownAnimation::Update(float t) {
    params.AdvanceClocks(t);
    const float step = ClockStep(t);
    particles.Update(step);
    // Wanderers the show's allowance held back are made as room frees.
    if (particles.Size() < std::min(count.value, MaxCount)) FillParticles();
    WriteSimpleQuads(float(params.size.value) * 0.01f, particles);
}

bool KVI_BrownAnimation::Load(VX_IOF_Archive& archive, int) {
    count.value = archive.ReadUInt();
    motionSpeed.SetValue(archive.ReadUInt());
    changeRate.SetValue(archive.ReadUInt());
    smoothing.SetValue(archive.ReadUInt());
    ReadMediaQuad(archive, areaEmitter.area);
    if (archive.Failed()) return false;
    return LoadSection(archive);
}

// ---- KVI_Firefly ----------------------------------------------------------------------------

namespace {

// The list's image link at index i alone (none past its end), the rest of the record kept.
VX_NamedFileLinkData OneLink(const VX_NamedFileLinkData& from, std::size_t i) {
    VX_NamedFileLinkData one = from;
    one.links.clear();
    one.path.clear();
    one.value = 0;
    if (i < from.links.size()) {
        one.links.push_back(from.links[i]);
        one.path = from.links[i].GetPath();
        one.value = from.links[i].GetValue();
    }
    return one;
}

}  // namespace

bool KVI_Firefly::NeedsScreenCopy() {
    return tracer.params.glowMode.value == 2 || params.glowMode.value == 2;
}

void KVI_Firefly::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_BrownAnimation::BindRenderObject(mech);
    tracer.params.LoadPictureTextures();
    tracer.params.LoadEffects();
    mech->SetLayerCount(2);
}

void KVI_Firefly::InitWanderer(RoutineParticle& p) {
    KVI_BrownAnimation::InitWanderer(p);
    // Drawn in their block's colours: without a colour a firefly would be black.
    p.AddRoutine(RoutineHolder(new IPR_Color(params.colours, Random01())), true);
}

void KVI_Firefly::Update(float t) {
    params.AdvanceClocks(t);
    const float step = ClockStep(t);
    particles.Update(step);
    if (particles.Size() < std::min(count.value, MaxCount)) FillParticles();
    const float size = float(params.size.value);
    if (renderObject) params.WriteQuads(particles, *renderObject, size, 1);
    tracer.Trace(particles, size, step);
    if (renderObject)
        tracer.params.WriteQuads(tracer.trail, *renderObject, float(tracer.params.size.value), 0);
}

void KVI_Firefly::Render(VX_ABRender* renderer, int& depth) {
    if (!renderObject || !renderer) return;
    // A block that glows over the screen first has the frame drawn so far handed over, as the
    // base control does: its screen glow then rewrites every pixel, and the quads after it
    // blend as usual (a swap that keeps the target would have them replace what lies below).
    // The layer counts one swap for the object: when both blocks glow over the screen, the
    // fireflies' glow is added over the trail without a second swap, the same sum.
    const bool trailOverScreen = tracer.params.glowMode.value == 2;
    const bool ownOverScreen = params.glowMode.value == 2;
    if (trailOverScreen) renderer->SwapTarget(depth, false);
    tracer.params.Draw(*renderObject, 0, *renderer);
    if (ownOverScreen && !trailOverScreen) renderer->SwapTarget(depth, false);
    if (ownOverScreen && trailOverScreen) {
        params.glowMode.value = 1;
        params.Draw(*renderObject, 1, *renderer);
        params.glowMode.value = 2;
        return;
    }
    params.Draw(*renderObject, 1, *renderer);
}

bool KVI_Firefly::Load(VX_IOF_Archive& archive, int version) {
    tracer.Load(archive);
    const std::int32_t brownVersion = archive.ReadSectionHeader();
    if (archive.Failed() || !KVI_BrownAnimation::Load(archive, brownVersion)) return false;
    if (version < 2) {
        const VX_NamedFileLinkData both = params.pictures.value;
        tracer.params.pictures.SetValue(OneLink(both, 0));
        tracer.params.colours.Assign(params.colours);
        tracer.params.effectFile = params.effectFile;
        params.pictures.SetValue(OneLink(both, 1));
    }
    return true;
}
