/*
 * Shows a picture through a rippling water surface drawn with Direct3D 9's fixed pipeline. In mode
 * 0 DrawBackground lays the background picture on the water and objects are drawn afterwards
 * without lighting; in mode 1 DrawViewBorders ends the offscreen pass and lays that whole frame on
 * the water. Update feeds drops to the ripple and advances it. RestoreDeviceResources gives the
 * ripple its factors and size, and the view methods keep the projection in step with the picture
 * and the target.
 */
#include "layers/VX_WaterRingLight.h"

#include <cmath>

#include "layers/RecordFields.h"
#include "player/CurrentDevice.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// Store heads its record with the same name, and the two have to stay equal for a saved light to
// be read back.
IOF_Virtual_ReaderT_II<VX_WaterRingLight, VX_2D_Light> reader(u"VX_WaterRingLight");

// The eye straight above the surface, looking down, 120 units up.
constexpr float EyeHeight = 120.0f;

float WidthOf(const QuadGeometry& p) {
    // Measured between opposite corners, so the result can be negative; ApplyView only asks
    // whether it is zero.
    return p.corners[QuadGeometry::TopRight].x - p.corners[QuadGeometry::BottomLeft].x;
}
float HeightOf(const QuadGeometry& p) {
    return p.corners[QuadGeometry::BottomRight].y - p.corners[QuadGeometry::TopLeft].y;
}

// Stage 0 passes the texture's colour and alpha unchanged.
void SetTextureOnlyStage(IDirect3DDevice9* device) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

}  // namespace

VX_WaterRingLight::VX_WaterRingLight() {
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&viewMatrix);
    D3DXMatrixRotationX(&eye, -1.5707964f);
    // The fourth row holds the position, which makes this the eye's place in the world; its
    // inverse, taken in RestoreDeviceResources, is the view matrix.
    eye._42 = EyeHeight;
    eye._43 = 0.0f;
    D3DXMatrixIdentity(&projectionMatrix);
}

// ---- Parameters ---------------------------------------------------------------------------

float VX_WaterRingLight::StepFactor() const { return 1.0f + float(step.value) * 0.02f; }
float VX_WaterRingLight::RowFactor() const { return 1.0f + float(rows.value) * 0.01f; }
float VX_WaterRingLight::ColumnFactor() const { return 1.0f + float(columns.value) * 0.01f; }
float VX_WaterRingLight::DropStrength() const {
    // Raw 0 still gives 0.1, so a drop is never without strength; raw 100 gives 0.8.
    return float(dropStrength.value) * 0.01f * 0.7f + 0.1f;
}
// Two straight pieces that meet at raw 50: raw 0 gives 0.9, raw 50 gives 0.99 and raw 100 gives
// 0.999. The upper half moves in steps a tenth as large, for fine control close to 1.
float VX_WaterRingLight::Damping() const {
    const unsigned int raw = damping.value;
    if (raw < 50) return 0.9f + float(raw) * 0.09f * 0.02f;
    return 0.99f + float(raw - 50) * 0.009f * 0.02f;
}
float VX_WaterRingLight::RefractionDepth() const { return float(depth.value) * 0.01f; }

float VX_WaterRingLight::PictureAspect() const {
    const TextureInfo& picture = screenQuad.Picture();
    // A picture without size counts as square, so callers can divide by the result. 800 x 600
    // gives 0.75.
    if (picture.width == 0 || picture.height == 0) return 1.0f;
    return float(picture.height) / float(picture.width);
}

D3DMATERIAL9 VX_WaterRingLight::Material() const {
    D3DMATERIAL9 m{};
    // With black diffuse, and ambient and emissive left at zero, the light adds only its specular
    // part; the alpha of 1 keeps the surface opaque.
    m.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    const float s = specularLevel.Derived();
    m.Specular = {s, s, s, 0.0f};
    m.Power = specularPower.Derived();
    return m;
}

// ---- Archive ------------------------------------------------------------------------------

