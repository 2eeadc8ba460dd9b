/*
 * Animates textured pictures in three ways: a still rectangle that steps through its frames, a
 * cloud of randomly walking copies, and one sprite that travels to and fro along a polyline.
 * Update advances the clocks, and for the two moving kinds it also moves the particles and
 * rewrites batch 0, so Draw just submits quads already built. BindRenderObject resets the moving
 * kinds, whose first Update then fills the batch. Each Load reads its own values and passes the
 * next section header to its base class.
 */
#include "sprites/VX_StaticAnimation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"
#include "sprites/VX_Plant.h"

namespace {

IOF_Virtual_ReaderT<VX_StaticAnimation> staticReader(u"VX_StaticAnimation");
IOF_Virtual_ReaderT<VX_BrownAnimation> brownReader(u"VX_BrownAnimation");
IOF_Virtual_ReaderT<VX_PathAnimtion> pathReader(u"VX_PathAnimtion");

// Both 0 and 1 can come out, as the CRT generator yields 0 to 32767.
float Uniform() { return float(platform::Rand()) / 32767.0f; }
float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// VX_StaticAnimation

VX_StaticAnimation::VX_StaticAnimation() {
    frameSpeed.Configure(0.01f, 0.0f, 1);
    effectLink = VX_HLSLEffectFile(EffectId, Module);
}

void VX_StaticAnimation::Update(float t, VX_ParticlesObj*) {
    AdvanceGeneratorClock(frameSpeed, t);
    if (frames.empty()) return;
    DocImageFrames& r = frames.front();
    const float a = frameSpeed.running;
    // A start time ahead of the clock means the clock was set back; without this the frame would
    // hold until the clock caught up.
    if (a - r.frameStart < 0.0f) r.frameStart = a;
    const std::size_t n = r.delays.size();
    if (n == 0) return;
    // The index may come from a longer frame list, so it is brought into range before it selects a
    // delay.
    if (r.frameIndex >= n) r.frameIndex = 0;
    // At most one frame passes per update, and the overshoot is dropped. With a delay of 0.1, a
    // start of 1.0 and a clock of 1.25, one step is taken and the next delay counts from 1.25.
    if (r.delays[r.frameIndex] < a - r.frameStart) {
        r.frameStart = a;
        // Both directions wrap: of four frames, 3 is followed by 0 going forwards, and 0 by 3 in
        // reverse.
        if (reverse.value == 0)
            r.frameIndex = unsigned((r.frameIndex + 1) % n);
        else
            r.frameIndex = r.frameIndex > 0 ? r.frameIndex - 1 : unsigned(n - 1);
    }
}

void VX_StaticAnimation::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    if (!effect) {
        DrawOnStageZero(renderer, object);
        return;
    }
    if (!renderer || !object || object->BatchCount() == 0) return;
    effect->SetTechnique("Blend_Normal");
    effect->SetTexture("Texture", FrameTexture(0));
    KVI_Timing* line = timing.Current();
    const float fade = line ? line->GetFade() : 1.0f;
    const COLORREF c = firstColour.value;
    // The effect takes components from 0 to 1 in red, green, blue, alpha order. An alpha byte of
    // 128 at fade 0.5 gives about 0.25.
    const float colour[4] = {float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f,
                             float(GetBValue(c)) / 255.0f, fade * float(firstColour.Alpha()) / 255.0f};
    effect->SetFloatArray("Color", colour, 4);
    renderer->DrawSpriteRangeFx(object->Batch(0), &effect, 0, object->QuadCount(0));
}

bool VX_StaticAnimation::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, frameSpeed);
    reverse.value = archive.ReadLong();
    // The base section is not attempted after a failed read, since its header could no longer be
    // located.
    if (archive.Failed()) return false;
    return VX_SingleRectGN::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_BrownAnimation

VX_BrownAnimation::VX_BrownAnimation() {
    frameSpeed.Configure(0.01f, 0.0f, 100);
    PointSettings();
}

// The settings and the three derived values are left out of the list on purpose: the settings hold
// addresses inside the object, so PointSettings must build them anew for the copy.
VX_BrownAnimation::VX_BrownAnimation(const VX_BrownAnimation& other)
    : VX_ParticleRctRgnGenerator(other),
      particleCount(other.particleCount),
      pictureSize(other.pictureSize),
      speedFactor(other.speedFactor),
      frameSpeed(other.frameSpeed),
      changeInterval(other.changeInterval),
      accelerationTime(other.accelerationTime) {
    PointSettings();
    // Walks in the copied particles must read this object's settings; otherwise they would depend
    // on the source object staying alive.
    for (GenParticle& p : primary)
        for (std::size_t i = 0; i < p.processes.Size(); ++i)
            if (auto* walk = dynamic_cast<PBrownian*>(p.processes[i])) walk->settings = &settings;
}

// Walks hold the address of `settings`, so rewriting the values here reaches every walk using it
// without visiting the particles.
void VX_BrownAnimation::PointSettings() {
    speedValue = speedFactor.Derived();
    intervalValue = changeInterval.Derived();
    accelerationValue = accelerationTime.Derived();
    settings = BrownianSettings{&region, &speedValue, &intervalValue, &accelerationValue};
}

