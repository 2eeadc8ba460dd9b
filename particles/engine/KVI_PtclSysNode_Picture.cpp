/*
 * Draws each particle of a node as one textured quad. PrepareResources must run first, since it
 * loads the effect and frames and derives the size and height that WriteQuads reads. Emit then
 * moves the picture and the particles, FillMeshes writes the quads and Render draws them. Filling
 * and drawing are separate passes that each take one index per picture node from a running
 * counter, so both must meet the nodes in the same order for a node to draw the mesh it filled.
 */
#include "particles/engine/KVI_PtclSysNode_Picture.h"

#include <algorithm>
#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "particles/engine/PhysicsParams.h"
#include "particles/engine/PtclTr_Basic.h"
#include "player/VX_DocResManager.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// Store writes this same string in its section header, so the two must change together.
IOF_Virtual_ReaderT_II<KVI_PtclSysNode_Picture, KVI_IOF_Item> pictureReader(
    u"KVI_PtclSysNode_Picture");

// A colour channel: value x factor, held to 0..255 (a factor above 1 saturates).
std::uint32_t Channel(float value, float factor) { return ptcl::Channel(value * factor); }

// The matrix's translation is dropped and the result is not normalised, so scale in the matrix
// still reaches the quad.
D3DXVECTOR3 Direction(const D3DXVECTOR3& d, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &d, &m);
    return out;
}

}  // namespace

KVI_PtclSysNode_Picture::KVI_PtclSysNode_Picture() {
    physics = VX_SafePtr<KVI_PtclSysPhys_Points>(new KVI_PtclSysPhys_ConstPntGroup());
    texture.speed.Configure(0.01f, 0.0f, 100u);
}

void KVI_PtclSysNode_Picture::PrepareResources() {
    effect.Release();
    if (VX_DocResManager* document = GetCurrentResManager())
        document->GetEffect(effect, effectFile);
    texture.LoadFrames();
    texture.PremultiplyFrames();
    if (texture.frameSets.empty()) return;
    const TextureFrames& first = texture.frameSets.front();
    // Once the image width is filled in, the size is no longer 0, so a later call keeps it and
    // Store writes the number.
    if (size.value == 0) size.SetValue(first.imageWidth);
    const KVI_TextureSRC* source = texture.value.Get();
    const float c1 = source ? float(std::max<std::uint32_t>(source->columns, 1)) : 1.0f;
    const float c2 = source ? float(std::max<std::uint32_t>(source->rows, 1)) : 1.0f;
    // The cell's height for a width of 1: a sheet of 4 columns and 2 rows with aspect 0.5 gives 4
    // * 0.5 / 2 = 1, a square cell.
    yAxis.y = c1 * first.aspect / c2;
}

void KVI_PtclSysNode_Picture::Reset() {
    if (physics) physics->Clear();
    KVI_PtclSys_Node::Reset();
    texture.speed.running = 0.0f;
    for (TextureFrames& frames : texture.frameSets) frames.Rewind();
}

int KVI_PtclSysNode_Picture::Emit(float dt) {
    texture.Advance(dt);
    Advanced(dt);
    return 1;
}

void KVI_PtclSysNode_Picture::AttachEffects(TransformParticle& particle) {
    particle.transforms.push_back(TransformHolder(new PtclTr_InheritAge()));
    particle.transforms.push_back(TransformHolder(
        new KVI_PtclSysEffect<KVI_PtclSysEffect_Rotation>(rotation)));
    KVI_PtclSysNode_Emitter::AttachEffects(particle);
}

