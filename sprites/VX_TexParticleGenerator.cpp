/*
 * Draws a generator's textured batches, either straight into the current target or into a mask
 * target that is then composited over the scene. Binding fetches the frames and the effect, and
 * EnsureMaskTarget must have supplied the mask before any masked draw. A masked draw switches to
 * the mask, clears it, draws, switches back, and lets the blend mode pick the composite's
 * technique and textures. For common and sum, DrawMasked tries to limit the clear and the
 * composite to the tiles that matter, and falls back to the whole screen when the geometry does
 * not allow it.
 */
#include "sprites/VX_TexParticleGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/CurrentDevice.h"
#include "player/LayerQuad.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

// maskTarget, renderObject, maskTiles and glowPasses are not in this list, so a copy starts with
// their defaults: it has to be bound and given its mask target before it can draw masked. A new
// member that should survive Clone has to be added here.
VX_TexParticleGenerator::VX_TexParticleGenerator(const VX_TexParticleGenerator& other)
    : VX_ParticleGenerator(other),
      textureLinks(other.textureLinks),
      effectLink(other.effectLink),
      firstColour(other.firstColour),
      secondColour(other.secondColour),
      blendMode(other.blendMode),
      verticalMirror(other.verticalMirror),
      horizontalMirror(other.horizontalMirror),
      imageSource(other.imageSource),
      frames(other.frames),
      effect(other.effect),
      maskKey(other.maskKey) {}

// One function-local object, so generators that keep the default maskKey look up the same target
// and the same tile mesh in a document.
const GuidKey& VX_TexParticleGenerator::SharedMaskKey() {
    static const GuidKey key;
    return key;
}

PreviewImage VX_TexParticleGenerator::GetPreviewImage(int) {
    PreviewImage preview;
    if (textureLinks.empty()) return preview;
    // Points into textureLinks, so the preview is valid only until that vector changes or the
    // generator goes.
    preview.image = &textureLinks.front();
    preview.scale = 1.0f;
    return preview;
}

void VX_TexParticleGenerator::CollectImages(std::vector<VX_ImageFileLink>& images) {
    images.insert(images.end(), textureLinks.begin(), textureLinks.end());
}

void VX_TexParticleGenerator::BindRenderObject(VX_ParticlesObj* object) {
    // Stored before the document is looked up: without a document the render object is still
    // replaced, while frames and effect keep what they held.
    renderObject = object;
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    frames = imageSource == 0 ? document->GetAnimatedTextures(textureLinks)
                              : document->GetModuleImageSequences(textureLinks);
    const VX_HLSLEffectFile fallback(FallbackEffectId(), Module);
    ComHolder<ID3DXEffect> made;
    document->GetEffect(made, effectLink, &fallback);
    effect = made;
}

// These are the two modes for which SelectComposite binds the target's texture, so both places
// have to change together.
bool VX_TexParticleGenerator::NeedsScreenCopy() {
    return blendMode.value == Screen || blendMode.value == ColorDodge;
}

void VX_TexParticleGenerator::EnsureMaskTarget() {
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    // A pointer to the set the document hands out, not owned here. The set is created again only
    // when its size differs from the back buffer's or it has no current texture.
    maskTarget = &document->GetRenderTargetSet(maskKey);
    const D3DSURFACE_DESC desc = GetBackBufferDesc();
    if (maskTarget->width != desc.Width || maskTarget->height != desc.Height || !maskTarget->current)
        maskTarget->Create(desc.Width, desc.Height);
}

IDirect3DTexture9* VX_TexParticleGenerator::FrameTexture(int i) const {
    // Has to come before the clamp, whose upper bound would be -1 for an empty list, below its
    // lower bound. With three records, index -1 gives record 0 and index 7 gives record 2.
    if (frames.empty()) return nullptr;
    const int last = int(frames.size()) - 1;
    return frames[std::size_t(std::clamp(i, 0, last))].CurrentTexture();
}