int VX_BrownAnimation::FallbackEffectId() const { return GeneratorSpritesEffectId; }

void VX_BrownAnimation::BindRenderObject(VX_ParticlesObj* object) {
    VX_TexParticleGenerator::BindRenderObject(object);
    primary.clear();
    if (object) object->SetBatchCount(1);
}

void VX_BrownAnimation::Update(float t, VX_ParticlesObj* object) {
    AdvanceGeneratorClock(frameSpeed, t);
    if (!frames.empty()) frames.front().Advance(frameSpeed.running);
    // Settings are refreshed before the particles move, so a changed parameter acts in this same
    // step. The picture and the motion run on separate clocks.
    PointSettings();
    const float step = AdvanceGeneratorClock(speed, t);
    UpdateParticleList(primary, step);
    UpdateParticleList(secondary, step);
    // The account is brought down to the survivors before FillParticles asks for births, and the
    // quads come last so that new particles show at once.
    liveAccount.Hold(LiveCount());
    FillParticles();
    WriteQuads(object);
}

void VX_BrownAnimation::FillParticles() {
    const std::size_t count = std::min<std::size_t>(particleCount.value, MaxParticles);
    // Corners 0 and 3 are used as opposite corners of the region, spanning the range for random
    // positions.
    const D3DXVECTOR3& lt = region.Corner(0);
    const D3DXVECTOR3& rb = region.Corner(3);
    // Copies the allowance holds back are made in a later update, once there is room.
    const std::size_t wanted = primary.size() < count ? count - primary.size() : 0;
    // With 50 wanted and 30 present, 20 are requested; if Births grants 8, the list grows to 38
    // and the next update asks for the other 12, provided none die.
    for (std::size_t made = Births(wanted, primary.size()); made > 0; --made) {
        // Drawing y before x fixes how the random sequence is used; swapping them changes the
        // layout a given seed produces.
        const float y = Uniform() * (rb.y - lt.y) + lt.y;
        const float x = Uniform() * (rb.x - lt.x) + lt.x;
        GenParticle copy(x, y, 0.0f);
        copy.processes.Add(new PBrownian(&settings));
        primary.push_back(std::move(copy));
    }
    while (primary.size() > count) primary.pop_back();
}

void VX_BrownAnimation::WriteQuads(VX_ParticlesObj* object) {
    if (!object || object->BatchCount() == 0) return;
    const unsigned int n = unsigned(primary.size());
    object->ResizeBatch(0, n);
    if (!object->LockBatch(0)) return;
    // Without a frame there is no picture size, so the quads collapse to zero size.
    const float w = frames.empty() ? 0.0f : float(frames.front().width) * pictureSize.Derived();
    const float h = frames.empty() ? 0.0f : float(frames.front().height) * pictureSize.Derived();
    const D3DCOLOR colour = TintColour(firstColour, 1.0f);
    for (unsigned int i = 0; i < n; ++i) {
        QuadVertices quad = BuildCenteredQuad(primary[i].position, w, h);
        Paint(quad, colour);
        object->SetQuad(0, i, quad);
    }
    object->UnlockBatch(0);
}

void VX_BrownAnimation::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawOnStageZero(renderer, object);
}

