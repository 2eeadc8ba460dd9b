/*
 * Draws a flat textured quad for each particle of the leaf's geometry, with an optional blurred
 * glow beneath, and reads and writes the leaf's settings. SpawnForParticle gives new particles
 * their colour over life, Advance steps them, UpdateParticles turns them into quads in one mesh
 * element, and Render draws that element. UpdateParticles and Render each take one place from the
 * running index, matching the 1 that Advance returns, so the three must agree. PrepareResources
 * loads the frames, sizes the glow surface and fetches the effect it blurs with. Load and
 * StoreLeafSection must keep the same field order.
 */
#include "particles/engine/KVI_PSTree_Leaf.h"

#include <algorithm>
#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Basic.h"
#include "platform/win32/crt_random.h"
#include "player/VX_DocResManager.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/RenderContext.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

// The string is the same one StoreLeafSection writes at the head of its section, so change both
// together.
IOF_Virtual_ReaderT_II<KVI_PSTree_Leaf, KVI_IOF_Item> leafReader(u"KVI_PSTree_Leaf");

// Extra blur rounds past this add nothing visible and would only stall the frame.
constexpr int MaxBlurRounds = 16;

// A static inside the function is built on first call, so it does not depend on the order in which
// other files' globals are constructed.
const VX_HLSLEffectFile& BlurEffectLink() {
    static const VX_HLSLEffectFile link{202, u"common_res.dll"};
    return link;
}

}  // namespace

KVI_PSTree_Leaf::KVI_PSTree_Leaf() {
    texture.speed.Configure(0.01f, 0.0f, 100u);
    stretch.value.Configure(0.01f, 0.0f, 100u);
}

void KVI_PSTree_Leaf::SpawnForParticle(const ParticleHolder& parent) {
    if (!geometry) return;
    // The colour over life ends every particle's chain: shared through the geometry's plans when
    // it keeps them, each particle's own otherwise.
    if (colourGeometry != geometry.Get()) {
        // The pointer is kept only to notice that the geometry was replaced; a new geometry needs
        // its own colour transform and its own place for it.
        colourGeometry = geometry.Get();
        colouring = TransformHolder(new PtclTr_Color(&colour, 0.0f));
        colourPlace = geometry->EndSpawnsWith(colouring);
    }
    for (const ParticleHolder& p : geometry->SpawnFor(parent)) {
        if (!p) continue;
        // One random number per particle sets its colour position, whichever branch below uses it.
        const float u = Uniform();
        const ChainPlan* plan = p->transforms.Plan();
        // The shared transform is used only when the particle's plan really ends with this very
        // transform at this place. A particle with another plan, or none, gets its own
        // PtclTr_Color at the end of its chain, so it is never left without colour.
        if (colourPlace != ChainPlan::OwnValues && plan && !plan->links.empty() &&
            plan->links.back().transform == colouring && plan->links.back().place == colourPlace) {
            PtclTr_Color::Start(*p, colourPlace, ColorPosition{u});
        } else {
            p->transforms.push_back(TransformHolder(new PtclTr_Color(&colour, u)));
        }
    }
}

int KVI_PSTree_Leaf::Advance(float step, const ParticleList&) {
    texture.Advance(step);
    if (geometry) geometry->UpdateParticles(step);
    return 1;
}

void KVI_PSTree_Leaf::PrepareResources() {
    ApplyTexture();
    const RenderContext* view = GetRenderContext();
    viewWidth = view ? int(std::lround(view->pictureWidth)) : 0;
    viewHeight = view ? int(std::lround(view->pictureHeight)) : 0;
    // Only a leaf that glows holds the glow surface's pair of view-sized textures; one whose
    // glow is switched on later makes them at its first glow.
    glowSurface.wanted = DrawsGlow();
    // Done even when there is no view size yet, so a leaf whose glow was switched off gives its
    // textures back at once.
    if (!glowSurface.wanted) glowSurface.ReleaseTextures();
    if (viewWidth != 0 && viewHeight != 0) {
        glowSurface.viewWidth = viewWidth;
        glowSurface.viewHeight = viewHeight;
        glowSurface.ComputeBlurSize();
        if (glowSurface.wanted) glowSurface.CreateTextures();
    }
    // Released first, so without a current document the leaf and its glow surface end up with no
    // effect instead of keeping the old one.
    ownEffect.Release();
    if (VX_DocResManager* document = GetCurrentResManager())
        document->GetEffect(ownEffect, effectFile, &BlurEffectLink());
    // The own effect is the blur effect by default: the glow surface blurs with it.
    glowSurface.SetEffect(ownEffect.Get());
}

