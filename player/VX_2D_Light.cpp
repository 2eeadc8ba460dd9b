/*
 * Draws a 2D slide layer: its background picture, then its objects, which are handed this layer to
 * draw through. A placement goes through Layout to the camera and on to the view state, and pushed
 * views and off-screen passes put the former placement on a stack to return to. RenderObjects
 * walks the list from the last entry to the first and keeps the frame drawn so far readable for
 * objects that need it, by alternating between two target textures. The draw operations share the
 * device's states, so several put back what they changed.
 */
#include "player/VX_2D_Light.h"

#include "platform/win32/system.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "player/CurrentDevice.h"
#include "player/KVI_DocResManager.h"
#include "player/ScreenQuad.h"
#include "player/TexturedGrid.h"
#include "player/VX_DocResManager.h"
#include "player/VX_SimpleMesh.h"
#include "player/ViewState.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_RenderObj.h"
#include "scene/MeshPart.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<VX_2D_Light, VX_2D_Light> reader(u"VX_2D_Light");

// The stride given with each format below must match it: position 12 bytes, or 16 with RHW, normal
// 12, colour 4 and texture coordinates 8. That makes 20, 24, 32, 20 and 28 bytes in the order of
// these lines.
constexpr DWORD FvfXyzTex = D3DFVF_XYZ | D3DFVF_TEX1;                             // 258
constexpr DWORD FvfXyzDiffuseTex = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;     // 322
constexpr DWORD FvfXyzNormalTex = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;       // 274
constexpr DWORD FvfRhwDiffuse = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;                   // 68
constexpr DWORD FvfRhwDiffuseTex = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 324

IDirect3DDevice9* Device() { return CurrentD3DDevice(); }

ID3DXEffect* EffectOf(ComHolder<ID3DXEffect>* holder) { return holder ? holder->Get() : nullptr; }

// Every pass of the effect's current technique, each with `draw` between BeginPass and EndPass.
template <class Draw>
void EffectLoop(ID3DXEffect* effect, Draw draw) {
    // With the flags 0, D3DX saves the device state in Begin and restores it in End. A pass whose
    // BeginPass fails is skipped without an EndPass, and End still runs for the Begin that
    // succeeded.
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; ++i) {
        if (FAILED(effect->BeginPass(i))) continue;
        draw();
        effect->EndPass();
    }
    effect->End();
}

void SetCopyBlend(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
}

QuadGeometry PlacementOf(float w, float h) {
    QuadGeometry q;
    q.SetRect(0.0f, 0.0f, w, h);
    return q;
}

// The view's parallax: a translation by its zoom offset times the factor.
void SetParallax(ViewState& view, float factor) {
    D3DXMatrixTranslation(&view.parallax, view.zoomOffset.x * factor, view.zoomOffset.y * factor,
                          view.zoomOffset.z * factor);
}

// The parallax percent of a scene object's render object; 100 for every other object.
unsigned int ParallaxPercent(KVI_RenderObj& object) {
    auto* scene = dynamic_cast<VX_ABObj*>(&object);
    if (!scene || !scene->Constructor()) return 100u;
    return scene->Constructor()->valueParam.value;
}

// Whether no texel of the texture's first level is transparent: formats without alpha, or
// every alpha byte of an A8R8G8B8 texture 255.
bool OpaqueTexture(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(0, &desc))) return false;
    switch (desc.Format) {
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R5G6B5:
            return true;
        case D3DFMT_A8R8G8B8:
            break;
        // A format not listed counts as not opaque, which costs only the clear that DrawBackground
        // could otherwise skip.
        default:
            return false;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits) return false;
    bool opaque = true;
    for (UINT y = 0; y < desc.Height && opaque; ++y) {
        // Rows are Pitch bytes apart, which can be more than 4 * Width. The alpha of an A8R8G8B8
        // texel is its highest byte, so the last of four in memory: for x = 2 it is byte 11.
        const auto* row = static_cast<const BYTE*>(locked.pBits) + std::size_t(y) * std::size_t(locked.Pitch);
        for (UINT x = 0; x < desc.Width && opaque; ++x) opaque = row[4 * x + 3] == 0xFF;
    }
    texture->UnlockRect(0);
    return opaque;
}

