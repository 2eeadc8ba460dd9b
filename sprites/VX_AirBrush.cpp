/*
 * Animates particles whose places were painted beforehand and loaded from the archive, instead of
 * spawning new ones. Loading fills the painted list, and ShowPainted releases it in portions as
 * the live allowance permits, preparing each particle once through StartPainted. The first `shown`
 * entries are the ones stepped and written as quads, which are then drawn through a mask. The
 * brushes differ in what changes per step: glints that grow and shrink, an animated image,
 * twinkling sizes, or a curtain displaced by three sine waves.
 */
#include "sprites/VX_AirBrush.h"

#include <cmath>

#include "platform/win32/crt_random.h"
#include "player/VX_DocResManager.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

namespace {

IOF_Virtual_ReaderT<VX_Bling> blingReader(u"VX_Bling");
IOF_Virtual_ReaderT<VX_CustomAirBrush> customReader(u"VX_CustomAirBrush");
IOF_Virtual_ReaderT<VX_TwinklingStars> twinklingReader(u"VX_TwinklingStars");
IOF_Virtual_ReaderT<VX_Aurora> auroraReader(u"VX_Aurora");

constexpr float Pi = 3.14159265358979f;

// A count read as an unsigned value for items of at least minBytes each; one the bytes left
// cannot hold fails the stream and gives 0.
std::uint32_t ReadItemCount(VX_IOF_Archive& archive, std::uint64_t minBytes) {
    // The product is taken in 64 bits because in 32 bits a huge count could wrap and pass:
    // 0x10000000 items of 16 bytes would come to 0. With 100 bytes left and 16 per item, 6 items
    // pass and 7 fail. The check runs before the caller loops over the count.
    const std::uint32_t count = archive.ReadUInt();
    if (archive.Failed()) return 0;
    if (std::uint64_t(count) * minBytes > archive.Remaining()) {
        archive.Fail("a painted particle list does not fit in the bytes left");
        return 0;
    }
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// VX_AirBrush

void VX_AirBrush::BindRenderObject(VX_ParticlesObj* object) {
    VX_TexParticleGenerator::BindRenderObject(object);
    EnsureMaskTarget();
    if (object) object->SetBatchCount(1);
    ShowPainted();
}

// Returns true when more particles joined, so a caller with otherwise unchanged quads knows to
// write them again. `shown` only grows here, and it never restarts a particle that is already
// showing. The grant must not exceed the amount asked for, since `shown` is used as an index bound
// on the painted list.
bool VX_AirBrush::ShowPainted() {
    // The account learns what is already held before it is asked for more.
    liveAccount.Hold(LiveCount());
    const std::size_t stored = std::min(painted.size(), MaxParticles);
    if (shown >= stored) return false;
    const std::size_t from = shown;
    shown += liveAccount.GrantStep(stored - shown);
    for (std::size_t i = from; i < shown; ++i) StartPainted(painted[i]);
    return shown > from;
}

void VX_AirBrush::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawMasked(renderer, object, FrameTexture(0));
}

float VX_AirBrush::Fade() const {
    KVI_Timing* line = timing.Current();
    return line ? line->GetFade() : 1.0f;
}

void VX_AirBrush::WriteQuads() {
    if (!renderObject) return;
    const unsigned int n = unsigned(shown);
    // The batch is sized before the lock, as the quads are written by index up to n.
    renderObject->ResizeBatch(0, n);
    if (!renderObject->LockBatch(0)) return;
    const float size = float(brushSize.value);
    const float fade = Fade();
    for (unsigned int i = 0; i < n; ++i)
        renderObject->SetRotatedParticleQuad(i, painted[i], size, size * aspect, fade, firstColour);
    renderObject->UnlockBatch(0);
}

// Each class reads its own fields first, then the header of its base section, whose version is
// passed on to the base. The order of the reads is the file format. Particles read before a
// failure remain in the list although false is returned.
bool VX_AirBrush::Load(VX_IOF_Archive& archive, int version) {
    brushSize.value = archive.ReadUInt();
    if (version >= 2) {
        // The smallest item is 16 bytes: three floats of position and the count of its channel
        // values.
        const std::uint32_t count = ReadItemCount(archive, 16);
        for (std::uint32_t k = 0; k < count && !archive.Failed(); ++k) {
            GenParticle p;
            p.position.x = archive.ReadFloat();
            p.position.y = archive.ReadFloat();
            p.position.z = archive.ReadFloat();
            // From version 3 on an entry is two floats, 8 bytes; version 2 stores one float, 4
            // bytes.
            const std::uint32_t pairs = ReadItemCount(archive, version >= 3 ? 8 : 4);
            for (std::uint32_t i = 0; i < pairs && !archive.Failed(); ++i) {
                const float first = archive.ReadFloat();
                const float second = version >= 3 ? archive.ReadFloat() : 0.0f;
                // Entry i fills channels i and 5 + i, so the second float of entry 1 lands in
                // channel 6 and that of entry 4 in channel 9. Further entries are still read,
                // which keeps the stream in position, but they are not stored.
                if (i < 5) {
                    p.channel[i] = first;
                    if (version >= 3) p.channel[5 + i] = second;
                }
            }
            if (version == 2) p.channel[9] = 0.0f;
            // Particles over the limit are read and dropped for the same reason, so the base
            // section is still found where it starts.
            if (painted.size() < MaxParticles) painted.push_back(std::move(p));
        }
    } else {
        // The oldest layout has positions only, 12 bytes each; the channels keep their defaults.
        const std::int32_t count = archive.ReadCount(12);
        for (std::int32_t k = 0; k < count && !archive.Failed(); ++k) {
            GenParticle p;
            p.position.x = archive.ReadFloat();
            p.position.y = archive.ReadFloat();
            p.position.z = archive.ReadFloat();
            if (painted.size() < MaxParticles) painted.push_back(std::move(p));
        }
    }
    if (archive.Failed()) return false;
    return VX_TexParticleGenerator::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_Bling

VX_Bling::VX_Bling() {
    processSpeed.Configure(0.02f, 0.0f, 1);
    rotationSpeed.Configure(0.02f, 0.0f, 1);
}

float VX_Bling::AttachProcesses(GenParticle& p) const {
    const float g = growTime.Derived();
    const float s = shrinkTime.Derived();
    const float t = g + s;
    p.channel[GenParticle::Life] = 0.0f;
    // Without a growing phase the size starts full, because nothing would raise it from 0.
    p.channel[GenParticle::Size] = g > 0.0f ? 0.0f : 1.0f;
    // With both times 0 there is no cycle: no process is added, the division by t is avoided and
    // the size stays at 1.
    if (!(t > 0.0f)) return 0.0f;
    p.processes.Add(new PLifeConst(1.0f / t));
    if (g > 0.0f) p.processes.Add(new PSteady(GenParticle::Size, 0.0f, g / t, 1.0f / g));
    if (s > 0.0f) p.processes.Add(new PSteady(GenParticle::Size, g / t, g / t + s / t, -1.0f / s));
    return t;
}

void VX_Bling::BindRenderObject(VX_ParticlesObj* object) {
    // Calls the generator's version directly, since the air brush's own would set one batch and
    // this brush writes two.
    VX_TexParticleGenerator::BindRenderObject(object);
    if (object) object->SetBatchCount(2);
    EnsureMaskTarget();
    ShowPainted();
}

void VX_Bling::StartPainted(GenParticle& p) {
    const float period = AttachProcesses(p);
    // A random start within the cycle keeps the glints from pulsing together. With a period of 4
    // and a draw of 16384, about 2 is run ahead, in ten slices of 0.2. A period of 0 has no
    // processes to run.
    const float d = float(platform::Rand()) / 32767.0f * period;
    for (int k = 0; k < 10; ++k)
        for (std::size_t i = 0; i < p.processes.Size(); ++i) p.processes[i]->Apply(d / 10.0f, p);
}

void VX_Bling::Update(float t, VX_ParticlesObj* object) {
    ShowPainted();
    const float s = AdvanceGeneratorClock(processSpeed, t);
    AdvanceGeneratorClock(rotationSpeed, t);
    const float turned = rotationSpeed.running;
    for (std::size_t i = 0; i < shown; ++i) {
        GenParticle& p = painted[i];
        // A finished particle begins its next cycle from life 0, without a new random offset; its
        // place, angle and size factor are untouched.
        if (!p.Step(s)) {
            p.ClearProcesses();
            AttachProcesses(p);
        }
    }
    // Particles have been stepped by now, so the animation keeps its pace even when there is
    // nothing to write to.
    if (!object || object->BatchCount() < 2) return;
    const unsigned int n = unsigned(shown);
    object->ResizeBatch(0, n);
    object->ResizeBatch(1, n);
    const bool locked0 = object->LockBatch(0);
    const bool locked1 = object->LockBatch(1);
    const float m = minimumSize.Derived();
    const float fade = Fade();
    for (unsigned int i = 0; i < n && locked0 && locked1; ++i) {
        const GenParticle& p = painted[i];
        // The particle's own angle plus the common running turn, in radians, so all glints rotate
        // at the same speed.
        const float angle = p.channel[9] + turned;
        const D3DXVECTOR3 ax(std::cos(angle), std::sin(angle), 0.0f);
        const D3DXVECTOR3 ay(-std::sin(angle), std::cos(angle), 0.0f);
        // The minimum size lifts the bottom of the range and leaves its top at 1: with m 0.2, a
        // size of 0.5 becomes 0.8 * 0.5 + 0.2 = 0.6. Channel 6 then scales each particle
        // separately.
        const float size = ((1.0f - m) * p.channel[GenParticle::Size] + m) *
                           float(brushSize.value) * p.channel[6];
        const QuadVertices quad = BuildOrientedQuad(p.position, ax, ay, size);
        const float alpha = fade * p.channel[GenParticle::Alpha];
        // Both batches get the same geometry and differ only in the tint.
        QuadVertices back = quad, front = quad;
        Paint(back, TintColour(secondColour, alpha));
        Paint(front, TintColour(firstColour, alpha));
        object->SetQuad(0, i, back);
        object->SetQuad(1, i, front);
    }
    // Whichever of the pair locked is unlocked, also when the other did not.
    if (locked0) object->UnlockBatch(0);
    if (locked1) object->UnlockBatch(1);
}

void VX_Bling::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawJoinedMask(1, renderer, object);
    ComposeMask(renderer);
}

bool VX_Bling::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, processSpeed);
    ReadNotified(archive, shrinkTime);
    ReadNotified(archive, growTime);
    // Older sections end after the three speeds and times, so rotation and minimum size keep their
    // present values.
    if (version >= 2) {
        ReadNotified(archive, rotationSpeed);
        ReadNotified(archive, minimumSize);
    }
    if (archive.Failed()) return false;
    return VX_AirBrush::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_CustomAirBrush