// Frames are loaded before the grid is passed on. Without a source the geometry keeps the grid it
// had.
void KVI_PSTree_Leaf::ApplyTexture() {
    texture.LoadFrames();
    const KVI_TextureSRC* source = texture.value.Get();
    if (geometry && source) geometry->SetCells(int(source->columns), int(source->rows));
}

// Writes four vertices per particle in the geometry's order, with position, turn and stretch
// already worked into them. A null lock means there is nothing to fill and nothing to unlock.
void KVI_PSTree_Leaf::WriteQuads(CountedMesh& mesh) const {
    const std::size_t n = geometry ? geometry->particles.size() : 0;
    DX_V::PCT* v = mesh.LockQuads(n);
    if (!v) return;

    const D3DXMATRIX& R = direction.Rotation();
    // Flipping the sign of these two terms undoes a turn about z. With the stretch between R and
    // Rt, the quad is stretched along the chosen direction but not left turned by it.
    D3DXMATRIX Rt = R;
    Rt._12 = -R._12;
    Rt._21 = -R._21;
    const KVI_TextureSRC* source = texture.value.Get();
    const float columns = source ? float(std::max<std::uint32_t>(source->columns, 1)) : 1.0f;
    const float rows = source ? float(std::max<std::uint32_t>(source->rows, 1)) : 1.0f;
    // The picture covers U x V of its texture; cells are fractions of the picture.
    float U = 1.0f, V = 1.0f, aspect = 1.0f;
    if (!texture.frameSets.empty()) {
        const TextureFrames& frames = texture.frameSets.front();
        U = frames.uExtent;
        V = frames.vExtent;
        aspect = frames.aspect;
    }
    const float w = float(size.value);
    // The whole picture is w * columns wide and aspect times that high, and one cell is a row of
    // it. With size 40, 4 columns, 2 rows and aspect 0.5, h = 40 * 4 * 0.5 / 2 = 40.
    const float h = w * columns * aspect / rows;
    D3DXMATRIX T;
    // The shift comes first in the product, so the stretch and the particle's orientation both act
    // about the pivot; a derived pivot of 0 is the quad's centre.
    D3DXMatrixTranslation(&T, -pivotX.Derived() * w, -pivotY.Derived() * h, 0.0f);
    const D3DXMATRIX TR = T * R;
    float u0 = 0.0f, u1 = U, va = 0.0f, vb = V;
    // Swapping the ends mirrors the picture inside its cell, because the cell's offset is added
    // later. With U = 1, a cell scale of 0.25 and an offset of 0.5, u runs from 0.75 to 0.5
    // instead of 0.5 to 0.75.
    if (mirrorHorizontal.value) std::swap(u0, u1);
    if (mirrorVertical.value) std::swap(va, vb);
    const float alphaByte = colour.transparency.Derived();
    const KVI_VGraph* graph = stretch.graph.value.Get();
    const float spread = stretch.spread.Derived();
    const D3DXVECTOR3 corners[4] = {{-w / 2, h / 2, 0}, {-w / 2, -h / 2, 0}, {w / 2, h / 2, 0},
                                    {w / 2, -h / 2, 0}};
    // These follow the order of corners: two left, then two right, upper before lower in each
    // pair. Reordering one array means reordering all three.
    const float us[4] = {u0, u0, u1, u1};
    const float vs[4] = {vb, va, vb, va};

    // Two triangles make a quad; the loop goes by what the mesh holds after the lock, not by n.
    const std::size_t quads = std::size_t(mesh.primitives / 2);
    for (std::size_t i = 0; i < quads; ++i) {
        const TransformParticle& p = *geometry->particles[i];
        float alpha = alphaByte * p.opacity;
        if (p.parent) alpha *= p.parent->EffectiveOpacity();
        // The random factor lies between spread and 1: a draw of 0.5 with spread 0.25 gives 0.5 *
        // 0.75 + 0.25 = 0.625, and a spread of 1 removes the variation. It is drawn again at every
        // write.
        const float s = (graph ? graph->Evaluate(p.life) : 1.0f) *
                        (Uniform() * (1.0f - spread) + spread) * stretch.value.Derived();
        D3DXMATRIX S;
        D3DXMatrixScaling(&S, s, 1.0f, 1.0f);
        // Position is left out of L and added afterwards, so the orientation turns the quad in
        // place rather than swinging it round the origin.
        const D3DXMATRIX L = TR * S * Rt * p.orientation;
        const D3DXVECTOR3 at = p.WorldPosition();
        const D3DCOLOR c = (Channel(alpha) << 24) | (Channel(p.color.x) << 16) |
                           (Channel(p.color.y) << 8) | Channel(p.color.z);
        // Applied to the corner after it has been placed, so it moves the particle's position as
        // well as its shape.
        const D3DXMATRIX pointMatrix = p.pointTransform.Matrix();
        for (int k = 0; k < 4; ++k) {
            D3DXVECTOR3 q;
            D3DXVec3TransformCoord(&q, &corners[k], &L);
            q += at;
            D3DXVec3TransformCoord(&q, &q, &pointMatrix);
            v[4 * i + k] = {q.x,
                            q.y,
                            q.z,
                            c,
                            us[k] * p.spriteCell[0] + p.spriteCell[2] * U,
                            vs[k] * p.spriteCell[1] + p.spriteCell[3] * V};
        }
    }
    mesh.vertices.buffer->Unlock();
}