// On false nothing has been switched or pushed, so the caller must not call EndMask; on true it
// must, on every path out.
bool VX_TexParticleGenerator::BeginMaskUncleared(VX_ABRender* renderer) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || !maskTarget || !maskTarget->current) return false;
    maskTarget->BeginRenderTo(maskTarget->current.Get());
    renderer->PushView(maskTarget->width, maskTarget->height, 3);
    return true;
}

bool VX_TexParticleGenerator::BeginMask(VX_ABRender* renderer, D3DCOLOR clear) {
    if (!BeginMaskUncleared(renderer)) return false;
    // Follows the switch of target, so that the mask is cleared and not the scene.
    CurrentD3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    return true;
}

void VX_TexParticleGenerator::EndMask(VX_ABRender* renderer) {
    maskTarget->EndRenderTo();
    renderer->PopView();
}

namespace {

// The view state's world, view and projection for a frame matrix, with the device's viewport.
bool CurrentMapping(IDirect3DDevice9* device, const D3DXMATRIX& frameWorld, TargetMapping& out) {
    // Reads whichever view is current, so the result depends on when it is called: before the mask
    // is begun it maps to the scene's target, between begin and EndMask to the mask.
    const ViewState* view = GetCurrentViewState();
    if (!view || FAILED(device->GetViewport(&out.viewport))) return false;
    const D3DXMATRIX world = view->ComposeWorld(frameWorld);
    D3DXMATRIX worldView;
    D3DXMatrixMultiply(&worldView, &world, &view->view);
    D3DXMatrixMultiply(&out.transform, &worldView, &view->projection);
    return true;
}

// The screen quad's four vertices as its buffer holds them.
bool ReadScreenQuad(const LayerQuad& quad, LayerQuad::Vertex (&out)[4]) {
    IDirect3DVertexBuffer9* buffer = quad.Buffer();
    void* data = nullptr;
    // A failure here is not fatal: DrawMasked then clears and composites over the whole screen
    // quad.
    if (!buffer || quad.vertexCount != 4 ||
        FAILED(buffer->Lock(0, sizeof out, &data, D3DLOCK_READONLY)) || !data)
        return false;
    std::memcpy(out, data, sizeof out);
    buffer->Unlock();
    return true;
}

// The screen quad's texture coordinates to its own positions (x, y), and to the target's
// pixels; false unless the quad is a flat parallelogram that the maps take exactly.
bool ScreenQuadMaps(const LayerQuad::Vertex (&quad)[4], const TargetMapping& screen,
                    Affine2D& toPosition, Affine2D& toPixels) {
    MaskTiles::Point uv[3], position[3], pixels[3];
    for (int i = 0; i < 3; ++i) {
        uv[i] = {quad[i].u, quad[i].v};
        position[i] = {quad[i].x, quad[i].y};
        // Each of the first three depths is compared with the fourth, so passing the loop means
        // that all four are equal.
        if (quad[i].z != quad[3].z || !screen.ToPixels(quad[i].x, quad[i].y, quad[i].z, pixels[i]))
            return false;
    }
    if (!screen.Affine() || !toPosition.Through(uv, position) || !toPixels.Through(uv, pixels))
        return false;
    // Three corners fix an affine map, so the fourth shows whether the quad really is a
    // parallelogram. The tolerance grows with the coordinates: corners at plus and minus 1 give a
    // scale of 5 and allow 0.0005. The added 1 keeps it above zero for a quad near the origin.
    const MaskTiles::Point fourth = toPosition.Apply({quad[3].u, quad[3].v});
    const float scale = std::fabs(quad[0].x) + std::fabs(quad[3].x) + std::fabs(quad[0].y) +
                        std::fabs(quad[3].y) + 1.0f;
    return std::fabs(fourth.x - quad[3].x) <= 1e-4f * scale &&
           std::fabs(fourth.y - quad[3].y) <= 1e-4f * scale;
}

float ClampTo(float t, float low, float high) { return std::min(std::max(t, low), high); }

}  // namespace