void KVI_PtclSysNode_Picture::WriteQuads(CountedMesh& mesh) const {
    const std::size_t n = physics ? physics->particles.size() : 0;
    DX_V::PCT* v = mesh.LockQuads(n);
    if (!v) return;
    const float s = float(size.value);
    float U = 1.0f, V = 1.0f;
    if (!texture.frameSets.empty()) {
        U = texture.frameSets.front().uExtent;
        V = texture.frameSets.front().vExtent;
    }
    float uL = 0.0f, uR = U, vT = 0.0f, vB = V;
    // Flipping swaps texture coordinates and leaves the corners alone, so the vertex order stays
    // the same.
    if (flipHorizontal.value) std::swap(uL, uR);
    if (flipVertical.value) std::swap(vT, vB);
    const std::vector<ULONG>& list = colour.colours.value;
    const ULONG base = list.empty() ? 0x00FFFFFFu : list.front();
    const float alphaByte = float(colour.transparency.Derived());
    const D3DXVECTOR3 sx = xAxis * s, sy = yAxis * s;
    // Two triangles make a quad. The loop indexes the particles by this count, so it must not
    // exceed their number.
    const std::size_t quads = std::size_t(mesh.primitives / 2);
    // The particles moved since the last fill: their ancestors' matrices are taken afresh.
    ancestors.Clear();
    for (std::size_t i = 0; i < quads; ++i) {
        const TransformParticle& p = *physics->particles[i];
        const D3DXMATRIX w = ancestors.WorldMatrix(p);
        const D3DXVECTOR3 m(w._41, w._42, w._43);
        // Half edges around the centre: with size 64 and an identity matrix, a is (32, 0, 0).
        const D3DXVECTOR3 a = Direction(sx, w) * 0.5f;
        const D3DXVECTOR3 b = Direction(sy, w) * 0.5f;
        // The stored colour has red in its low byte while D3DCOLOR has it at bit 16, so red and
        // blue change places: 0x000000FF comes out as 0x00FF0000 below the alpha.
        const D3DCOLOR c = (Channel(alphaByte, ancestors.EffectiveOpacity(p)) << 24) |
                           (Channel(float(base & 0xFF), p.color.x) << 16) |
                           (Channel(float((base >> 8) & 0xFF), p.color.y) << 8) |
                           Channel(float((base >> 16) & 0xFF), p.color.z);
        const D3DXVECTOR3 q0 = m - a + b, q1 = m - a - b, q2 = m + a + b, q3 = m + a - b;
        // The corners on the +b side take vB, so the image's v coordinate grows along yAxis.
        v[4 * i + 0] = {q0.x, q0.y, q0.z, c, uL, vB};
        v[4 * i + 1] = {q1.x, q1.y, q1.z, c, uL, vT};
        v[4 * i + 2] = {q2.x, q2.y, q2.z, c, uR, vB};
        v[4 * i + 3] = {q3.x, q3.y, q3.z, c, uR, vT};
    }
    mesh.vertices.buffer->Unlock();
}

void KVI_PtclSysNode_Picture::FillMeshes(std::vector<CountedMesh>& meshes, int& counter) {
    // The index is taken before the range check, so a node that writes nothing still uses up its
    // place and later nodes stay aligned.
    const int index = counter++;
    if (index < 0 || std::size_t(index) >= meshes.size()) return;
    WriteQuads(meshes[std::size_t(index)]);
}

const char* KVI_PtclSysNode_Picture::Technique() const {
    IDirect3DTexture9* current =
        texture.frameSets.empty() ? nullptr : texture.frameSets.front().CurrentTexture();
    return current && IsTaggedPremultiplied(current) ? "BlendNormal_AlphaPM" : "BlendNormal";
}

void KVI_PtclSysNode_Picture::Render(std::vector<CountedMesh>& meshes, int& counter,
                                     VX_ABRender*, int&) {
    const int index = counter++;
    if (index < 0 || std::size_t(index) >= meshes.size() || !effect) return;
    IDirect3DTexture9* current =
        texture.frameSets.empty() ? nullptr : texture.frameSets.front().CurrentTexture();
    effect->SetTexture("Texture0", current);
    meshes[std::size_t(index)].DrawWithEffect(effect.Get(), Technique());
}

bool KVI_PtclSysNode_Picture::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadFileLink(effectFile);
    ReadTextureSrcParam(archive, texture);
    size.AssignValue(archive.ReadUInt());
    flipVertical.AssignValue(archive.ReadLong());
    flipHorizontal.AssignValue(archive.ReadLong());
    ReadParticleColorParams(archive, colour);
    // Version 1 keeps the physics here, followed directly by the node section; other versions go
    // through the emitter section.
    if (version == 1) {
        physics = ptcl::KeepIf<KVI_PtclSysPhys_Points>(archive.ReadPhysics());
        return LoadNodeSection(archive, archive.ReadSectionHeader());
    }
    return KVI_PtclSysNode_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysNode_Picture::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysNode_Picture", 3);
    archive.WriteFileLink(effectFile);
    if (const KVI_TextureSRC* source = texture.value.Get()) source->Store(archive);
    const std::uint32_t speed = texture.speed.value;
    archive.Stream()->WriteUInt(&speed);
    archive.Stream()->WriteInt(&texture.reverse.value);
    archive.Stream()->WriteUInt(&size.value);
    archive.Stream()->WriteLong(&flipVertical.value);
    archive.Stream()->WriteLong(&flipHorizontal.value);
    WriteParticleColorParams(archive, colour);
    StoreEmitterSection(archive);
}