// Whether an opaque texel drawn with the device's states replaces the target's sample: no
// alpha test, every channel written, and the blend (if on) taking the source whole and
// nothing of the target for an alpha of 1; the texel's colour and alpha from the texture
// (the picture's vertices have no colour: diffuse is white).
bool ReplacesWhatIsBelow(IDirect3DDevice9* device) {
    // A query that fails leaves 0, which the tests below refuse: a write mask of 0 covers no
    // channel, and no accepted colour operation has that value.
    const auto state = [device](D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    };
    const auto stage = [device](D3DTEXTURESTAGESTATETYPE s) {
        DWORD v = 0;
        device->GetTextureStageState(0, s, &v);
        return v;
    };
    if (state(D3DRS_ALPHATESTENABLE) ||
        (state(D3DRS_COLORWRITEENABLE) & 0xF) != 0xF)
        return false;
    if (state(D3DRS_ALPHABLENDENABLE)) {
        const DWORD src = state(D3DRS_SRCBLEND), dst = state(D3DRS_DESTBLEND);
        // With a source alpha of 1 the source factor is 1 for both accepted values and the target
        // factor 0, so the sum is the texel itself.
        if (state(D3DRS_BLENDOP) != D3DBLENDOP_ADD) return false;
        if (src != D3DBLEND_ONE && src != D3DBLEND_SRCALPHA) return false;
        if (dst != D3DBLEND_ZERO && dst != D3DBLEND_INVSRCALPHA) return false;
    }
    // On stage 0 the current colour is the diffuse one.
    const auto fromTexture = [](DWORD arg) {
        return arg == D3DTA_TEXTURE || arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT;
    };
    const DWORD colour = stage(D3DTSS_COLOROP), alpha = stage(D3DTSS_ALPHAOP);
    const bool colourOk = (colour == D3DTOP_SELECTARG1 && stage(D3DTSS_COLORARG1) == D3DTA_TEXTURE) ||
                          (colour == D3DTOP_MODULATE && fromTexture(stage(D3DTSS_COLORARG1)) &&
                           fromTexture(stage(D3DTSS_COLORARG2)));
    // Each accepted argument has an alpha of 1, the texture's because OpaqueTexture was checked
    // before and the diffuse one because it is white, so selecting either or multiplying both
    // gives 1.
    const bool alphaOk = (alpha == D3DTOP_SELECTARG1 && fromTexture(stage(D3DTSS_ALPHAARG1))) ||
                         (alpha == D3DTOP_SELECTARG2 && fromTexture(stage(D3DTSS_ALPHAARG2))) ||
                         (alpha == D3DTOP_MODULATE && fromTexture(stage(D3DTSS_ALPHAARG1)) &&
                          fromTexture(stage(D3DTSS_ALPHAARG2)));
    return colourOk && alphaOk;
}

// Whether the rectangle (0, 0) to (w, h) under the transform covers every sample of the
// viewport: an axis-aligned rectangle on the target reaching each of its edges.
bool CoversViewport(const D3DXMATRIX& m, const D3DVIEWPORT9& vp, float w, float h) {
    // Zeros in the fourth column keep w constant, so the division is the same at each corner, and
    // zeros in _12 and _21 keep the edges parallel to the viewport's. Two opposite corners then
    // describe the whole rectangle.
    if (m._14 != 0.0f || m._24 != 0.0f || m._34 != 0.0f || !(m._44 > 0.0f)) return false;
    if (m._12 != 0.0f || m._21 != 0.0f) return false;
    const auto x = [&](float u) {
        return float(vp.X) + (u * m._11 + m._41) / m._44 * 0.5f * float(vp.Width) + 0.5f * float(vp.Width);
    };
    const auto y = [&](float v) {
        return float(vp.Y) + 0.5f * float(vp.Height) - (v * m._22 + m._42) / m._44 * 0.5f * float(vp.Height);
    };
    const float x0 = std::min(x(0.0f), x(w)), x1 = std::max(x(0.0f), x(w));
    const float y0 = std::min(y(0.0f), y(h)), y1 = std::max(y(0.0f), y(h));
    // Pixel centres lie at whole coordinates, so the viewport's samples lie within half a
    // pixel less than its edges; none lies within a tenth of a pixel of them.
    constexpr float Inside = 0.1f;
    // For a viewport 800 wide at X = 0 the rectangle must reach from -0.4 or less to 799.4 or
    // more. A picture whose edges map exactly to 0 and 800 does not pass; shifted left by half a
    // pixel it does.
    const float left = float(vp.X) - 0.5f, top = float(vp.Y) - 0.5f;
    return x0 <= left + Inside && y0 <= top + Inside && x1 >= left + float(vp.Width) - Inside &&
           y1 >= top + float(vp.Height) - Inside;
}

}  // namespace

VX_2D_Light::VX_2D_Light() : backgroundLink(5, u"common_res.dll"), controls(this) {
    // A change announced by the link runs ResetView, which loads the new picture and lays it out
    // again.
    controls.BindCallback(backgroundLink, &VX_2D_Light::ResetView);
}

VX_2D_Light::~VX_2D_Light() {
    savedPushed.clear();
    savedModes.clear();
    savedPlacements.clear();
}

// ---- Archive ------------------------------------------------------------------------------

bool VX_2D_Light::Load(VX_IOF_Archive& archive, int version) {
    if (version >= 2) archive.ReadImageFileLink(backgroundLink);  // not announced
    if (version >= 3) {
        // The camera is read into a new object first, so a failed read leaves the present one as
        // it was. The copy also brings the new object's run-time state, so a camera that was
        // running stops.
        std::unique_ptr<VXM_Camera> read(ReadCamera(archive));
        if (!read) return false;
        camera.CopyValues(*read);
    }
    return !archive.Failed();
}