bool VX_TexParticleGenerator::FindMaskTiles(VX_ParticlesObj& object, const TargetMapping& screen,
                                            const Affine2D& toPixels) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    VX_IndexedMesh<DX_V::PCT>& batch = object.Batch(0);
    TargetMapping mask;
    // Needs the mask's view to be current, since the corners below are mapped to the mask's
    // pixels, not the screen's.
    if (!device || !CurrentMapping(device, batch.world, mask)) return false;
    Affine2D fromPixels;
    if (!toPixels.Invert(fromPixels)) return false;
    const UINT count = object.QuadCount(0);
    IDirect3DVertexBuffer9* buffer = batch.vertices.buffer.Get();
    void* data = nullptr;
    // Each quad owns four consecutive vertices; the test keeps the locked range within the buffer
    // before anything is read.
    if (!buffer || 4 * count > batch.vertices.vertexCount ||
        FAILED(buffer->Lock(0, 4 * count * UINT(sizeof(DX_V::PCT)), &data, D3DLOCK_READONLY)) ||
        !data)
        return false;
    const auto* v = static_cast<const DX_V::PCT*>(data);
    maskTiles.Reset(maskTarget->width, maskTarget->height);
    bool mapped = true;
    // Two texels about every quad (its corners at pixel-centre coordinates, half a texel off
    // the tiles' texel edges): the texels whose centres it covers, and the one beyond them
    // that the composite's linear filter reads.
    constexpr float Margin = 2.0f;
    for (UINT q = 0; q < count && mapped; ++q) {
        MaskTiles::Point corners[4];
        for (UINT k = 0; k < 4 && mapped; ++k) {
            const DX_V::PCT& p = v[4 * q + k];
            mapped = mask.ToPixels(p.x, p.y, p.z, corners[k]);
        }
        if (mapped) maskTiles.MarkQuad(corners, Margin);
    }
    // Unlocked before a failed mapping is acted on, so the early return does not leave the buffer
    // locked.
    buffer->Unlock();
    if (!mapped) return false;
    // Only the rows and columns of the mask that the screen shows: the target's viewport taken
    // back through the screen quad into texels (pixel centres lie at whole coordinates, so the
    // viewport's pixels reach half a pixel less than its edges).
    const D3DVIEWPORT9& vp = screen.viewport;
    // A viewport at X 0 with a width of 1920 gives -0.5 and 1919.5.
    const float xs[2] = {float(vp.X) - 0.5f, float(vp.X + vp.Width) - 0.5f};
    const float ys[2] = {float(vp.Y) - 0.5f, float(vp.Y + vp.Height) - 0.5f};
    // The bounds start inverted so that the first corner sets them all. All four viewport corners
    // are taken back because the screen quad may be turned or flipped, and then two opposite ones
    // would not give the extremes.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (float x : xs) {
        for (float y : ys) {
            const MaskTiles::Point uv = fromPixels.Apply({x, y});
            x0 = std::min(x0, uv.x * float(maskTiles.width));
            x1 = std::max(x1, uv.x * float(maskTiles.width));
            y0 = std::min(y0, uv.y * float(maskTiles.height));
            y1 = std::max(y1, uv.y * float(maskTiles.height));
        }
    }
    // The margin is added here too, so that texels just outside the visible part, which the filter
    // may read at its edge, stay marked.
    maskTiles.KeepWithin(x0 - Margin, y0 - Margin, x1 + Margin, y1 + Margin);
    return true;
}