VX_CustomAirBrush::VX_CustomAirBrush() { frameSpeed.Configure(0.01f, 0.0f, 1); }

void VX_CustomAirBrush::BindRenderObject(VX_ParticlesObj* object) {
    VX_AirBrush::BindRenderObject(object);
    if (VX_DocResManager* document = GetCurrentResManager()) {
        imageFrames = document->GetAnimatedTexture(image);
        // The aspect sets the quad height, so it has to be known before WriteQuads below runs.
        aspect = imageFrames.aspect;
    }
    WriteQuads();
}

void VX_CustomAirBrush::Update(float t, VX_ParticlesObj*) {
    // The particles do not move, so the quads are rewritten only when more have joined; the
    // animation comes from changing the texture.
    if (ShowPainted()) WriteQuads();
    AdvanceGeneratorClock(frameSpeed, t);
    imageFrames.Advance(frameSpeed.running);
}

void VX_CustomAirBrush::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawMasked(renderer, object, imageFrames.CurrentTexture());
}

bool VX_CustomAirBrush::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadImageFileLink(image);
    ReadNotified(archive, frameSpeed);
    if (archive.Failed()) return false;
    return VX_AirBrush::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_TwinklingStars

VX_TwinklingStars::VX_TwinklingStars() { twinkleSpeed.Configure(0.01f, 1.0f, 0); }

