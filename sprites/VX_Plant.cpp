/*
 * Implements three generators that differ in what moves. The plant keeps its quad still and hands
 * a running time to its effect; the smoke emits particles on each update and rewrites their quads;
 * the animated font writes its letter quads when bound and afterwards changes only their textures.
 * Each advances a speed parameter of its own through AdvanceGeneratorClock. The smoke and the font
 * must be bound before they are updated or drawn, since binding creates the batch that their quads
 * go into.
 */
#include "sprites/VX_Plant.h"

#include "platform/win32/crt_random.h"
#include "player/CurrentDevice.h"
#include "player/VX_DocResManager.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

namespace {

IOF_Virtual_ReaderT<VX_Plant> plantReader(u"VX_Plant");
IOF_Virtual_ReaderT<VX_Smoke> smokeReader(u"VX_Smoke");
IOF_Virtual_ReaderT<VX_AnimatedFont> fontReader(u"VX_AnimatedFont");

// Both 0 and 1 can come out, as the CRT's largest random value is 32767.
float Uniform() { return float(platform::Rand()) / 32767.0f; }

void SetStageTexture(IDirect3DTexture9* texture) {
    if (IDirect3DDevice9* device = CurrentD3DDevice()) device->SetTexture(0, texture);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// VX_Plant

VX_Plant::VX_Plant() { swaySpeed.Configure(0.02f, 0.0f, 1); }

// Replaces the base step, so the particle lists are not advanced; only the time that Draw passes
// to the effect goes on.
void VX_Plant::Update(float t, VX_ParticlesObj*) { AdvanceGeneratorClock(swaySpeed, t); }

void VX_Plant::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    if (!renderer || !object || object->BatchCount() == 0) return;
    IDirect3DTexture9* texture = FrameTexture(0);
    if (!effect) {
        SetStageTexture(texture);
        renderer->DrawSpriteRangeFx(object->Batch(0), nullptr, 0, object->QuadCount(0));
        return;
    }
    effect->SetTechnique("Main");
    effect->SetTexture("Texture", texture);
    // The running total is already scaled, so a new speed changes the pace from then on without a
    // jump. A time that goes back adds a step of 0 and leaves the total as it is.
    effect->SetFloat("Time", swaySpeed.running);
    effect->SetFloat("Frequency", frequency.Derived());
    effect->SetFloat("WMagnitude", wMagnitude.Derived());
    effect->SetFloat("BMagnitude", bMagnitude.Derived());
    KVI_Timing* line = timing.Current();
    // The timing's fade counts only in clock mode 1 and with a current line; otherwise the picture
    // keeps full alpha.
    const float alpha = timing.clockMode.value == 1 && line ? line->GetFade() : 1.0f;
    const float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
    effect->SetFloatArray("color", colour, 4);
    renderer->DrawSpriteRangeFx(object->Batch(0), &effect, 0, object->QuadCount(0));
}

bool VX_Plant::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, swaySpeed);
    ReadNotified(archive, frequency);
    ReadNotified(archive, wMagnitude);
    ReadNotified(archive, bMagnitude);
    if (archive.Failed()) return false;
    // The base section's header follows directly after the four values above, so the reads must
    // keep this order.
    return VX_SingleRectGN::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_Smoke

VX_Smoke::VX_Smoke() = default;

void VX_Smoke::BindRenderObject(VX_ParticlesObj* object) {
    VX_StaticGenerator::BindRenderObject(object);
    if (object) object->SetBatchCount(1);
    // A hundred steps of 0.05 s instead of one of 5 s, so that the puffs are born at different
    // moments. No quads are written here; the next Update does that.
    for (int i = 0; i < 100; ++i) Emit(0.05f);
}

void VX_Smoke::Update(float t, VX_ParticlesObj* object) {
    Emit(AdvanceGeneratorClock(originSpeed, t));
    if (!particles.empty()) WritePuffs(object);
}