unsigned int VX_TexParticleGenerator::BuildCompositeTiles(VX_IndexedMesh<DX_V::PCT>& tiles,
                                                          const LayerQuad& screenQuad,
                                                          const LayerQuad::Vertex (&quad)[4],
                                                          const Affine2D& toPosition) {
    // Taken as minima and maxima over the four corners, so no particular corner order or flip of
    // the texture coordinates is assumed.
    float u0 = quad[0].u, u1 = quad[0].u, v0 = quad[0].v, v1 = quad[0].v;
    for (const LayerQuad::Vertex& q : quad) {
        u0 = std::min(u0, q.u);
        u1 = std::max(u1, q.u);
        v0 = std::min(v0, q.v);
        v1 = std::max(v1, q.v);
    }
    const std::vector<MaskTiles::Run> runs = maskTiles.Runs();
    const UINT n = UINT(std::min<std::size_t>(runs.size(), VX_IndexedMesh<DX_V::PCT>::MaxQuads));
    if (n == 0) return 0;
    tiles.SetQuadCount(n);
    // toPosition yields positions in the screen quad's own space, so the tiles need that quad's
    // world matrix to land in the same place.
    tiles.world = screenQuad.world;
    auto* out = tiles.vertices.LockAs<DX_V::PCT>();
    if (!out) return 0;
    const float side = float(MaskTiles::Side);
    const float w = float(maskTiles.width), h = float(maskTiles.height);
    for (UINT i = 0; i < n; ++i) {
        const MaskTiles::Run& run = runs[i];
        // The run's texel rectangle as texture coordinates, within the screen quad's.
        const float left = ClampTo(float(run.first) * side / w, u0, u1);
        // last is inclusive, hence the + 1. A run can pass the mask's edge when its size is no
        // multiple of Side: with a Side of 64 and a width of 100, a run ending in tile 1 reaches
        // 128 / 100 = 1.28 and is cut back to u1.
        const float right = ClampTo(float(run.last + 1) * side / w, u0, u1);
        const float top = ClampTo(float(run.row) * side / h, v0, v1);
        const float bottom = ClampTo(float(run.row + 1) * side / h, v0, v1);
        // Strip order: left-bottom, left-top, right-bottom, right-top.
        const MaskTiles::Point corners[4] = {{left, bottom}, {left, top}, {right, bottom}, {right, top}};
        for (UINT k = 0; k < 4; ++k) {
            const MaskTiles::Point p = toPosition.Apply(corners[k]);
            // The depth of corner 0 serves every vertex, because ScreenQuadMaps accepts only a
            // quad of one depth.
            out[4 * i + k] = DX_V::PCT{p.x, p.y, quad[0].z, 0xFFFFFFFFu, corners[k].x, corners[k].y};
        }
    }
    tiles.vertices.Unlock();
    return n;
}

void VX_TexParticleGenerator::DrawMasked(VX_ABRender* renderer, VX_ParticlesObj* object,
                                         IDirect3DTexture9* texture) {
    if (!renderer || !object || object->BatchCount() == 0) return;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!effect) {
        if (device) device->SetTexture(0, texture);
        renderer->DrawSpriteRangeFx(object->Batch(0), nullptr, 0, object->QuadCount(0));
        return;
    }
    effect->SetTechnique("BlendMask");
    // An effect keeps its parameter values between draws and DrawJoinedMask sets this one to 1, so
    // it is set back here to match the mask cleared to 0.
    effect->SetFloat("MaskBase", 0.0f);
    // A composite laid over the target (common, sum) rather than replacing it changes the
    // target only where the mask holds something: the tiles the quads reach.
    const bool over = blendMode.value == Common || blendMode.value == Sum;
    TargetMapping screen;
    LayerQuad::Vertex quad[4];
    Affine2D toPosition, toPixels;
    // Has to be settled before the mask is begun, while the scene's view is still current. Each
    // step needs the one before it, and when one fails the maps stay unused.
    bool tiled = over && device && !renderer->ReplacesTarget() &&
                 CurrentMapping(device, renderer->GetScreenQuad().world, screen) &&
                 ReadScreenQuad(renderer->GetScreenQuad(), quad) &&
                 ScreenQuadMaps(quad, screen, toPosition, toPixels);
    if (!BeginMaskUncleared(renderer)) return;
    // Has to follow the switch to the mask, whose view it maps through; the test of tiled first
    // keeps it from using maps that were never filled in.
    tiled = tiled && FindMaskTiles(*object, screen, toPixels);
    // Quads over most of the screen: one clear and one pass over the screen quad cost less
    // than the tiles' runs.
    if (tiled && 4 * maskTiles.Marked() > 3 * maskTiles.shown) tiled = false;
    // The limit is three quarters of the shown tiles: 76 marked of 100 gives 304 against 300 and
    // takes the full clear, while 75 stays with the tiles.
    if (!tiled) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    } else if (!maskTiles.Any()) {
        // Nothing that the screen shows.
        EndMask(renderer);
        return;
    } else {
        // Around the tiles, with the texel beyond them that the composite's filter reads at
        // their edges: one clear (a clear of several rectangles costs a draw each).
        const D3DRECT bounds = maskTiles.Bounds(1);
        device->Clear(1, &bounds, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    }
    effect->SetTexture("Texture1", texture);
    renderer->DrawSpriteRangeFx(object->Batch(0), &effect, 0, object->QuadCount(0));
    // Ends before the composite, which reads the mask as a texture and places the screen quad in
    // the scene's view; the mask cannot be target and source at once.
    EndMask(renderer);
    if (!tiled) {
        ComposeMask(renderer);
        return;
    }
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    VX_IndexedMesh<DX_V::PCT>& tiles = document->GetQuadMesh(maskKey);
    const unsigned int runs = BuildCompositeTiles(tiles, renderer->GetScreenQuad(), quad, toPosition);
    // A count of 0 means there were no runs or the vertex lock failed. The composite is selected
    // only now because the effect still carried the mask pass's technique and texture.
    if (runs == 0 || !SelectComposite(renderer)) return;
    // As the screen quad is drawn: every pixel whose centre lies in a tile, all its samples.
    WithoutAntialiasing(device, [&] { renderer->DrawSpriteRangeFx(tiles, &effect, 0, runs); });
}