bool VX_WaterRingLight::Load(VX_IOF_Archive& archive, int version) {
    // A version 1 record starts at the mode, so these nine settings keep the values they already
    // have.
    if (version >= 2) {
        ReadUIntValues(archive, step, rows, columns, dropStrength, damping, depth);
        ReadRaws(archive, dropRate, specularLevel, specularPower);
    }
    mode.value = archive.ReadInt();
    return LoadSectionAfter(archive, [&](int base) { return VX_2D_Light::Load(archive, base); });
}

void VX_WaterRingLight::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_WaterRingLight", 2);
    WriteUInts(archive, {step.value, rows.value, columns.value, dropStrength.value, damping.value,
                         depth.value, dropRate.value, specularLevel.value, specularPower.value});
    WriteInts(archive, {mode.value});
    VX_2D_Light::Save(archive);
}

// ---- Device hooks -------------------------------------------------------------------------

void VX_WaterRingLight::ResizeRipple() {
    // The surface is 30 units deep and as wide as the picture's shape asks: 800 x 600 gives 40 by
    // 30. The drop that follows disturbs the resized water at once instead of waiting for Update.
    ripple.Resize(30.0f / PictureAspect(), 30.0f, RowFactor(), ColumnFactor());
    ripple.Drop();
}

void VX_WaterRingLight::RestoreDeviceResources() {
    screenQuad.Fill();
    LoadBackgroundImage(backgroundLink);
    if (ViewState* view = GetCurrentViewState()) view->ResetBorders();
    ripple.BuildRefractionTable();
    D3DXMatrixRotationX(&eye, -1.5707964f);
    eye._42 = EyeHeight;
    eye._43 = 0.0f;
    // D3DXMatrixInverse returns null when there is no inverse; the identity then stands in so that
    // viewMatrix stays usable.
    if (!D3DXMatrixInverse(&viewMatrix, nullptr, &eye)) D3DXMatrixIdentity(&viewMatrix);
    ripple.SetStepFactor(StepFactor());
    ripple.SetDropStrength(DropStrength());
    ripple.SetDamping(Damping());
    ripple.SetRefractionDepth(RefractionDepth());
    // Comes after the background load because the size follows the picture, and after the setters
    // so that its drop already uses the new strength.
    ResizeRipple();
    const D3DMATERIAL9 material = Material();
    if (IDirect3DDevice9* device = CurrentD3DDevice()) device->SetMaterial(&material);
}

void VX_WaterRingLight::SetDefaultStates() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (device) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = lightColour;
        light.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = lightDirection;
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        const D3DMATERIAL9 material = Material();
        device->SetMaterial(&material);
        device->SetFVF(D3DFVF_XYZ);
        device->SetTransform(D3DTS_VIEW, &viewMatrix);
        device->SetTransform(D3DTS_WORLD, &world);
        // Unlit is the resting state: DrawBackground and DrawViewBorders switch lighting on for
        // their own span and off again.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        for (DWORD stage = 0; stage < 2; ++stage) {
            device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
            device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
        }
        // Ends the texture chain after stage 0, so only one texture reaches the pixel.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // Coordinates pushed past the picture's edge by the water reflect back into it instead of
        // showing the opposite edge.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    }
    ResizeRipple();
    // World and view were sent above; this adds the projection, unless the placement, the picture
    // or the target has a zero side.
    ApplyView(placement);
    if (VX_DocResManager* document = GetCurrentResManager()) document->ResetDeviceResources();
    PrepareTargets();
}

void VX_WaterRingLight::ReleaseOwnResources() { ripple.Release(); }

void VX_WaterRingLight::ReleaseDeviceResources() {
    VX_2D_Light::ReleaseDeviceResources();
    // Only the buffers go here; RestoreDeviceResources sets the factors and size again through the
    // setters and ResizeRipple.
    ripple.ReleaseBuffers();
}

// ---- View ---------------------------------------------------------------------------------

void VX_WaterRingLight::ApplyView(const QuadGeometry& p) {
    // A placement without area leaves the earlier matrices in force.
    if (WidthOf(p) == 0.0f || HeightOf(p) == 0.0f) return;
    ApplyBaseView(p);
    // Runs last so that the water's projection is the one left on the device.
    ApplyOwnView(p);
}