OriginParticle VX_Smoke::NewParticle() {
    OriginParticle p = VX_ParticleOriginGenerator::NewParticle();
    const float lifetime = p.life;
    p.acceleration.x = wind.Derived();
    p.AddBehaviour(OriginParticle::Move);
    // A puff that lives 4 s gets a rate of 0.25, so longer-lived puffs grow more slowly. A life of
    // zero or less gets 0 instead of a division by zero.
    p.AddBehaviour(OriginParticle::Grow, lifetime > 0.0f ? 1.0f / lifetime : 0.0f);
    p.size = 0.5f;
    p.AddBehaviour(OriginParticle::FadeIn, 5.0f * Fade(), 0.8f * lifetime);
    // WritePuffs multiplies the tint by this alpha, so a puff starts out fully transparent.
    p.alpha = 0.0f;
    p.AddBehaviour(OriginParticle::FadeOut, 1.0f, lifetime);
    // Gives a value from -50 to 50, so puffs turn either way; a draw of 0.25 gives -25.
    p.AddBehaviour(OriginParticle::Spin, Uniform() * 100.0f - 50.0f);
    D3DXMATRIX turn;
    // D3DX takes radians: a draw of 0.25 is 90 degrees, about 1.571.
    D3DXMatrixRotationZ(&turn, Uniform() * 360.0f * 3.14159265f / 180.0f);
    const D3DXVECTOR3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
    // Turning both unit axes by the same matrix keeps them perpendicular and of length 1.
    // WritePuffs relies on that, as it sets the puff's size by the scale factor alone.
    D3DXVec3TransformCoord(&p.axisX, &x, &turn);
    D3DXVec3TransformCoord(&p.axisY, &y, &turn);
    return p;
}

void VX_Smoke::WritePuffs(VX_ParticlesObj* object) {
    if (!object || object->BatchCount() == 0) return;
    const unsigned int n = unsigned(std::min(particles.size(), MaxParticles));
    object->ResizeBatch(0, n);
    if (!object->LockBatch(0)) return;
    const float side = float(particleSize.value);
    for (unsigned int i = 0; i < n; ++i) {
        const OriginParticle& p = particles[i];
        // With a particle size of 40 and a new puff's 0.5 the factor is 20, so the corners lie 10
        // from the centre along each axis.
        QuadVertices quad = BuildOrientedQuad(p.position, p.axisX, p.axisY, side * p.size);
        Paint(quad, TintColour(firstColour, p.alpha));
        object->SetQuad(0, i, quad);
    }
    object->UnlockBatch(0);
}

void VX_Smoke::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    DrawOnStageZero(renderer, object);
}

bool VX_Smoke::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, wind);
    if (archive.Failed()) return false;
    return VX_ParticleOriginGenerator::Load(archive, archive.ReadSectionHeader());
}

// ---------------------------------------------------------------------------------------------
// VX_AnimatedFont

VX_AnimatedFont::VX_AnimatedFont() { frameSpeed.Configure(0.01f, 0.0f, 1); }

void VX_AnimatedFont::BindRenderObject(VX_ParticlesObj* object) {
    VX_StaticGenerator::BindRenderObject(object);
    if (object) object->SetBatchCount(1);
    // Emptied first, so that binding again does not append a second set of frames. The frames must
    // be in place before WriteLetterQuads, which takes the letter count and the quad sizes from
    // them; without a document there are no letters.
    letterFrames.clear();
    if (VX_DocResManager* document = GetCurrentResManager())
        for (const VX_ImageFileLink& link : letterImages)
            letterFrames.push_back(document->GetModuleImageSequence(link));
    WriteLetterQuads(object);
    SetTransform(object);
}