void VX_TexParticleGenerator::DrawJoinedMask(std::size_t last, VX_ABRender* renderer,
                                             VX_ParticlesObj* object) {
    if (!effect || !renderer || !object) return;
    effect->SetTechnique("JoinMask");
    // The mask starts white with alpha 0; the composites take that base off again.
    effect->SetFloat("MaskBase", 1.0f);
    if (!BeginMask(renderer, 0x00FFFFFF)) return;
    // last is inclusive and is cut to the batches there are: a last of 2 with two batches draws 0
    // and 1. FrameTexture repeats the final record for batches beyond the frames.
    for (std::size_t i = 0; i <= last && i < object->BatchCount(); ++i) {
        effect->SetTexture("Texture1", FrameTexture(int(i)));
        renderer->DrawSpriteRangeFx(object->Batch(i), &effect, 0, object->QuadCount(i));
    }
    EndMask(renderer);
}

// Uses maskTarget and effect without testing them: ComposeMask tests both first, and DrawMasked
// gets here only after its effect test and a successful begin of the mask.
bool VX_TexParticleGenerator::SelectComposite(VX_ABRender* renderer) {
    IDirect3DTexture9* mask = maskTarget->current.Get();
    switch (blendMode.value) {
        case Common:
            effect->SetTechnique("CommonTex");
            effect->SetTexture("Texture1", mask);
            return true;
        case Screen:
            effect->SetTechnique("Blend_ScreenTex");
            // The scene takes Texture1 and the mask Texture2 here, whereas the common and sum
            // composites take the mask as Texture1.
            effect->SetTexture("Texture1", renderer->GetTargetTexture().Get());
            effect->SetTexture("Texture2", mask);
            return true;
        case ColorDodge:
            effect->SetTechnique("Blend_ColorDodgeTex");
            effect->SetTexture("Texture1", renderer->GetTargetTexture().Get());
            effect->SetTexture("Texture2", mask);
            return true;
        case Sum:
            effect->SetTechnique("Blend_SumTex");
            effect->SetTexture("Texture1", mask);
            return true;
        default:
            // No composite of that name: drawing the screen quad now would lay the mask
            // pass's technique over the whole scene.
            return false;
    }
}