bool VX_BrownAnimation::Load(VX_IOF_Archive& archive, int version) {
    particleCount.value = archive.ReadUInt();
    ReadNotified(archive, pictureSize);
    ReadNotified(archive, speedFactor);
    ReadNotified(archive, changeInterval);
    ReadNotified(archive, accelerationTime);
    // Sections before version 2 lack this value, and the speed set in the constructor stays.
    if (version >= 2) ReadNotified(archive, frameSpeed);
    if (archive.Failed()) return false;
    return VX_ParticleRctRgnGenerator::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_PathGenerator and VX_PathAnimtion

bool VX_PathGenerator::Load(VX_IOF_Archive& archive, int version) {
    path.clear();
    // One point is three 4-byte floats, hence 12.
    const std::int32_t count = archive.ReadCount(12);
    for (std::int32_t i = 0; i < count && !archive.Failed(); ++i) {
        D3DXVECTOR3 p;
        p.x = archive.ReadFloat();
        p.y = archive.ReadFloat();
        p.z = archive.ReadFloat();
        path.push_back(p);
    }
    // A point cut short by a failed read may already be in the path, so the result must be
    // discarded.
    if (archive.Failed()) return false;
    return VX_TexParticleGenerator::Load(archive, archive.ReadSectionHeader());
}

VX_PathAnimtion::VX_PathAnimtion() {
    motionSpeed.Configure(3.0f, 0.0f, 1);
    frameSpeed.Configure(0.01f, 0.0f, 100);
}

int VX_PathAnimtion::FallbackEffectId() const { return GeneratorSpritesEffectId; }

void VX_PathAnimtion::BindRenderObject(VX_ParticlesObj* object) {
    VX_TexParticleGenerator::BindRenderObject(object);
    primary.clear();
    if (object) object->SetBatchCount(1);
    cursor = 0;
    distance = 0.0f;
    backward = false;
    // Equal positions keep the first step after a rebind from being measured from where the sprite
    // stood earlier.
    if (!path.empty()) previous = current = path.front();
}

void VX_PathAnimtion::Update(float t, VX_ParticlesObj* object) {
    const float m = AdvanceGeneratorClock(motionSpeed, t);
    AdvanceGeneratorClock(frameSpeed, t);
    if (!frames.empty()) frames.front().Advance(frameSpeed.running);
    // The path position advances inside WriteQuad, so an update that can't lock a batch leaves the
    // sprite where it was although the clocks have moved.
    WriteQuad(object, m);
}

// `distance` is measured from the point at `cursor` in the direction of travel. For points at x =
// 0, 3 and 8, a step of 10 from the start uses up 3 and then 5, turns at the end and goes 2 back,
// giving x = 6.
void VX_PathAnimtion::MoveAlongPath(float m) {
    previous = current;
    const std::size_t n = path.size();
    if (n < 2) {
        if (n == 1) current = path.front();
        return;
    }
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) total += Length(path[i + 1] - path[i]);
    // If all points coincide no segment would use up any distance and the walk below would not
    // end. The negated test also catches a NaN total.
    if (!(total > 0.0)) {
        distance = 0.0f;
        cursor = 0;
        current = path.front();
        return;
    }
    if (cursor >= n) cursor = 0;
    // On a path of length 8 a round trip is 16, so a distance of 37 shrinks to 5 with the same
    // cursor and direction.
    distance += m;
    // Whole round trips change nothing: only the rest of one is walked.
    if (double(distance) > 2.0 * total) distance = float(std::fmod(double(distance), 2.0 * total));
    for (;;) {
        // Direction is settled before `end` is computed, which keeps cursor - 1 from wrapping
        // below zero and cursor + 1 inside the path.
        if (backward && cursor == 0) backward = false;
        if (!backward && cursor + 1 >= n) backward = true;
        const std::size_t end = backward ? cursor - 1 : cursor + 1;
        const float l = Length(path[end] - path[cursor]);
        if (distance <= l) {
            // Repeated points give a segment of zero length, which must not be divided by.
            current = l > 0.0f ? path[cursor] + (path[end] - path[cursor]) * (distance / l) : path[cursor];
            return;
        }
        cursor = end;
        if (backward && cursor == 0) backward = false;
        if (!backward && cursor == n - 1) backward = true;
        distance -= l;
    }
}

void VX_PathAnimtion::WriteQuad(VX_ParticlesObj* object, float m) {
    if (!object || object->BatchCount() == 0) return;
    object->ResizeBatch(0, 1);
    if (!object->LockBatch(0)) return;
    const float w = frames.empty() ? 0.0f : float(frames.front().width) * pictureSize.Derived();
    const float h = frames.empty() ? 0.0f : float(frames.front().height) * pictureSize.Derived();
    // Must run before the quad is built: both the direction and the mirroring compare `previous`
    // with `current`.
    MoveAlongPath(m);
    QuadVertices quad;
    if (orientationMode.value == 1) {
        const D3DXVECTOR3 motion = current - previous;
        const float l = Length(motion);
        // Without motion the sprite keeps upright.
        const D3DXVECTOR3 d = l > 0.0f ? motion / l : D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        // The width runs along the motion and the height at right angles to it; for motion to the
        // right the second axis is (0, -1).
        quad = BuildOrientedQuad(current, d * w, D3DXVECTOR3(d.y, -d.x, 0.0f) * h, 1.0f);
    } else {
        quad = BuildCenteredQuad(current, w, h);
    }
    bool hFlip = horizontalFlip.value != 0;
    bool vFlip = verticalFlip.value != 0;
    // Mode 2 toggles the stored flip when x falls or stays equal: going from 120 to 100 mirrors an
    // unflipped sprite and unmirrors a flipped one. Mode 3 toggles when y grows, and not at rest.
    if (orientationMode.value == 2 && previous.x - current.x >= 0.0f) hFlip = !hFlip;
    if (orientationMode.value == 3 && previous.y - current.y < 0.0f) vFlip = !vFlip;
    MirrorQuad(quad, hFlip, vFlip);
    Paint(quad, TintColour(firstColour, 1.0f));
    object->SetQuad(0, 0, quad);
    object->UnlockBatch(0);
}

void VX_PathAnimtion::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawOnStageZero(renderer, object);
}

bool VX_PathAnimtion::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, motionSpeed);
    ReadNotified(archive, pictureSize);
    orientationMode.value = archive.ReadLong();
    verticalFlip.value = archive.ReadLong();
    horizontalFlip.value = archive.ReadLong();
    if (version >= 2) ReadNotified(archive, frameSpeed);
    if (archive.Failed()) return false;
    return VX_PathGenerator::Load(archive, archive.ReadSectionHeader());
}