void VX_2D_Light::Save(VX_IOF_Archive& archive) const {
    auto* out = archive.Stream();
    kvi_string name = u"VX_2D_Light";
    // Load picks the fields by this number; the camera section at the end carries a name and
    // version of its own.
    std::int32_t version = 3;
    out->WriteWString(&name);
    out->WriteInt(&version);
    if (VX_DocResManager* document = GetCurrentResManager())
        document->RegisterImageFileLink(backgroundLink);
    kvi_string path = backgroundLink.GetPath();
    std::int64_t value = backgroundLink.GetValue();
    out->WriteWString(&path);
    out->WriteInt64(&value);
    camera.Save(archive);
}

// ---- View placement -----------------------------------------------------------------------

void VX_2D_Light::Layout(int mode, bool keepTarget) {
    camera.LayoutForTarget(placement, screenQuad.Picture(), mode, keepTarget);
}

void VX_2D_Light::ApplyView(const QuadGeometry& p) { ApplyBaseView(p); }

void VX_2D_Light::ApplyBaseView(const QuadGeometry& p) {
    // While a view is pushed the argument is not stored, and everything below works on the pushed
    // placement.
    if (!pushed) placement = p;
    const ViewState* view = GetCurrentViewState();
    Layout(view ? view->placementMode : viewMode, pushed);
    const int w = TruncToInt(placement.corners[QuadGeometry::TopRight].x -
                             placement.corners[QuadGeometry::BottomLeft].x);
    const int h = TruncToInt(placement.corners[QuadGeometry::BottomRight].y -
                             placement.corners[QuadGeometry::TopLeft].y);
    // A negative size has to become 0 before the conversion, or it would wrap to a huge unsigned
    // value; UpdateDocView then sets the scale to 0.
    const unsigned int uw = w > 0 ? static_cast<unsigned int>(w) : 0u;
    const unsigned int uh = h > 0 ? static_cast<unsigned int>(h) : 0u;
    QuadGeometry fitted;
    fitted.SetFit(screenQuad.Picture().width, screenQuad.Picture().height, static_cast<float>(uw),
                  static_cast<float>(uh));
    fitted.ScaleToBackBuffer(static_cast<float>(uw), static_cast<float>(uh));
    UpdateDocView(uw, uh, fitted);
}

// The scale is back-buffer pixels per placement unit: a back buffer 1600 wide and a placement 800
// wide give 2.
void VX_2D_Light::UpdateDocView(unsigned int w, unsigned int h, const QuadGeometry& fitted) {
    DocView& doc = GetCurrentDocView();
    const CurrentDevice& current = GetCurrentDevice();
    // A placement without size has no scale.
    doc.scaleX = w ? static_cast<float>(current.backBufferWidth) / static_cast<float>(w) : 0.0f;
    doc.scaleY = h ? static_cast<float>(current.backBufferHeight) / static_cast<float>(h) : 0.0f;
    doc.quad = fitted;
    doc.sceneWidth = static_cast<int>(screenQuad.Picture().width);
    doc.sceneHeight = static_cast<int>(screenQuad.Picture().height);
}

void VX_2D_Light::SetViewMode(int mode) {
    viewMode = mode;
    Layout(mode, false);
    ApplyBaseView(placement);
}

void VX_2D_Light::PushView(unsigned int width, unsigned int height, int mode) {
    const ViewState* view = GetCurrentViewState();
    // The three stacks grow and shrink together, and the values are saved before they change. With
    // two nested pushes the second saves pushed = true, so the first PopView returns to a view
    // that still counts as pushed and the second gives back the original flag.
    savedModes.push_back(view ? view->placementMode : viewMode);
    savedPlacements.push_back(placement);
    savedPushed.push_back(pushed);
    pushed = true;
    placement = PlacementOf(static_cast<float>(width), static_cast<float>(height));
    Layout(mode, true);
}

void VX_2D_Light::PopView() {
    // The slide show pops a leaving slide's layer that nothing pushed: the view stays.
    if (savedModes.empty() || savedPlacements.empty() || savedPushed.empty()) return;
    placement = savedPlacements.back();
    const int mode = savedModes.back();
    const bool flag = savedPushed.back();
    savedPlacements.pop_back();
    savedModes.pop_back();
    savedPushed.pop_back();
    pushed = flag;
    Layout(mode, flag);
}

bool VX_2D_Light::SetCameraRunning(bool on) {
    const bool was = camera.running.value == 1;
    camera.running.value = on ? 1 : 0;
    // Reset takes the centre from the picture size of the last layout. Layout comes after the flag
    // has changed because NominalSize returns the plain picture size for a camera that is not
    // running.
    camera.Reset();
    const ViewState* view = GetCurrentViewState();
    Layout(view ? view->placementMode : viewMode, false);
    return was;
}

void VX_2D_Light::ResetView() {
    LoadBackgroundImage(backgroundLink);
    // The extent has to be set before ApplyView, since a running camera in mode 2 uses it as the
    // nominal size of the layout.
    camera.SetTargetExtent(GetWidth(), GetHeight());
    ApplyView(placement);
}

void VX_2D_Light::LoadBackgroundImage(VX_ImageFileLink& link) {
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    DocImageFrames& frames = document->GetAnimatedTexture(link);
    screenQuad.Picture() = frames.GetFirstFrame();
    screenQuad.SetImage(screenQuad.Picture());
}