void VX_TwinklingStars::StartPainted(GenParticle& p) {
    // Takes the size the particle has when it joins as an argument, so the loaded channels must be
    // in place before this runs.
    p.processes.Add(new PTwinkle(GenParticle::Size, 0.0f, p.channel[GenParticle::Size], 0.0f));
}

void VX_TwinklingStars::Update(float t, VX_ParticlesObj*) {
    ShowPainted();
    const float step = AdvanceGeneratorClock(twinkleSpeed, t);
    for (std::size_t i = 0; i < shown; ++i) painted[i].Step(step);
    // The sizes change with every step, so the quads are written each time, whether or not
    // particles joined.
    WriteQuads();
}

bool VX_TwinklingStars::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, twinkleSpeed);
    if (archive.Failed()) return false;
    return VX_AirBrush::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_Aurora

VX_Aurora::VX_Aurora() {
    wave1Speed.Configure(0.03f, 0.0f, 1);
    wave2Speed.Configure(0.03f, 0.0f, 1);
    wave3Speed.Configure(0.03f, 0.0f, 1);
}

void VX_Aurora::BindRenderObject(VX_ParticlesObj* object) {
    VX_TexParticleGenerator::BindRenderObject(object);
    if (object) object->SetBatchCount(1);
    EnsureMaskTarget();
    ShowPainted();
}