void VX_WaterRingLight::ApplyOwnView(const QuadGeometry&) {
    const TextureInfo& picture = screenQuad.Picture();
    const D3DSURFACE_DESC target = GetRenderTargetDesc();
    if (picture.width == 0 || picture.height == 0 || target.Width == 0 || target.Height == 0)
        return;
    // Half the surface's width. A picture of 800 x 600 on a target of 1600 x 600 gives a = 20, cx
    // = 40 and cy = 15, so the view spans -20 to 60 across and -15 to 15 down. The 40 units of
    // water fill the left half: one picture pixel covers one target pixel, anchored at the top
    // left.
    const float a = 30.0f / PictureAspect() * 0.5f;
    const float cx = float(target.Width) / float(picture.width) * a;
    const float cy = float(target.Height) / float(picture.height) * 15.0f;
    D3DXMatrixOrthoOffCenterRH(&projectionMatrix, -a, 2.0f * cx - a, 15.0f - 2.0f * cy, 15.0f,
                               -1.0f, 2000.0f);
    if (IDirect3DDevice9* device = CurrentD3DDevice())
        device->SetTransform(D3DTS_PROJECTION, &projectionMatrix);
}

void VX_WaterRingLight::SetViewMode(int m) {
    viewMode = m;
    Layout(m, false);
    // Called directly because ApplyView returns before the base view when the placement has no
    // area.
    ApplyBaseView(placement);
    ApplyView(placement);
}

void VX_WaterRingLight::BeginOffscreen() {
    VX_2D_Light::BeginOffscreen();
    // Outside mode 1 the offscreen pass uses layout 0, and EndOffscreen goes back to layout 1. In
    // mode 1 the layout stays as it is, since the frame itself becomes the water's texture.
    if (mode.value != 1) {
        viewMode = 0;
        Layout(0, false);
        ApplyBaseView(placement);
        ApplyView(placement);
    }
}

ComHolder<IDirect3DTexture9> VX_WaterRingLight::EndOffscreen(bool clear) {
    if (mode.value != 1) {
        // The layout and view are switched before the base ends the pass.
        viewMode = 1;
        Layout(1, false);
        ApplyBaseView(placement);
        ApplyView(placement);
    }
    return VX_2D_Light::EndOffscreen(clear);
}

// ---- Frame --------------------------------------------------------------------------------

void VX_WaterRingLight::Update(float t) {
    camera.Update(t);
    // After a rewind the last drop would lie in the future and hold back new ones until time
    // passed it again.
    if (t < lastDropTime) lastDropTime = t;
    // The wait is the reciprocal of the rate: a rate of 4 drops once more than 0.25 has passed. A
    // rate of 0 makes the wait infinite, so no timed drop falls.
    if (t - lastDropTime > 1.0f / dropRate.Derived()) {
        ripple.Drop();
        lastDropTime = t;
    }
    // The ripple moves on at every update, with or without a drop, seen from the same eye position
    // as the eye matrix.
    ripple.Update(0.0f, EyeHeight, 0.0f);
}