void KVI_PSTree_Leaf::UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) {
    // The index moves on even when nothing is written, so the nodes that follow still find their
    // own elements. Render does the same.
    const int at = index++;
    if (!mesh || at < 0 || std::size_t(at) >= mesh->meshes.size()) return;
    WriteQuads(mesh->meshes[std::size_t(at)]);
}

IDirect3DTexture9* KVI_PSTree_Leaf::FrameTexture(std::size_t i) const {
    return i < texture.frameSets.size() ? texture.frameSets[i].CurrentTexture() : nullptr;
}

const char* KVI_PSTree_Leaf::Technique() const {
    // Additive blending is chosen before the premultiplied test, so it applies to either kind of
    // texture.
    if (blendMode.value == 1) return "BlendSum";
    // Premultiplied colours come from a source stored that way, or from a texture another
    // owner of the shared image has premultiplied in place.
    const KVI_TextureSRC* source = texture.value.Get();
    IDirect3DTexture9* current = FrameTexture(0);
    const bool premultiplied =
        (source && source->flag) || (current && IsTaggedPremultiplied(current));
    return premultiplied ? "BlendNormal_AlphaPM" : "BlendNormal";
}

void KVI_PSTree_Leaf::Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect,
                             VX_ABRender& layer, int& depth) {
    // The layer counted one switch for the whole tree; a second leaf of glow mode 2 in the same
    // frame draws its glow over the target instead of asking for another.
    bool handedOver = false;
    // The order of the tests matters: TakeTargetSwitch is asked last, so a leaf that needs no
    // screen copy does not use up the switch.
    if (NeedsScreenCopy() && mesh && mesh->TakeTargetSwitch()) {
        layer.SwapTarget(depth, false);
        handedOver = true;
    }
    const int at = index++;
    if (!mesh || !effect || at < 0 || std::size_t(at) >= mesh->meshes.size()) return;
    CountedMesh& element = mesh->meshes[std::size_t(at)];
    // The glow goes first so that the particles lie over it. DrawGlow may leave the blurred
    // texture in Texture0, which is why the frame is set again afterwards.
    DrawGlow(element, effect, layer, handedOver);
    effect->SetTexture("Texture0", FrameTexture(0));
    element.DrawWithEffect(effect, Technique());
}

void KVI_PSTree_Leaf::DrawGlow(CountedMesh& element, ID3DXEffect* effect, VX_ABRender& layer,
                               bool frameHandedOver) {
    if (glowMode.value <= 0 || element.primitives <= 0 || !effect) return;
    effect->SetTexture("Texture0", FrameTexture(0));
    // A tree set up before its view was laid out, or whose glow came on after, makes the glow
    // surface on its first glow.
    if (!glowSurface.Use() || !glowSurface.BeginScene(layer)) return;
    element.DrawWithEffect(effect, "BlendNormal");
    // Stored values outside the range are held to it: -3 runs no rounds and 40 runs 16.
    glowSurface.RunBlurPasses(layer, std::clamp(blurRounds.value, 0, MaxBlurRounds));
    effect->SetTexture("Texture0", glowSurface.blurTextureA.Get());
    const std::uint32_t k = std::uint32_t(glowColour.value);
    // Red is in the lowest byte: 0x0080FF gives red 1.0, green about 0.5 and blue 0.
    const float rgb[3] = {float(k & 0xFF) / 255.0f, float((k >> 8) & 0xFF) / 255.0f,
                          float((k >> 16) & 0xFF) / 255.0f};
    effect->SetFloatArray("GlowColor", rgb, 3);
    effect->SetFloat("GlowBrightness", glowBrightness.Derived());
    // The screen variant reads the target as a texture, so it needs this leaf's own switch and a
    // layer that provides one; otherwise the glow is blended the normal way.
    if (glowMode.value > 1 && frameHandedOver && layer.ProvidesTargetTexture()) {
        effect->SetTexture("Background", layer.GetTargetTexture().Get());
        effect->SetTechnique("DrawGlowScreen");
    } else {
        effect->SetTechnique("DrawGlowNormal");
    }
    // This extra reference is the one held gives up at the end of the scope, so the caller's
    // reference is left alone.
    effect->AddRef();
    ComHolder<ID3DXEffect> held;
    held.Attach(effect);
    layer.DrawFx(layer.GetScreenQuad(), &held);
}