void VX_2D_Light::LoadPicture() {
    pictureDeferred = false;
    LoadBackgroundImage(backgroundLink);
}

void VX_2D_Light::ReleasePicture() {
    // From here GetBackgroundTexture loads the picture again on its next call. The quad lets go of
    // the texture before the document is asked to forget it.
    pictureDeferred = true;
    screenQuad.ReleaseTexture();
    VX_DocResManager* document = GetCurrentResManager();
    // A picture's texels are many megabytes: the heap gives their pages back rather than keep
    // them for the next picture.
    if (document && document->ForgetPicture(backgroundLink)) HeapCompact(GetProcessHeap(), 0);
}

void VX_2D_Light::Rest() {
    ReleaseTargets();
    ReleasePicture();
    ReleaseOwnResources();
    resting = true;
}

void VX_2D_Light::Wake() {
    resting = false;
    // With the flag cleared GetBackgroundTexture no longer loads by itself; the picture comes back
    // through RestoreDeviceResources.
    pictureDeferred = false;
}

void VX_2D_Light::RestoreForSlide() {
    // The qualified call skips an override in a derived class, so a resting layer restores only
    // what this class holds and leaves alone what ReleaseOwnResources freed.
    if (resting)
        VX_2D_Light::RestoreDeviceResources();
    else
        RestoreDeviceResources();
}

ComHolder<IDirect3DTexture9> VX_2D_Light::GetBackgroundTexture() {
    if (pictureDeferred) LoadPicture();
    return screenQuad.Picture().texture;
}

void VX_2D_Light::Update(float t) { camera.Update(t); }

// ---- Device hooks -------------------------------------------------------------------------

void VX_2D_Light::RestoreDeviceResources() {
    screenQuad.Fill();
    VX_DocResManager* document = GetCurrentResManager();
    if (!pictureDeferred) {
        LoadBackgroundImage(backgroundLink);
    } else if (document) {
        // A deferred picture gives only its size here, so layouts can be computed while the
        // texture waits for GetBackgroundTexture.
        screenQuad.Picture() = document->GetPictureSize(backgroundLink);
        screenQuad.SetImage(screenQuad.Picture());
    }
    if (ViewState* view = GetCurrentViewState()) view->ResetBorders();
}

void VX_2D_Light::SetDefaultStates() {
    if (IDirect3DDevice9* device = Device()) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Disabling stage 1 ends the texture cascade after stage 0, where the texture alone gives
        // the colour until a draw operation chooses otherwise.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    if (VX_DocResManager* document = GetCurrentResManager()) document->ResetDeviceResources();
    PrepareTargets();
}

void VX_2D_Light::ReleaseTargets() {
    targets.ReleaseTextures();
    targetTexture.Release();
    // Lets BeginOffscreen try again; while the flag is set after a failure, it does not repeat the
    // attempt each frame.
    targetsTried = false;
}

void VX_2D_Light::PrepareTargets() {
    if (NeedsTargets())
        CreateTargets();
    else
        ReleaseTargets();
}

void VX_2D_Light::ReleaseDeviceResources() {
    // A frame cut short by the loss gives the device its own target back first.
    if (offscreen) EndOffscreen(false);
    // Cleared only now because EndOffscreen takes the placement back from this stack.
    offscreenPlacements.clear();
    ReleaseTargets();
    // With the stacks empty a later PopView leaves the view as it is.
    savedPushed.clear();
    savedModes.clear();
    savedPlacements.clear();
}

void VX_2D_Light::CreateTargets() {
    const CurrentDevice& current = GetCurrentDevice();
    const UINT w = current.backBufferWidth;
    const UINT h = current.backBufferHeight;
    targetsTried = true;
    // The largest size that can be made wins: for a back buffer of 1920 by 1080 it tries 5760 by
    // 3240, 3840 by 2160 and then 1920 by 1080. The unsigned counter ends the loop at 0, which is
    // below 1.
    for (UINT n = 3; n >= 1; --n)
        if (targets.Create(n * w, n * h)) return;
    targets.ReleaseTextures();
}

void VX_2D_Light::DrawViewBorders(int) {
    if (ViewState* view = GetCurrentViewState()) view->DrawBorders();
}

// ---- Drawing operations -------------------------------------------------------------------

void VX_2D_Light::SetTransforms(const D3DXMATRIX& frameWorld) {
    IDirect3DDevice9* device = Device();
    ViewState* view = GetCurrentViewState();
    if (!device || !view) return;
    device->SetTransform(D3DTS_VIEW, &view->view);
    device->SetTransform(D3DTS_PROJECTION, &view->projection);
    const D3DXMATRIX world = view->ComposeWorld(frameWorld);
    device->SetTransform(D3DTS_WORLD, &world);
}