void VX_TexParticleGenerator::ComposeMask(VX_ABRender* renderer) {
    if (!effect || !renderer || !maskTarget) return;
    if (SelectComposite(renderer)) renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

void VX_TexParticleGenerator::DrawOnStageZero(VX_ABRender* renderer, VX_ParticlesObj* object) {
    if (!renderer || !object || object->BatchCount() == 0) return;
    // The picture goes to sampler stage 0 and not into the effect's Texture1 parameter, so a
    // technique used with this method has to sample that stage.
    if (IDirect3DDevice9* device = CurrentD3DDevice()) device->SetTexture(0, FrameTexture(0));
    renderer->DrawSpriteRangeFx(object->Batch(0), effect ? &effect : nullptr, 0, object->QuadCount(0));
}

bool VX_TexParticleGenerator::HoldsGlowPasses() {
    // The passes over the view cost as much as two fills of the stage written and read (the
    // mask's three clears are cheaper than blends).
    return glowPasses.HoldsStageFills(2.0);
}

void VX_TexParticleGenerator::DrawGlowing(VX_ABRender* renderer, VX_ParticlesObj* object,
                                          std::initializer_list<MaskBatch> cores,
                                          std::initializer_list<MaskBatch> glows) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!effect || !maskTarget || !maskTarget->current || !renderer || !object || !device) return;
    // Asked after the checks above, so an object that could not draw anyway does not take up any
    // of the allowance.
    if (!HoldsGlowPasses()) return;
    const auto clear = [device] { device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0); };
    const auto draw = [&](const MaskBatch& m) {
        // A batch the object does not have is skipped, so callers may list batches that are not
        // there yet.
        if (m.batch >= object->BatchCount()) return;
        effect->SetTexture("Texture1", FrameTexture(m.texture));
        renderer->DrawSpriteRangeFx(object->Batch(m.batch), &effect, 0, object->QuadCount(m.batch));
    };
    effect->SetTechnique("BlendMask_Max");
    maskTarget->BeginRenderTo(maskTarget->current.Get());
    renderer->PushView(maskTarget->width, maskTarget->height, 3);
    clear();
    for (const MaskBatch& m : cores) draw(m);
    // Turns to the other of the set's two textures, index 0 to 1 or 1 to 0, so the cores stay
    // intact while the glows are drawn.
    maskTarget->Select((maskTarget->index + 1) % 2);
    clear();
    clear();
    for (const MaskBatch& m : glows) draw(m);
    maskTarget->EndRenderTo();
    renderer->PopView();
    effect->SetTechnique("Main");
    effect->SetTexture("Texture1", renderer->GetTargetTexture().Get());
    // After the switch above, current holds the glows and the other texture the cores. The index
    // is not put back, so the next draw may start on either texture; the order of these bindings
    // rests on the switch, not on a fixed index.
    effect->SetTexture("Texture2", maskTarget->current.Get());
    effect->SetTexture("Texture3", maskTarget->textures[std::size_t((maskTarget->index + 1) % 2)].Get());
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

// The reads follow the section's layout, so their order must not change, and a field may be
// skipped only by version.
bool VX_TexParticleGenerator::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadImageLinkVector(textureLinks);
    archive.ReadFileLink(effectLink);
    firstColour.value = COLORREF(archive.ReadInt());
    ReadNotified(archive, firstColour.transparency);
    secondColour.value = COLORREF(archive.ReadInt());
    ReadNotified(archive, secondColour.transparency);
    blendMode.value = archive.ReadLong();
    if (version >= 2) {
        verticalMirror.value = archive.ReadLong();
        horizontalMirror.value = archive.ReadLong();
    } else {
        // Version 1 has no mirror flags. They are reset explicitly so that loading into a
        // generator already in use does not keep its old ones.
        verticalMirror.value = 0;
        horizontalMirror.value = 0;
    }
    // Older sections leave imageSource as it is, which for a new generator is 0, the animated
    // textures.
    if (version >= 3) imageSource = archive.ReadLong();
    // One test after all the fields: values may already have been changed when it fails, so a
    // generator whose Load returned false is only partly loaded.
    if (archive.Failed()) return false;
    return VX_ParticleGenerator::Load(archive, archive.ReadSectionHeader());
}