// Fields are read strictly in stored order, and the version decides which exist; one read too many
// or too few shifts everything after it.
bool KVI_PSTree_Leaf::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadFileLink(effectFile);
    if (version < 2) {
        auto* source = new KVI_ResIDTex();
        archive.ReadNamedFileLinkData(*source);
        texture.SetValue(VX_SafePtr<KVI_TextureSRC>(source));
        texture.speed.SetValue(archive.ReadUInt());
        texture.reverse.AssignValue(archive.ReadLong());
    } else {
        ReadTextureSrcParam(archive, texture);
    }
    mirrorVertical.AssignValue(archive.ReadLong());
    mirrorHorizontal.AssignValue(archive.ReadLong());
    size.AssignValue(archive.ReadUInt());
    ReadParticleColorParams(archive, colour);
    blendMode.AssignValue(archive.ReadLong());
    glowMode.AssignValue(archive.ReadLong());
    glowSurface.quality.AssignValue(archive.ReadUInt());
    glowColour.AssignValue((unsigned long)std::uint32_t(archive.ReadInt()));
    glowBrightness.SetValue(archive.ReadUInt());
    blurRounds.AssignValue(archive.ReadLong());
    // Version 3 has the stretch value and spread without a graph, version 4 adds the graph, and
    // older data leaves the stretch as constructed.
    if (version == 3) {
        stretch.value.SetValue(archive.ReadUInt());
        stretch.spread.SetValue(archive.ReadUInt());
    } else if (version >= 4) {
        ReadGraphValueSpread(archive, stretch);
    }
    if (version >= 3) {
        direction.value = archive.ReadUInt();
        direction.Update();
    }
    if (version >= 5) {
        pivotX.SetValue(archive.ReadUInt());
        pivotY.SetValue(archive.ReadUInt());
    } else {
        pivotX.SetValue(50u);
        pivotY.SetValue(50u);
    }
    return KVI_PSTree_Node::Load(archive, archive.ReadSectionHeader());
}

// Writes the layout that Load expects for version 5. A new field needs a higher number here and a
// matching version test there.
void KVI_PSTree_Leaf::StoreLeafSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSTree_Leaf", 5);
    VX_IOF_Virtual& out = *archive.Stream();
    archive.WriteFileLink(effectFile);
    if (const KVI_TextureSRC* source = texture.value.Get()) source->Store(archive);
    const std::uint32_t speed = texture.speed.value;
    out.WriteUInt(&speed);
    out.WriteInt(&texture.reverse.value);
    out.WriteLong(&mirrorVertical.value);
    out.WriteLong(&mirrorHorizontal.value);
    out.WriteUInt(&size.value);
    WriteParticleColorParams(archive, colour);
    out.WriteLong(&blendMode.value);
    out.WriteLong(&glowMode.value);
    out.WriteUInt(&glowSurface.quality.value);
    // Narrowed to 32 bits to match the ReadInt in Load, which goes back through an unsigned type
    // so that a set top bit does not spread.
    const std::int32_t glow = std::int32_t(std::uint32_t(glowColour.value));
    out.WriteInt(&glow);
    out.WriteUInt(&glowBrightness.value);
    out.WriteLong(&blurRounds.value);
    if (const KVI_VGraph* graph = stretch.graph.value.Get()) graph->Store(archive);
    out.WriteUInt(&stretch.value.value);
    out.WriteUInt(&stretch.spread.value);
    const std::uint32_t angle = direction.value;
    out.WriteUInt(&angle);
    out.WriteUInt(&pivotX.value);
    out.WriteUInt(&pivotY.value);
    // The node's section comes last, as Load reads its header only after all the leaf's fields.
    StoreNodeSection(archive);
}

void KVI_PSTree_Leaf::Store(VX_IOF_Archive& archive) const { StoreLeafSection(archive); }