void VX_Aurora::Update(float t, VX_ParticlesObj*) {
    ShowPainted();
    AdvanceGeneratorClock(wave1Speed, t);
    AdvanceGeneratorClock(wave2Speed, t);
    AdvanceGeneratorClock(wave3Speed, t);
    WriteCurtain();
}

// Writes one quad per particle, with height, opacity and sideways shift each driven by its own
// wave. Nothing is stored back in the particles, so the picture depends only on the loaded data
// and the running clocks.
void VX_Aurora::WriteCurtain() {
    if (!renderObject) return;
    const unsigned int n = unsigned(shown);
    renderObject->ResizeBatch(0, n);
    if (!renderObject->LockBatch(0)) return;
    // The direction is in whole degrees; 0 shifts along x and 90 along y.
    const float direction = float(waveDirection.value) * Pi / 180.0f;
    const D3DXVECTOR3 d(std::cos(direction), std::sin(direction), 0.0f);
    for (unsigned int i = 0; i < n; ++i) {
        GenParticle& p = painted[i];
        // No process steps this channel in this brush, so the loaded value serves as a fixed phase
        // that sets each particle's place on the waves.
        const float s0 = p.channel[GenParticle::Life];
        // The wave swings around 1: an amplitude of 0.3 gives factors from 0.7 to 1.3 on the
        // height. The next wave is built the same way.
        const float h = std::sin(s0 / wave1Length.Derived() + wave1Speed.running) *
                            wave1Amplitude.Derived() + 1.0f;
        const float a = std::sin(s0 / wave2Length.Derived() + wave2Speed.running) *
                            wave2Amplitude.Derived() + 1.0f;
        // This one swings around 0, as it is a distance and not a factor.
        const float w = std::sin(s0 / wave3Length.Derived() + wave3Speed.running) *
                        wave3Amplitude.Derived();
        const D3DXVECTOR3 stored = p.position;
        p.position += d * w;
        renderObject->SetRotatedParticleQuad(i, p, float(brushSize.value), h * float(height.value),
                                             a, firstColour);
        // The shift was only for this quad; left in place it would add up from step to step and
        // the curtain would drift.
        p.position = stored;
    }
    renderObject->UnlockBatch(0);
}

void VX_Aurora::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawJoinedMask(0, renderer, object);
    ComposeMask(renderer);
}

bool VX_Aurora::Load(VX_IOF_Archive& archive, int version) {
    // The height and the direction are plain values read around the nine wave settings, in exactly
    // this order.
    height.value = archive.ReadUInt();
    ReadNotified(archive, wave1Speed);
    ReadNotified(archive, wave1Amplitude);
    ReadNotified(archive, wave1Length);
    ReadNotified(archive, wave2Speed);
    ReadNotified(archive, wave2Amplitude);
    ReadNotified(archive, wave2Length);
    ReadNotified(archive, wave3Speed);
    ReadNotified(archive, wave3Amplitude);
    ReadNotified(archive, wave3Length);
    waveDirection.value = archive.ReadUInt();
    if (archive.Failed()) return false;
    return VX_AirBrush::Load(archive, archive.ReadSectionHeader());
}