bool VX_2D_Light::PictureCoversTarget(IDirect3DDevice9* device) {
    IDirect3DTexture9* picture = screenQuad.Texture();
    if (!picture || !screenQuad.Buffer()) return false;
    // The texel scan reads the whole picture, so its result is kept until the quad has another
    // texture.
    if (opaqueChecked.Get() != picture) {
        opaqueChecked = screenQuad.Picture().texture;
        pictureOpaque = OpaqueTexture(picture);
    }
    if (!pictureOpaque || !ReplacesWhatIsBelow(device)) return false;
    // The quad's corners on the target: every sample of the viewport inside.
    D3DXMATRIX world, view, projection, worldView, all;
    D3DVIEWPORT9 vp{};
    // The transforms are read back from the device, so SetTransforms has to run first, as it does
    // in DrawBackground; a failed read counts as not covering.
    if (FAILED(device->GetTransform(D3DTS_WORLD, &world)) ||
        FAILED(device->GetTransform(D3DTS_VIEW, &view)) ||
        FAILED(device->GetTransform(D3DTS_PROJECTION, &projection)) ||
        FAILED(device->GetViewport(&vp)))
        return false;
    D3DXMatrixMultiply(&worldView, &world, &view);
    D3DXMatrixMultiply(&all, &worldView, &projection);
    const float w = static_cast<float>(screenQuad.Picture().width);
    const float h = static_cast<float>(screenQuad.Picture().height);
    return CoversViewport(all, vp, w, h);
}

void VX_2D_Light::DrawBackground(int) {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    // A factor of 0 makes the parallax the identity, so the picture does not shift against the
    // view.
    if (ViewState* view = GetCurrentViewState()) SetParallax(*view, 0.0f);
    SetTransforms(screenQuad.world);
    // The clear is skipped only when the picture will overwrite every sample; without a texture or
    // a vertex buffer it runs, because PictureCoversTarget then returns false.
    if (!PictureCoversTarget(device)) device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    if (!screenQuad.Buffer()) return;
    device->SetTexture(0, screenQuad.Texture());
    device->SetFVF(FvfXyzTex);
    device->SetStreamSource(0, screenQuad.Buffer(), 0, LayerQuad::Stride);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void VX_2D_Light::DrawIndexedFx(TexturedGrid& grid, ComHolder<ID3DXEffect>* effect) {
    IDirect3DDevice9* device = Device();
    ID3DXEffect* fx = EffectOf(effect);
    if (!device || !fx || !grid.vertices.buffer || !grid.indexBuffer) return;
    SetTransforms(grid.world);
    device->SetIndices(grid.indexBuffer.Get());
    device->SetFVF(FvfXyzTex);
    device->SetStreamSource(0, grid.vertices.buffer.Get(), 0, 20);
    EffectLoop(fx, [&] {
        device->DrawIndexedPrimitive(grid.primitiveType, 0, 0, grid.vertices.vertexCount, 0,
                                     grid.indexedPrimitiveCount);
    });
}

void VX_2D_Light::DrawFx(LayerQuad& mesh, ComHolder<ID3DXEffect>* effect) {
    IDirect3DDevice9* device = Device();
    ID3DXEffect* fx = EffectOf(effect);
    if (!device || !fx || !mesh.Buffer()) return;
    SetTransforms(mesh.world);
    device->SetFVF(FvfXyzTex);
    device->SetStreamSource(0, mesh.Buffer(), 0, LayerQuad::Stride);
    const bool copy = CopyMode();
    auto draw = [&] {
        EffectLoop(fx, [&] {
            // Set inside the pass, because BeginPass applies the effect's own states and could set
            // the blend factors again. With ONE and ZERO the source replaces the target where
            // blending is on.
            if (copy) SetCopyBlend(device);
            device->DrawPrimitive(mesh.primitiveType, 0, mesh.primitiveCount);
        });
    };
    // Compared by address: only the layer's own quad is drawn this way, not another quad of the
    // same size.
    if (&mesh == &screenQuad)
        WithoutAntialiasing(device, draw);
    else
        draw();
}

void VX_2D_Light::DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>& mesh, ComHolder<ID3DXEffect>* effect,
                                    unsigned int first, unsigned int count) {
    IDirect3DDevice9* device = Device();
    if (!device || !mesh.vertices.buffer || !mesh.indexBuffer || count == 0) return;
    SetTransforms(mesh.world);
    device->SetIndices(mesh.indexBuffer.Get());
    device->SetFVF(FvfXyzDiffuseTex);
    device->SetStreamSource(0, mesh.vertices.buffer.Get(), 0, 24);
    auto draw = [&] {
        // Each sprite has two triangles and six indices: first = 3 and count = 2 start at index 18
        // and draw 4 triangles.
        device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertices.vertexCount, 6 * first,
                                     2 * count);
    };
    if (ID3DXEffect* fx = EffectOf(effect)) {
        EffectLoop(fx, draw);
        return;
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    draw();
}

void VX_2D_Light::DrawColoredIndexedFx(VX_IndexedMesh<DX_V::PCT>& mesh,
                                       ComHolder<ID3DXEffect>* effect) {
    IDirect3DDevice9* device = Device();
    ID3DXEffect* fx = EffectOf(effect);
    if (!device || !fx || !mesh.vertices.buffer || !mesh.indexBuffer) return;
    SetTransforms(mesh.world);
    device->SetIndices(mesh.indexBuffer.Get());
    device->SetFVF(FvfXyzDiffuseTex);
    device->SetStreamSource(0, mesh.vertices.buffer.Get(), 0, 24);
    EffectLoop(fx, [&] {
        device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertices.vertexCount, 0,
                                     mesh.indexedPrimitiveCount);
    });
}