void VX_AnimatedFont::WriteLetterQuads(VX_ParticlesObj* object) {
    if (!object || object->BatchCount() == 0) return;
    // Only letters with a stored position get a quad, so no quad is drawn unwritten.
    const unsigned int n = unsigned(std::min(LetterCount(), MaxParticles));
    // Done before the test for n == 0, so that a batch without letters also has its count set to
    // 0.
    object->ResizeBatch(0, n);
    if (n == 0 || !object->LockBatch(0)) return;
    for (unsigned int i = 0; i < n; ++i) {
        // Frames and positions are paired by index, and the size is read only here, not again as
        // the frames advance.
        const DocImageFrames& f = letterFrames[i];
        object->SetQuad(0, i, BuildCornerQuad(primary[i].position, float(f.width), float(f.height)));
    }
    object->UnlockBatch(0);
}

void VX_AnimatedFont::SetTransform(VX_ParticlesObj* object) {
    const D3DXVECTOR3& p = position.value;
    D3DXMATRIX to, scaling, back, m;
    // Moving the anchor to the origin, scaling and moving back keeps the anchor in place. With the
    // anchor at x = 100 and a scale of 0.5, a point at 140 goes to 40, then 20, then 120.
    D3DXMatrixTranslation(&to, -p.x, -p.y, -p.z);
    const float s = scale.Derived();
    D3DXMatrixScaling(&scaling, s, s, s);
    D3DXMatrixTranslation(&back, p.x, p.y, p.z);
    D3DXMatrixMultiply(&m, &to, &scaling);
    D3DXMatrixMultiply(&m, &m, &back);
    if (object && object->BatchCount() > 0) {
        object->Batch(0).local = m;
        object->Batch(0).world = m;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        D3DXVECTOR3 out;
        // Computed from layoutQuad and not from the previous bounds, so repeated calls do not
        // scale the result twice.
        D3DXVec3TransformCoord(&out, &layoutQuad.Corner(i), &m);
        bounds.corners[i].value = out;
    }
}

void VX_AnimatedFont::Update(float t, VX_ParticlesObj*) {
    AdvanceGeneratorClock(frameSpeed, t);
    // Advance gets the running total, not the step. The base Update is not called, so the letter
    // positions in primary stay as they are.
    for (DocImageFrames& f : letterFrames) f.Advance(frameSpeed.running);
}

void VX_AnimatedFont::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    if (!renderer || !object || object->BatchCount() == 0) return;
    const unsigned int n = object->QuadCount(0);
    ComHolder<ID3DXEffect>* fx = effect ? &effect : nullptr;
    unsigned int first = 0;
    // Only neighbours are joined: textures A, A, B, A give three draws, at 0 with 2 quads, at 2
    // with 1 and at 3 with 1. Quad and frame share an index, and since WriteLetterQuads sets no
    // more quads than there are frames, letterFrames must not shrink between binding and drawing.
    while (first < n) {
        IDirect3DTexture9* texture = letterFrames[first].CurrentTexture();
        unsigned int count = 1;
        while (first + count < n && letterFrames[first + count].CurrentTexture() == texture) ++count;
        SetStageTexture(texture);
        renderer->DrawSpriteRangeFx(object->Batch(0), fx, first, count);
        first += count;
    }
}

bool VX_AnimatedFont::Load(VX_IOF_Archive& archive, int version) {
    text.value = archive.ReadWString();
    ReadNotified(archive, frameSpeed);
    ReadNotified(archive, scale);
    layout1.value = archive.ReadUInt();
    layout2.value = archive.ReadUInt();
    layout3.value = archive.ReadUInt();
    layout4.value = archive.ReadLong();
    const std::int32_t entries = archive.ReadCount(2 + 4 + 8);
    // The failure test on each pass ends the loop at the first failed read, whatever count was
    // announced.
    for (std::int32_t i = 0; i < entries && !archive.Failed(); ++i) {
        const char16_t letter = char16_t(archive.ReadShort());
        // A letter that occurs twice keeps the later key.
        letterMap[letter] = ReadResourceKey(archive);
    }
    archive.ReadImageLinkVector(letterImages);
    if (archive.Failed()) return false;
    return VX_StaticGenerator::Load(archive, archive.ReadSectionHeader());
}
