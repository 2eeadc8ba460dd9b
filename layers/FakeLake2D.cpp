/*
 * Paints a lake over the bottom band of the picture with the fixed-function pipeline.
 * RestoreDeviceResources makes the buffers, finds or computes the bump map and fits the geometry
 * to the picture, and it has to run again after ReleaseOwnResources before the lake can appear.
 * Update then only turns the bump matrix, while DrawBackground refreshes the reflection copy, lets
 * the base class draw the picture, and lays the rippled plane and two blended colour quads over
 * it. The plane and both quads take their shoreline from LakeFraction, so their edges meet. Load
 * and Store walk the same fields in the same order.
 */
#include "layers/FakeLake2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "layers/RecordFields.h"
#include "player/CurrentDevice.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// The name matches the one Store puts in the record header; change both together.
IOF_Virtual_ReaderT_II<FakeLake2D, VX_2D_Light> reader(u"FakeLake2D");

// The share of the reflection's copy the lake shows (its texture transform's scale).
constexpr float ReflectionScale = 0.8f;

// Texture stage states take a DWORD, so a float has to be passed as its bit pattern: 1.0f goes in
// as 0x3F800000, not as 1.
DWORD AsDword(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Full ambient light, dithering, no specular, and stage 0 modulating the texture by the
// diffuse colour.
void SetModulatedStage(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

}  // namespace

// The starting matrix is the one Update gives at angle zero, so a frame drawn before the first
// Update ripples with the same strength.
FakeLake2D::FakeLake2D() {
    speed.Configure(0.02f, 0.0f, 50u);
    D3DXMatrixIdentity(&bumpMatrix);
    bumpMatrix._11 = bumpMatrix._22 = 0.04f;
}

// ---- Archive ------------------------------------------------------------------------------

bool FakeLake2D::Load(VX_IOF_Archive& archive, int version) {
    // Records below version 2 carry none of these parameters, so the members keep the values they
    // had. The bump key and the base section follow in either case.
    if (version >= 2) {
        for (UINTSclaleTo<float>* p : {static_cast<UINTSclaleTo<float>*>(&bumpTiling),
                                       static_cast<UINTSclaleTo<float>*>(&speed), &lakeFraction,
                                       &greyMix, &tintAlpha, &tintFade})
            p->SetValue(archive.ReadUInt());
        // These two close the run of eight unsigned values that Store writes in one list; the
        // order here has to stay the order there.
        ReadUIntValues(archive, bumpAmplitude, shoreBand);
        reflectionSize.value = archive.ReadLong();
        colour.value = COLORREF(archive.ReadInt());
    }
    archive.ReadGuid(bumpKey.id);
    bumpKey.text = archive.ReadWString();
    bumpKey.flag = archive.ReadBool();
    // The base class's section comes last and is loaded with its own version number, not with this
    // record's.
    return LoadSectionAfter(archive, [&](int base) { return VX_2D_Light::Load(archive, base); });
}

// Besides writing the record, this enters the current bump map in the document's table under
// bumpKey, the key that RestoreDeviceResources looks up. The record itself holds only the key, not
// the texels.
void FakeLake2D::Store(VX_IOF_Archive& archive) const {
    if (VX_DocResManager* document = GetCurrentResManager())
        document->texturesByKey[bumpKey] = bumpMap;
    // Version 2 makes Load read the whole parameter block. A field added here needs a higher
    // number and a matching branch in Load, or every later read is shifted.
    WriteRecordHeader(archive, u"FakeLake2D", 2);
    WriteUInts(archive, {bumpTiling.value, speed.value, lakeFraction.value, greyMix.value,
                         tintAlpha.value, tintFade.value, bumpAmplitude.value, shoreBand.value});
    WriteLongs(archive, {reflectionSize.value});
    WriteInts(archive, {std::int32_t(colour.value)});
    archive.WriteGuid(bumpKey.id);
    archive.Stream()->WriteWString(&bumpKey.text);
    archive.Stream()->WriteBool(&bumpKey.flag);
    VX_2D_Light::Save(archive);
}

// ---- Geometry -----------------------------------------------------------------------------

float FakeLake2D::LakeFraction() const {
    // A fraction that is not finite gives no lake. The upper limit of 0.5 keeps the reflection
    // inside the picture: LakeQuad reads as far up as v = 1 - 2f, which reaches the picture's top
    // edge at 0.5.
    const float f = lakeFraction.Derived();
    return std::isfinite(f) ? std::clamp(f, 0.0f, 0.5f) : 0.0f;
}

int FakeLake2D::ReflectionSize() const {
    // The value comes from the archive unchecked. The clamp keeps the copy's side, 128 << n,
    // between 128 and 8192 and the shift count from going negative.
    return std::clamp(reflectionSize.value, 0, MaxReflectionSize);
}

// Lowers the requested size to the smallest one that still covers the picture as placed on the
// target. While the back buffer's size is unknown, the request stands as it is.
int FakeLake2D::ReflectionCopySize() {
    const int n = ReflectionSize();
    const CurrentDevice& current = GetCurrentDevice();
    if (current.backBufferWidth == 0 || current.backBufferHeight == 0) return n;
    // The largest target the lake can be drawn on, and the picture's largest placement on it
    // (Fill's: Fit and Stretch place it no larger).
    const float scale = NeedsTargets() ? float(std::max(1, current.renderTargetScale)) : 1.0f;
    const PlacementRect placed =
        ComputePlacementRect(float(GetWidth()), float(GetHeight()),
                             float(current.backBufferWidth) * scale,
                             float(current.backBufferHeight) * scale, PlacementFill);
    // The lake shows ReflectionScale of the copy across the placed picture (and as much of
    // its height as of the picture's): from this side on every target pixel has a texel.
    const float needed = std::max(placed.w, placed.h) / ReflectionScale;
    // For a picture placed at 1280 x 720, needed is 1280 / 0.8 = 1600. Sides 128, 256, 512 and
    // 1024 fall short and 2048 does not, so the result is 4. A request of 2 stops the loop at 2,
    // since the cap never raises the size.
    int capped = 0;
    while (capped < n && float(128u << capped) < needed) ++capped;
    return capped;
}

// COLORREF keeps red in the low byte and D3DCOLOR keeps blue there, so the outer bytes change
// places: 0x00408000 becomes 0x00008040. Alpha stays 0 here; the quads get theirs per corner.
D3DCOLOR FakeLake2D::TintRgb() const {
    const COLORREF c = colour.value;
    return (D3DCOLOR(c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// v falls as y grows, which is what mirrors the picture. With H = 720 and f = 0.25 the shoreline
// is at y = 540 with v = 0.75, and the bottom edge at y = 720 has v = 0.5. Halfway down, y = 630
// shows v = 0.625, picture row 450: 90 below the shoreline shows 90 above it.
QuadGeometry FakeLake2D::LakeQuad() const {
    const float W = float(screenQuad.Picture().width), H = float(screenQuad.Picture().height);
    const float f = LakeFraction();
    QuadGeometry q;
    q.corners[QuadGeometry::BottomLeft] = {0.0f, H, 1.0f, 0.0f, 1.0f - 2.0f * f};
    q.corners[QuadGeometry::TopLeft] = {0.0f, H * (1.0f - f), 1.0f, 0.0f, 1.0f - f};
    q.corners[QuadGeometry::BottomRight] = {W, H, 1.0f, 1.0f, 1.0f - 2.0f * f};
    q.corners[QuadGeometry::TopRight] = {W, H * (1.0f - f), 1.0f, 1.0f, 1.0f - f};
    return q;
}

// H f / H x band / f is the band itself; taken as it stands it divides by zero without a lake
// and truncates to a pixel less for some fractions.
float FakeLake2D::ShoreHeight() const { return -float(shoreBand.value); }

// The positions and coordinates written here are placeholders until WriteQuad and SetBumpTiling
// replace them. What counts is the vertex order, top-left, bottom-left, bottom-right, top-left,
// bottom-right, top-right, which both of those functions repeat.
void FakeLake2D::LakePlane::Create() {
    vertices.Create(6, sizeof(LakeVertex), LakeFvf, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    primitiveType = D3DPT_TRIANGLELIST;
    primitiveCount = 2;
    auto* v = vertices.LockAs<LakeVertex>();
    if (!v) return;
    const LakeVertex fixed[6] = {{-1000, -500, 10, 0, 0, 0, 0.7f}, {-1000, 0, 1000, 0, 1, 0, 1},
                                 {1000, 0, 1000, 1, 1, 1, 1},      {-1000, -500, 10, 0, 0, 0, 0.7f},
                                 {1000, 0, 1000, 1, 1, 1, 1},      {1000, -500, 10, 1, 0, 1, 0.7f}};
    std::copy(fixed, fixed + 6, v);
    vertices.Unlock();
}

// Touches positions and reflection coordinates only. ResetView can therefore refit the plane to a
// new picture without setting the bump coordinates again. Without a buffer to lock it does
// nothing.
void FakeLake2D::LakePlane::WriteQuad(const QuadGeometry& q) {
    auto* v = vertices.LockAs<LakeVertex>();
    if (!v) return;
    const QuadCorner& tl = q.corners[QuadGeometry::TopLeft];
    const QuadCorner& bl = q.corners[QuadGeometry::BottomLeft];
    const QuadCorner& br = q.corners[QuadGeometry::BottomRight];
    const QuadCorner& tr = q.corners[QuadGeometry::TopRight];
    // Turns the four strip corners into two separate triangles that share the diagonal from
    // top-left to bottom-right.
    const QuadCorner* order[6] = {&tl, &bl, &br, &tl, &br, &tr};
    for (int i = 0; i < 6; ++i) {
        v[i].x = order[i]->x;
        v[i].y = order[i]->y;
        v[i].z = 0.0f;
        v[i].ru = order[i]->u;
        v[i].rv = order[i]->v;
    }
    vertices.Unlock();
}

// Sets the bump coordinates only, running from 0.01 at the left and top edges to a at the right
// and bottom ones. A smaller a spreads a smaller piece of the map over the lake, which widens the
// ripples. The rows follow WriteQuad's vertex order.
void FakeLake2D::LakePlane::SetBumpTiling(float a) {
    auto* v = vertices.LockAs<LakeVertex>();
    if (!v) return;
    const float bump[6][2] = {{0.01f, 0.01f}, {0.01f, a}, {a, a},
                              {0.01f, 0.01f}, {a, a},     {a, 0.01f}};
    for (int i = 0; i < 6; ++i) {
        v[i].bu = bump[i][0];
        v[i].bv = bump[i][1];
    }
    vertices.Unlock();
}

// Both quads start at the shoreline and grow away from it. With H = 720, f = 0.25 and a shore band
// of 7, the tint covers y = 540 to 720 and the shore band, with its negative height, y = 540 up to
// 533.
void FakeLake2D::PlaceTintQuads() {
    const float W = float(screenQuad.Picture().width), H = float(screenQuad.Picture().height);
    const float f = LakeFraction();
    tintQuad.MoveRect(0.0f, H * (1.0f - f), W, H * f);
    shoreQuad.MoveRect(0.0f, H * (1.0f - f), W, ShoreHeight());
}

// Reads the picture's size from screenQuad, so it has to run after the picture is loaded and again
// whenever that changes.
void FakeLake2D::SetupLakeGeometry() {
    lakePlane.WriteQuad(LakeQuad());
    PlaceTintQuads();
}

void FakeLake2D::SetTintColour() {
    tintQuad.SetRgb(TintRgb());
    shoreQuad.SetRgb(TintRgb());
}

// ---- The bump map -------------------------------------------------------------------------

void FakeLake2D::BuildNormalMap() {
    // A nonzero flag means skip, not that a map exists. It starts at 1 and ReleaseOwnResources
    // sets it back to 1; RestoreDeviceResources clears it when it wants a map computed. Nothing in
    // this function sets it.
    if (bumpBuilt != 0) return;
    IDirect3DDevice9* device = CurrentD3DDevice();
    VX_DocResManager* document = GetCurrentResManager();
    if (!device || !document) return;
    ComHolder<IDirect3DTexture9> height;
    // Attach takes over the reference without adding one, so the holder's release balances it.
    height.Attach(document->textureCache.GetDefaultTexture());
    if (!height) return;
    D3DSURFACE_DESC desc{};
    if (FAILED(height->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return;
    const UINT w = desc.Width, h = desc.Height;
    // The height image under a grey wash that fades from the grey mix at the far edge to
    // nothing at the near one, worked on a copy (no scene of its own is drawn for it).
    ComHolder<IDirect3DTexture9> washed = CopyTextureResized(height, w, h, D3DFMT_A8R8G8B8);
    if (!washed) return;
    D3DLOCKED_RECT rect{};
    if (FAILED(washed->LockRect(0, &rect, nullptr, 0))) return;
    const float mix = greyMix.Derived();
    for (UINT y = 0; y < h; ++y) {
        // Rows are stepped by Pitch in bytes, because a locked row may be longer than w texels.
        auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<std::uint8_t*>(rect.pBits) +
                                                std::size_t(y) * rect.Pitch);
        // The weight falls linearly from the first row to the last: with a mix of 0.6 and 101
        // rows, row 0 gets 0.6, row 50 gets 0.3 and row 100 gets 0. A one-row image takes the full
        // mix, which also avoids dividing by zero.
        const float a =
            std::clamp(mix * (1.0f - (h > 1 ? float(y) / float(h - 1) : 0.0f)), 0.0f, 1.0f);
        for (UINT x = 0; x < w; ++x) {
            D3DCOLOR c = row[x] & 0xFF000000u;
            // Pulls red, green and blue towards 128 and keeps alpha. A channel of 200 with weight
            // 0.25 becomes 200 - 18 = 182. Heights drawn together like this give flatter normals,
            // so the far water is calmer.
            for (int shift = 0; shift < 24; shift += 8) {
                const float s = float((row[x] >> shift) & 0xFF);
                c |= D3DCOLOR(TruncToInt(s + (128.0f - s) * a) & 0xFF) << shift;
            }
            row[x] = c;
        }
    }
    washed->UnlockRect(0);
    ComHolder<IDirect3DTexture9> normals;
    // Heights are read from the red channel alone, and bumpAmplitude scales the slopes. If this
    // step or the creation of the V8U8 texture fails, bumpMap keeps what it held.
    if (FAILED(D3DXCreateTexture(device, w, h, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 normals.Out())) ||
        FAILED(D3DXComputeNormalMap(normals.Get(), washed.Get(), nullptr, 0, D3DX_CHANNEL_RED,
                                    float(bumpAmplitude.value))))
        return;
    ComHolder<IDirect3DTexture9> bump;
    if (FAILED(
            device->CreateTexture(w, h, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, bump.Out(), nullptr)))
        return;
    D3DLOCKED_RECT from{}, to{};
    if (FAILED(normals->LockRect(0, &from, nullptr, D3DLOCK_READONLY))) return;
    if (SUCCEEDED(bump->LockRect(0, &to, nullptr, 0))) {
        // The normal's x and y, stored unsigned around 128, become the signed du and dv.
        for (UINT y = 0; y < h; ++y) {
            const auto* src = reinterpret_cast<const D3DCOLOR*>(
                static_cast<const std::uint8_t*>(from.pBits) + std::size_t(y) * from.Pitch);
            auto* dst = static_cast<std::uint8_t*>(to.pBits) + std::size_t(y) * to.Pitch;
            for (UINT x = 0; x < w; ++x) {
                // Red holds x and green holds y. A stored 128 becomes 0, which shifts nothing, 255
                // becomes 127 and 0 becomes -128. V8U8 has du in its first byte and dv in its
                // second.
                dst[2 * x] = std::uint8_t(int((src[x] >> 16) & 0xFF) - 128);
                dst[2 * x + 1] = std::uint8_t(int((src[x] >> 8) & 0xFF) - 128);
            }
        }
        bump->UnlockRect(0);
    }
    normals->UnlockRect(0);
    bumpMap = bump;
}

// Stage 0 reads du and dv from the bump map, multiplies them by the bump matrix and adds the
// result to stage 1's coordinates; stage 1 then outputs the reflection at the shifted place. The
// matrix reaches the device only through this call, so it has to be repeated after Update.
void FakeLake2D::SetupBumpStages() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    device->SetTexture(0, bumpMap.Get());
    // Clamped: the picture drawn after the default states samples its edges on this sampler.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, AsDword(bumpMatrix._11));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, AsDword(bumpMatrix._12));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, AsDword(bumpMatrix._21));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, AsDword(bumpMatrix._22));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTexture(1, reflection.texture.Get());
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    D3DXMATRIX t;
    D3DXMatrixIdentity(&t);
    t._11 = ReflectionScale;
    t._22 = ReflectionScale;
    t._31 = 0.5f;
    t._32 = -0.5f;
    t._33 = 1.0f;
    device->SetTransform(D3DTS_TEXTURE1, &t);
}

// ---- Device hooks -------------------------------------------------------------------------

void FakeLake2D::RestoreDeviceResources() {
    VX_2D_Light::RestoreDeviceResources();
    lakePlane.Create();
    tintQuad.SetRect(0, 0, 0, 0, TintRgb());
    shoreQuad.SetRect(0, 0, 0, 0, TintRgb());
    const float near = tintAlpha.Derived();
    // The tint is weaker at the shoreline: an alpha of 0.25 with a fade of 0.6 gives 0.25 at the
    // near edge and 0.1 at the far one. The shore band starts from the same far value, so no step
    // shows where the two quads meet.
    const float far = tintAlpha.Derived() * (1.0f - tintFade.Derived());
    // Strip order: bottom-left, top-left, bottom-right, top-right.
    tintQuad.SetCornerAlpha(near, far, near, far);
    // The shore band runs upwards from the shoreline: its first and third corners are far.
    shoreQuad.SetCornerAlpha(0.0f, far, 0.0f, far);
    // Does nothing after construction or a release, as the flag is 1 then. On a repeated restore
    // without a release the flag is 0, and the map is computed anew with the present parameters.
    BuildNormalMap();
    ResetView();
    SetupLakeGeometry();
    lakePlane.SetBumpTiling(bumpTiling.Derived());
    SetTintColour();
    // The document's map under the key; where the document has none, the computed one (made
    // now when there is none yet), so that the lake ripples either way.
    if (VX_DocResManager* document = GetCurrentResManager()) {
        // A map stored in the document takes precedence over a computed one.
        ComHolder<IDirect3DTexture9>& stored = document->GetTextureByGuid(bumpKey);
        if (stored) bumpMap = stored;
    }
    // Has to be cleared before the call below, which would otherwise return at once and leave the
    // lake without a bump map.
    bumpBuilt = 0;
    if (!bumpMap) BuildNormalMap();
}

void FakeLake2D::ReleaseOwnResources() {
    reflection.texture.Release();
    reflectionSource.Release();
    // No valid size is negative, so this cannot match a wanted size and the next draw makes a new
    // copy.
    reflectionMadeAt = -1;
    bumpMap.Release();
    // Makes the first BuildNormalMap of the next restore a no-op, so that the document's map is
    // tried before any computing.
    bumpBuilt = 1;
    lakePlane.vertices.Release();
}

// The picture is loaded first because the camera's extent and the lake's corners are worked out
// from its size.
void FakeLake2D::ResetView() {
    LoadBackgroundImage(backgroundLink);
    camera.SetTargetExtent(GetWidth(), GetHeight());
    ApplyView(placement);
    ApplyBaseView(placement);
    SetupLakeGeometry();
}

void FakeLake2D::SetDefaultStates() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (device) {
        // The layer is painted back to front by draw order, so depth testing and depth writes are
        // off.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        SetModulatedStage(device);
        for (DWORD s = 0; s < 2; ++s) {
            device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            // SetupBumpStages below changes sampler 0 to clamping but leaves sampler 1 mirrored,
            // so reflection coordinates that a ripple pushes past the picture's edge fold back
            // into it.
            device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
            device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        }
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SetupBumpStages();
        // SetupBumpStages has just switched stage 0 to bump mapping. This puts it back to
        // modulating, and stage 1 is turned off below, so ordinary draws are not rippled;
        // DrawBackground sets the bump stages up again for the plane.
        SetModulatedStage(device);
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    if (VX_DocResManager* document = GetCurrentResManager()) document->ResetDeviceResources();
    PrepareTargets();
}

void FakeLake2D::DrawMeshObject(SpriteArrayDrawSource& object) {
    VX_2D_Light::DrawMeshObject(object);
    // Set after the base class's draw, so it acts on what is drawn next and not on this object.
    if (IDirect3DDevice9* device = CurrentD3DDevice())
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

// The grid is drawn with wrapping coordinates. Clamping is put back afterwards because the picture
// is sampled through the same sampler and would otherwise bleed in from its opposite edge.
void FakeLake2D::DrawTexturedMesh(TexturedGridObject& grid, int argument) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (device) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    VX_2D_Light::DrawTexturedMesh(grid, argument);
    if (device) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
}

// ---- Frame --------------------------------------------------------------------------------

void FakeLake2D::Update(float t) {
    camera.Update(t);
    // When time jumps back, as on a restart, the step becomes zero and the ripples carry on from
    // their present angle.
    if (t < clockLast) clockLast = t;
    float dt = t - clockLast;
    clockLast = t;
    // A long gap counts as 0.2 at the most: going from t = 3 to t = 5 at speed 1 adds 0.2 to the
    // clock, or 0.9 radians to the angle, not 9.
    dt = std::min(dt, 0.2f) * speed.Derived();
    clockTime += dt;
    const float theta = clockTime * 0.5f * 9.0f;
    // A rotation scaled by 0.04: the direction of the ripples' shift turns while its strength
    // stays the same.
    bumpMatrix._11 = 0.04f * std::cos(theta);
    bumpMatrix._12 = -0.04f * std::sin(theta);
    bumpMatrix._21 = 0.04f * std::sin(theta);
    bumpMatrix._22 = 0.04f * std::cos(theta);
}

void FakeLake2D::UpdateReflection() {
    ComHolder<IDirect3DTexture9> source = GetBackgroundTexture();
    const int n = ReflectionCopySize();
    // The copy is remade only for another picture or size. Holding a reference to the source keeps
    // its address from being reused, so equal pointers do mean the same texture. If no copy could
    // be made, the next draw tries again.
    if (reflection.texture && n == reflectionMadeAt && source.Get() == reflectionSource.Get())
        return;
    reflection.SetResampledTexture(source, unsigned(n));
    reflectionMadeAt = n;
    reflectionSource = source;
}

// The order of drawing is the order of layering: picture, lake plane, tint, shore band. The
// reflection is refreshed first, as the plane samples it.
void FakeLake2D::DrawBackground(int argument) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    ViewState* view = GetCurrentViewState();
    if (!device) return;
    UpdateReflection();
    // Off-screen targets carry no depth surface: there is nothing to clear then.
    ComHolder<IDirect3DSurface9> depth;
    if (SUCCEEDED(device->GetDepthStencilSurface(depth.Out())) && depth)
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    VX_2D_Light::DrawBackground(argument);
    if (view) {
        device->SetTransform(D3DTS_VIEW, &view->view);
        device->SetTransform(D3DTS_PROJECTION, &view->projection);
        const D3DXMATRIX world = view->ComposeWorld(lakePlane.world);
        device->SetTransform(D3DTS_WORLD, &world);
    }
    // Without its buffer the plane is left out, but the tint quads are still drawn over the
    // picture.
    if (lakePlane.vertices.buffer) {
        device->SetStreamSource(0, lakePlane.vertices.buffer.Get(), 0, sizeof(LakeVertex));
        // Done here, after the base class has drawn the picture with stage settings of its own,
        // and with the matrix from the latest Update.
        SetupBumpStages();
        // Bump mapping by stage states and the FVF layout need the fixed-function vertex pipeline,
        // so a vertex shader left bound has to go.
        device->SetVertexShader(nullptr);
        device->SetFVF(LakeFvf);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    }
    // Takes the reflection off stage 1 and ends the bump operation, so the flat quads and later
    // draws use stage 0 alone.
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    for (ColorQuad* q : {&tintQuad, &shoreQuad}) {
        if (!q->vertices.buffer) continue;
        device->SetTexture(0, nullptr);
        // The quads have no texture, so colour and alpha both come from the vertices. The blend
        // factors are those set in SetDefaultStates.
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetFVF(ColorQuad::Fvf);
        device->SetStreamSource(0, q->vertices.buffer.Get(), 0, ColorQuad::Stride);
        device->DrawPrimitive(q->primitiveType, 0, q->primitiveCount);
    }
    // Hands stage 0 back to texture colour and alpha, with blending off, so that later draws do
    // not inherit the quads' settings.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