void VX_2D_Light::DrawTechnique(VX_IndexedMesh<DX_V::PCT>& mesh, ComHolder<ID3DXEffect>* effect,
                                D3DXHANDLE technique, unsigned int primitiveCount) {
    IDirect3DDevice9* device = Device();
    ID3DXEffect* fx = EffectOf(effect);
    if (!device || !fx || !mesh.vertices.buffer || !mesh.indexBuffer) return;
    SetTransforms(mesh.world);
    // Chosen before Begin, which takes the current technique; it holds for later draws with this
    // effect until another is set.
    fx->SetTechnique(technique);
    const bool copy = CopyMode();
    EffectLoop(fx, [&] {
        device->SetIndices(mesh.indexBuffer.Get());
        device->SetFVF(FvfXyzDiffuseTex);
        device->SetStreamSource(0, mesh.vertices.buffer.Get(), 0, 24);
        if (copy) SetCopyBlend(device);
        device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertices.vertexCount, 0,
                                     primitiveCount);
    });
}

void VX_2D_Light::DrawParts(MeshPart& part) {
    IDirect3DDevice9* device = Device();
    ViewState* view = GetCurrentViewState();
    if (!device || !view) return;
    device->SetTransform(D3DTS_VIEW, &view->view);
    device->SetTransform(D3DTS_PROJECTION, &view->projection);
    device->SetTexture(0, part.texture.Get());
    device->SetIndices(part.mesh.indexBuffer.Get());
    device->SetFVF(FvfXyzNormalTex);
    device->SetStreamSource(0, part.mesh.vertices.buffer.Get(), 0, 32);
    const bool transparent = part.twoSided != 0;
    if (transparent) device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    const int passes = transparent ? 2 : 1;
    // The pass is the outer loop, so a blended part has one side of all its frames drawn before
    // the other side of the first.
    for (int pass = 0; pass < passes; ++pass) {
        for (VX_Frame* frame : part.frames) {
            if (!frame) continue;
            const D3DXMATRIX world = view->ComposeWorld(frame->world);
            device->SetTransform(D3DTS_WORLD, &world);
            // In the first pass a frame with visible set culls counter-clockwise faces and one
            // with visible 0 the clockwise ones; the second pass reverses both. A frame with
            // visible 0 is therefore still drawn, with its other side.
            const bool ccw = (frame->visible != 0) != (pass == 1);
            device->SetRenderState(D3DRS_CULLMODE, ccw ? D3DCULL_CCW : D3DCULL_CW);
            if (part.mesh.vertices.buffer && part.mesh.indexBuffer)
                device->DrawIndexedPrimitive(part.mesh.primitiveType, 0, 0,
                                             part.mesh.vertices.vertexCount, 0,
                                             part.mesh.indexedPrimitiveCount);
        }
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void VX_2D_Light::DrawTwoSided(MeshPart& part) {
    IDirect3DDevice9* device = Device();
    ViewState* view = GetCurrentViewState();
    if (!device || !view) return;
    device->SetTransform(D3DTS_VIEW, &view->view);
    device->SetTransform(D3DTS_PROJECTION, &view->projection);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, part.texture.Get());
    device->SetIndices(part.mesh.indexBuffer.Get());
    device->SetFVF(FvfXyzNormalTex);
    device->SetStreamSource(0, part.mesh.vertices.buffer.Get(), 0, 32);
    if (part.mesh.vertices.buffer && part.mesh.indexBuffer) {
        for (VX_Frame* frame : part.mesh.children) {
            if (!frame) continue;
            const D3DXMATRIX world = view->ComposeWorld(frame->world);
            device->SetTransform(D3DTS_WORLD, &world);
            // Unlike DrawParts, each frame gets both sides before the next frame starts: first the
            // faces wound clockwise, then the others.
            for (D3DCULL cull : {D3DCULL_CCW, D3DCULL_CW}) {
                device->SetRenderState(D3DRS_CULLMODE, cull);
                device->DrawIndexedPrimitive(part.mesh.primitiveType, 0, 0,
                                             part.mesh.vertices.vertexCount, 0,
                                             part.mesh.indexedPrimitiveCount);
            }
        }
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void VX_2D_Light::DrawTexturedMesh(TexturedGridObject& object, int argument) {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Prepare runs after the states above and before the grid and texture are read, so what it
    // sets or builds holds for this draw.
    object.Prepare(argument);
    TexturedGrid& grid = object.Grid();
    device->SetTexture(0, object.GridTexture());
    if (grid.vertices.buffer && grid.indexBuffer) {
        device->SetIndices(grid.indexBuffer.Get());
        device->SetFVF(FvfXyzTex);
        device->SetStreamSource(0, grid.vertices.buffer.Get(), 0, 20);
        device->DrawIndexedPrimitive(grid.primitiveType, 0, 0, grid.vertices.vertexCount, 0,
                                     grid.indexedPrimitiveCount);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Keeps a texture transform set for this object from reaching the next draw.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void VX_2D_Light::DrawMeshObject(SpriteArrayDrawSource& object) {
    IDirect3DDevice9* device = Device();
    ViewState* view = GetCurrentViewState();
    if (!device || !view) return;
    SpriteArrayDraw sprites = object.GetDrawData();
    if (!sprites.mesh) return;
    VX_IndexedMesh<DX_V::PCT>& mesh = *sprites.mesh;
    device->SetTransform(D3DTS_VIEW, &view->view);
    device->SetTransform(D3DTS_PROJECTION, &view->projection);
    view->SetWorldTransform(mesh.world);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    const bool second = static_cast<bool>(sprites.secondTexture);
    // Without a second texture, mode 0 blends by alpha and the other modes add. With one, the
    // first draw blends by alpha whatever the mode and the second adds when the mode is 1. Copy
    // mode, tested next, overrides the factors of the first draw.
    device->SetRenderState(D3DRS_DESTBLEND,
                           second || sprites.blendMode == 0 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
    if (CopyMode()) SetCopyBlend(device);
    auto draw = [&] {
        if (mesh.vertices.buffer && mesh.indexBuffer)
            device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertices.vertexCount, 0,
                                         2 * sprites.spriteCount);
    };
    device->SetTexture(0, sprites.frameTexture);
    device->SetIndices(mesh.indexBuffer.Get());
    device->SetFVF(FvfXyzDiffuseTex);
    device->SetStreamSource(0, mesh.vertices.buffer.Get(), 0, 24);
    draw();
    if (second) {
        // The second texture goes over the same sprites without the tint of the vertex colour,
        // while the alpha operation stays MODULATE.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTexture(0, sprites.secondTexture.Get());
        if (sprites.blendMode == 1) device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        draw();
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void VX_2D_Light::DrawScreenColored(ScreenQuad* quad) {
    IDirect3DDevice9* device = Device();
    if (!device || !quad || !quad->vertices.buffer) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // These vertices have a colour but no texture coordinates, so colour and alpha come from the
    // diffuse value; their positions are already in pixels, so no transform is set.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetFVF(FvfRhwDiffuse);
    device->SetStreamSource(0, quad->vertices.buffer.Get(), 0, 20);
    device->DrawPrimitive(quad->primitiveType, 0, quad->primitiveCount);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void VX_2D_Light::DrawScreenSprites(TexturedScreenQuad& quad) {
    IDirect3DDevice9* device = Device();
    if (!device || !quad.vertices.buffer) return;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Lets the vertex alpha fade the sprite; the last line of the method returns to the first
    // argument alone.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTexture(0, quad.texture.Get());
    device->SetFVF(FvfRhwDiffuseTex);
    device->SetStreamSource(0, quad.vertices.buffer.Get(), 0, 28);
    device->DrawPrimitive(quad.primitiveType, 0, quad.primitiveCount);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

// ---- Off-screen targets and the render pass -----------------------------------------------

void VX_2D_Light::BeginOffscreen() {
    const ViewState* view = GetCurrentViewState();
    // EndOffscreen lays out with this mode, so it is kept before the layout below uses mode 3.
    viewMode = view ? view->placementMode : viewMode;
    // An object that reads the frame on a slide that was thought to hold none: the targets
    // are made now, once. Without targets (none could be made) the frame is drawn on the back
    // buffer.
    if (!targets.current && !targetsTried) CreateTargets();
    if (!targets.current) return;
    targets.BeginRenderTo(targets.current.Get());
    offscreen = true;
    offscreenPlacements.push_back(placement);
    // The placement takes the target's size, which can be up to three times the back buffer's. In
    // mode 3 NominalSize leaves the picture at its own size even while the camera runs.
    placement = PlacementOf(static_cast<float>(targets.width), static_cast<float>(targets.height));
    Layout(3, false);
}

ComHolder<IDirect3DTexture9> VX_2D_Light::EndOffscreen(bool clear) {
    // Nothing was redirected, so neither the placement nor the back buffer is touched.
    if (!offscreen) return targets.current;
    offscreen = false;
    targets.EndRenderTo();
    // The clear comes after EndRenderTo so that it hits the restored target and not the finished
    // frame; its colour is white with an alpha of 0.
    if (clear) {
        if (IDirect3DDevice9* device = Device())
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
    }
    if (!offscreenPlacements.empty()) {
        placement = offscreenPlacements.back();
        offscreenPlacements.pop_back();
    }
    Layout(viewMode, false);
    return targets.current;
}

ComHolder<IDirect3DTexture9> VX_2D_Light::NextTarget(bool clear) {
    if (!targets.current) return {};
    // With index 0, target 1 becomes the one drawn to, and textures[0], holding the frame so far,
    // is returned for reading. The clear must follow Select to hit the new target.
    const int i = (targets.index + 1) % 2;
    targets.Select(i);
    if (clear) {
        if (IDirect3DDevice9* device = Device())
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    }
    return targets.textures[(i + 1) % 2];
}

void VX_2D_Light::DrawTextureOverTarget(IDirect3DTexture9* texture, bool replace) {
    IDirect3DDevice9* device = Device();
    if (!device || !screenQuad.Buffer()) return;
    // The frame goes over the whole back buffer unshifted; the parallax of the object being
    // drawn is put back afterwards, so its own draw keeps its shift.
    ViewState* view = GetCurrentViewState();
    D3DXMATRIX parallax;
    if (view) {
        parallax = view->parallax;
        SetParallax(*view, 0.0f);
    }
    SetTransforms(screenQuad.world);
    DWORD blend = FALSE;
    // With blending off the texture's alpha does not matter and the target is overwritten; the
    // former setting is put back below.
    if (replace) {
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    device->SetTexture(0, texture);
    device->SetFVF(FvfXyzTex);
    device->SetStreamSource(0, screenQuad.Buffer(), 0, LayerQuad::Stride);
    WithoutAntialiasing(device, [&] {
        device->DrawPrimitive(screenQuad.primitiveType, 0, screenQuad.primitiveCount);
    });
    if (replace) device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    if (view) view->parallax = parallax;
}

void VX_2D_Light::SwapTarget(int& depth, bool keep) {
    // depth counts the swaps still to come and belongs to the caller. From 2, the first swap goes
    // to the other target with 1 left, and the second reaches 0 and returns to the back buffer.
    --depth;
    if (depth > 0) {
        targetTexture = NextTarget(keep);
    } else {
        // Without targets the frame never left the back buffer and holds everything already.
        const bool wasOffscreen = offscreen;
        // Kept because the next line replaces targetTexture: the texture in use before the swap is
        // drawn under the object when no other spare-target object follows.
        ComHolder<IDirect3DTexture9> old = targetTexture;
        targetTexture = EndOffscreen(true);
        if (!keep && wasOffscreen) DrawTextureOverTarget(old.Get(), false);
    }
    // ReplaceNextDraw holds for the draw that follows the swap; RenderObjects clears it after that
    // object.
    if (keep)
        flags |= ReplaceNextDraw;
    else
        flags &= ~GroupTargetOpen;
}

void VX_2D_Light::RenderObjects(std::vector<VX_SafePtr<KVI_RenderObj>>& objects, int depth) {
    IDirect3DDevice9* device = Device();
    ViewState* view = GetCurrentViewState();
    targetTexture = GetBackgroundTexture();
    flags = 0;
    bool group = false;
    const int count = static_cast<int>(objects.size());
    // The last entry lies at the bottom and index 0 on top.
    for (int k = count - 1; k >= 0; --k) {
        KVI_RenderObj* object = objects[static_cast<std::size_t>(k)].Get();
        // next tells whether the object drawn after this one uses the spare target. Hidden
        // spare-target objects are passed over; a hidden object of another kind or a null entry
        // ends the search with false. With a plain object at 2, a hidden spare one at 1 and a
        // visible spare one at 0, next is true for k = 2.
        bool next = false;
        for (int j = k - 1; j >= 0; --j) {
            KVI_RenderObj* ahead = objects[static_cast<std::size_t>(j)].Get();
            if (!ahead) break;
            const bool spare = ahead->IsSpareTargetMode();
            if (!ahead->IsVisible() && spare) continue;
            next = spare;
            break;
        }
        if (!object) continue;
        const bool cur = object->IsSpareTargetMode();
        const bool copy = object->NeedsScreenCopy();
        // A plain object directly before a run of spare-target objects opens a group and is drawn
        // after the first Flip. The last object of the run closes the group with the second Flip,
        // whose result SwapTarget then finds as the texture in use before the swap.
        if (!copy && next && !cur) {
            if (targets.current) targets.Flip(true);
            flags |= GroupTargetOpen;
            group = true;
        } else if (group && !next && cur) {
            if (targets.current) targetTexture = targets.Flip(false);
            flags &= ~GroupTargetOpen;
            group = false;
        }
        if (object->IsVisible()) {
            if (cur) SwapTarget(depth, next);
            if (view) {
                const unsigned int p = ParallaxPercent(*object);
                // A parallax of 0 has no finite factor: such an object moves with the picture.
                const float factor = p ? 100.0f / static_cast<float>(p) - 1.0f : 0.0f;
                // A percent of 50 gives a factor of 1, 100 gives 0 and 200 gives -0.5, so values
                // above 100 shift against the zoom offset.
                SetParallax(*view, factor);
            }
            object->Render(this, depth);
            flags &= ~ReplaceNextDraw;
        }
        // Once a run of spare-target objects has ended, the next object gets the plain background
        // again.
        if (!next) targetTexture = GetBackgroundTexture();
        if (device) {
            // Copy blending or additive sprites can leave other factors behind, and draw
            // operations such as DrawParts do not set their own.
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        }
    }
    flags = 0;
    // An object that asked for the frame below and never swapped leaves the frame off-screen:
    // bring it to the back buffer, unless the layer itself asked for the off-screen unit it
    // finishes in DrawViewBorders.
    if (offscreen && !WantsOffscreen()) {
        ComHolder<IDirect3DTexture9> frame = EndOffscreen(false);
        // The frame replaces the back buffer whole, so EndOffscreen had no need to clear it.
        if (frame) DrawTextureOverTarget(frame.Get(), true);
    }
}