void VX_WaterRingLight::DrawWater(IDirect3DTexture9* texture) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    ViewState* view = GetCurrentViewState();
    if (!device || !view) return;
    DWORD clip = 0;
    // Clip planes are put aside so that they cannot cut the surface, and the saved mask returns
    // after the draw.
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    ApplyView(placement);
    SetTextureOnlyStage(device);
    device->SetTransform(D3DTS_WORLD, &world);

    D3DXMATRIX m = view->ComposeWorld(world) * view->view;
    // The camera's pan as a share of the picture, so the water moves in proportion.
    const float w = float(GetWidth()), h = float(GetHeight());
    // Dividing by the scale takes the zoom out of the pan: an offset of 200 at scale 2 and width
    // 1000 is 0.1, which moves a surface 40 wide by 4. A zero scale or an empty picture means no
    // pan.
    const float sx = (m._11 != 0.0f && w > 0.0f) ? m._41 / m._11 / w : 0.0f;
    const float sy = (m._22 != 0.0f && h > 0.0f) ? m._42 / m._22 / h : 0.0f;
    // The pan now travels in t1, so it leaves m or it would count twice.
    m._41 = 0.0f;
    m._42 = 0.0f;
    const float W = ripple.Width(), H = ripple.Height();
    D3DXMATRIX t1, t2;
    D3DXMatrixTranslation(&t1, W / 2.0f + W * sx, 0.0f, H / 2.0f + H * sy);
    D3DXMatrixTranslation(&t2, -W / 2.0f, H / 2.0f, 0.0f);
    // Row vectors apply this from left to right: shift by half the surface plus the pan, turn to
    // face the eye, then zoom about the origin, which t2 carries to (-W/2, H/2). For 40 by 30 that
    // is (-20, 15), the left and top bounds of the projection in ApplyOwnView.
    const D3DXMATRIX surface = t1 * viewMatrix * m * t2;
    device->SetTransform(D3DTS_PROJECTION, &projectionMatrix);
    // The surface matrix already contains viewMatrix, so the view slot must not apply it a second
    // time.
    device->SetTransform(D3DTS_VIEW, &world);
    device->SetTransform(D3DTS_WORLD, &surface);
    device->SetTexture(0, texture);
    ripple.Draw();
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, clip);
}

void VX_WaterRingLight::DrawBackground(int argument) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // In mode 1 the background is drawn plain and unlit, because the water comes later over the
    // whole frame. Modes other than 0 and 1 draw nothing here.
    if (mode.value == 1) {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        SetTextureOnlyStage(device);
        VX_2D_Light::DrawBackground(argument);
    } else if (mode.value == 0) {
        DrawWater(screenQuad.Texture());
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
}

void VX_WaterRingLight::DrawViewBorders(int) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    if (mode.value == 1) {
        // The local holder keeps the finished frame's texture alive until the water is drawn with
        // it.
        ComHolder<IDirect3DTexture9> frame = EndOffscreen(true);
        DrawWater(frame.Get());
    }
    // After the water, so that the borders lie on top of it.
    if (ViewState* view = GetCurrentViewState()) view->DrawBorders();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
}

// ---- Drawing operations: the objects are drawn unlit ---------------------------------------

namespace {

// Lighting is on after the draw whatever it was before, as the earlier state is not saved. The
// draw itself runs even without a device.
template <class Draw>
void Unlit(Draw draw) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (device) device->SetRenderState(D3DRS_LIGHTING, FALSE);
    draw();
    if (device) device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

}  // namespace

void VX_WaterRingLight::DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>& mesh,
                                          ComHolder<ID3DXEffect>* effect, unsigned int first,
                                          unsigned int count) {
    // The qualified name calls the base; a plain call would come back to this override without
    // end.
    Unlit([&] { VX_2D_Light::DrawSpriteRangeFx(mesh, effect, first, count); });
}
void VX_WaterRingLight::DrawParts(MeshPart& part) {
    Unlit([&] { VX_2D_Light::DrawParts(part); });
}
void VX_WaterRingLight::DrawMeshObject(SpriteArrayDrawSource& object) {
    Unlit([&] { VX_2D_Light::DrawMeshObject(object); });
}
void VX_WaterRingLight::DrawTwoSided(MeshPart& part) {
    Unlit([&] { VX_2D_Light::DrawTwoSided(part); });
}

void VX_WaterRingLight::DrawScreenColored(ScreenQuad* quad) {
    VX_2D_Light::DrawScreenColored(quad);
    // Switched off after the base's draw so that whatever follows starts unblended.
    if (IDirect3DDevice9* device = CurrentD3DDevice())
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void VX_WaterRingLight::DrawScreenSprites(TexturedScreenQuad& quad) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (device) {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // Stage 0 takes its first argument alone, which SetDefaultStates makes the texture, so no
        // other colour mixes in.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    }
    VX_2D_Light::DrawScreenSprites(quad);
    if (device) {
        // Set once more so that depth testing and blending are off afterwards, whatever the base
        // call did to them.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
}
