/*
 * Adds a fire band and a heat shimmer to a 2D light layer. Update steps the clocks, DrawBackground
 * lays the fire over the finished background, and DrawViewBorders ends the off-screen frame and
 * draws it through the distortion effect. Both quads keep fixed texture coordinates, while
 * ResetView moves their positions to the current picture size, so their buffers must exist before
 * it runs. The distortion switch decides both whether an off-screen frame is wanted and whether
 * the shimmer pass runs, which keeps the two in step.
 */
#include "layers/VX_FlameLight.h"

#include <cstdint>
#include <cstring>

#include "player/CurrentDevice.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// Built during static initialisation, which files the class under this name before any scene is
// read.
IOF_Virtual_ReaderT_II<VX_FlameLight, VX_2D_Light> reader(u"VX_FlameLight");

// Writes the four vertices into the quad's buffer; nothing without a buffer.
void WriteQuad(LayerQuad& quad, const LayerQuad::Vertex (&v)[4]) {
    IDirect3DVertexBuffer9* buffer = quad.Buffer();
    if (!buffer) return;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) return;
    // v is a reference to an array, so sizeof covers all four vertices and not just a pointer.
    std::memcpy(data, v, sizeof(v));
    buffer->Unlock();
}

// Positions of the vertices, keeping their texture coordinates.
void MoveQuad(LayerQuad& quad, LayerQuad::Vertex (&v)[4], const float (&xy)[4][2]) {
    for (int i = 0; i < 4; ++i) {
        v[i].x = xy[i][0];
        v[i].y = xy[i][1];
        v[i].z = 0.0f;
    }
    WriteQuad(quad, v);
}

// Strip order is top left, top right, bottom left, bottom right. The 800 x 600 positions only last
// until ResetView; the texture coordinates are what the later copies are made for.
const LayerQuad::Vertex flameVertices[4] = {
    {0, 0, 0, 0, 0}, {800, 0, 0, 1, 0}, {0, 600, 0, 0, 0.95f}, {800, 600, 0, 1, 0.95f}};
// This strip runs bottom left, top left, bottom right, top right, unlike the flame's, so the
// positions in SetSize must follow the same order.
const LayerQuad::Vertex distortionVertices[4] = {
    {0, 600, 0, 0, 1}, {0, 0, 0, 0, 0}, {800, 600, 0, 1, 1}, {800, 0, 0, 1, 0}};

}  // namespace

// ---- FlameDistortion ----------------------------------------------------------------------

bool FlameDistortion::Restore() {
    quad.CreateBuffer();
    LayerQuad::Vertex v[4];
    std::memcpy(v, distortionVertices, sizeof(v));
    WriteQuad(quad, v);
    // The old effect is let go first, so without a document the result is false rather than a
    // leftover effect.
    effect.Release();
    VX_FX_Constructor::TakeCurrentTexture(bumpTexture, bumpMap);
    if (VX_DocResManager* document = GetCurrentResManager())
        document->GetEffect(effect, effectFile);
    return effect.Get() != nullptr;
}

void FlameDistortion::SetSize(float width, float height) {
    // An 800 x 600 picture gives 0.75; a zero width falls back to 1 instead of dividing by it.
    aspect = width != 0.0f ? height / width : 1.0f;
    LayerQuad::Vertex v[4];
    std::memcpy(v, distortionVertices, sizeof(v));
    const float xy[4][2] = {{0, height}, {0, 0}, {width, height}, {width, 0}};
    MoveQuad(quad, v, xy);
}

void FlameDistortion::Advance(float t) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    // The clock is stepped before running is read, so the offset sent belongs to this frame.
    VX_FX_Constructor::StepClock(speed, t);
    fx->SetFloat("stenght", strength.Derived() * 0.05f);
    // Equal and opposite offsets make the bump map drift diagonally.
    const float offset[2] = {speed.running, -speed.running};
    fx->SetFloatArray("Offset", offset, 2);
    const float s = bumpScale.Derived();
    // The second axis is scaled by the aspect: 0.2 on an 800 x 600 picture becomes 0.2 and 0.15,
    // so the bumps are not stretched.
    const float scale[2] = {s, s * aspect};
    fx->SetFloatArray("bump_scale", scale, 2);
}

void FlameDistortion::Draw(IDirect3DTexture9* background) {
    ID3DXEffect* fx = effect.Get();
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!fx || !device || !quad.Buffer()) return;
    // Parameters are set before BeginPass, which sends them to the device; set inside a pass they
    // would need CommitChanges.
    fx->SetTexture("Background", background);
    fx->SetTexture("Bumpmap", bumpTexture.Get());
    fx->SetTechnique("BumpmapDistortLow2");
    UINT passes = 0;
    if (FAILED(fx->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; ++i) {
        fx->BeginPass(i);
        device->SetFVF(LayerQuad::FVF);
        device->SetStreamSource(0, quad.Buffer(), 0, LayerQuad::Stride);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, quad.primitiveCount);
        fx->EndPass();
    }
    fx->End();
}

// ---- VX_FlameLight ------------------------------------------------------------------------

VX_FlameLight::VX_FlameLight() {
    // Replaces the pattern a standalone fire starts with by the layer's own. A version 1 record
    // leaves both links as set here.
    fire.patternLink = VX_ImageFileLink(7, VX_FX_Constructor::Module);
    fire.noiseLink = VX_ImageFileLink(8, VX_FX_Constructor::Module);
}

void VX_FlameLight::RestoreDeviceResources() {
    VX_2D_Light::RestoreDeviceResources();
    flameQuad.CreateBuffer();
    LayerQuad::Vertex v[4];
    std::memcpy(v, flameVertices, sizeof(v));
    WriteQuad(flameQuad, v);
    // With no effect the switch goes to 0, so no off-screen frame is asked for that nothing would
    // draw back.
    if (!distortion.Restore()) distortionSwitch.AssignValue(0);
    // Comes after both quads have their buffers, since the positions are written into them.
    ResetView();
    ComHolder<IDirect3DTexture9> noMask;
    fire.Prepare(noMask);
}

void VX_FlameLight::SetDefaultStates() {
    if (IDirect3DDevice9* device = CurrentD3DDevice()) {
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Stage 0 passes its texture colour straight through and stage 1 ends the chain, so vertex
        // colours play no part.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        for (DWORD s = 0; s < 4; ++s) {
            device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        }
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
    }
    if (VX_DocResManager* document = GetCurrentResManager()) document->ResetDeviceResources();
    ApplyView(placement);
    PrepareTargets();
}

// At height 600 an offset of 0 gives a band from 210 to 600, and 20 gives 270 to 660. The offset
// is unsigned, so it only pushes the band down; at 130 the top reaches the picture's lower edge.
void VX_FlameLight::FlameBand(float h, float& top, float& bottom) const {
    bottom = (float(flameOffset.value) * 0.005f + 1.0f) * h;
    top = bottom - 0.65f * h;
}

void VX_FlameLight::ResetView() {
    VX_2D_Light::ResetView();
    const float w = float(GetWidth()), h = float(GetHeight());
    distortion.SetSize(w, h);
    float top = 0.0f, bottom = 0.0f;
    FlameBand(h, top, bottom);
    const float xy[4][2] = {{0, top}, {w, top}, {0, bottom}, {w, bottom}};
    LayerQuad::Vertex v[4];
    // Starts from the constant vertices to get the texture coordinates back, as the whole buffer
    // is rewritten.
    std::memcpy(v, flameVertices, sizeof(v));
    MoveQuad(flameQuad, v, xy);
}

void VX_FlameLight::DrawBackground(int argument) {
    VX_2D_Light::DrawBackground(argument);
    // Any non-zero value turns the fire on, while the distortion needs exactly 1.
    if (flameSwitch.value != 0) fire.AsEffect(this, flameQuad);
}

// The clocks run whatever the switches say, so a fire or shimmer switched on later is already in
// motion.
void VX_FlameLight::Update(float t) {
    fire.AdvanceTime(t);
    camera.Update(t);
    distortion.Advance(t);
}

bool VX_FlameLight::CollectBounds(std::vector<BoundsRect>& bounds) {
    const ViewState* view = GetCurrentViewState();
    // Reports the whole picture as one rectangle, empty when there is no view state.
    bounds.push_back(
        {0.0f, 0.0f, view ? view->pictureWidth : 0.0f, view ? view->pictureHeight : 0.0f});
    return true;
}

void VX_FlameLight::DrawViewBorders(int argument) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (distortionSwitch.value == 1) {
        ComHolder<IDirect3DTexture9> frame = EndOffscreen(false);
        if (device) {
            if (ViewState* view = GetCurrentViewState()) {
                // Draw gives the effect no matrices, so the quad is placed by the transforms on
                // the device.
                device->SetTransform(D3DTS_VIEW, &view->view);
                device->SetTransform(D3DTS_PROJECTION, &view->projection);
                view->SetWorldTransform(distortion.quad.world);
            }
        }
        distortion.Draw(frame.Get());
    }
    if (device) device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    VX_2D_Light::DrawViewBorders(argument);
    if (device) device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

bool VX_FlameLight::Load(VX_IOF_Archive& archive, int version) {
    ReadLongValues(archive, flameSwitch, distortionSwitch);
    flameOffset.value = archive.ReadUInt();
    if (version == 1) fire.speed.SetValue(archive.ReadUInt());
    archive.ReadImageFileLink(distortion.bumpMap);
    archive.ReadFileLink(distortion.effectFile);
    ReadRaws(archive, distortion.speed, distortion.strength, distortion.bumpScale);
    if (archive.Failed()) return false;
    // Version 1 holds no fire section: its speed was read above, and two image links are read here
    // only to move past them.
    if (version == 1) {
        VX_ImageFileLink discarded;
        archive.ReadImageFileLink(discarded);
        archive.ReadImageFileLink(discarded);
    } else {
        const std::int32_t fireVersion = archive.ReadSectionHeader();  // of "VX_FireFX"
        if (archive.Failed()) return false;
        // The fire is read into a temporary, so a section that fails to load leaves the layer's
        // own fire unchanged.
        VX_FireFX read;
        if (!read.Load(archive, fireVersion)) return false;
        fire.Assign(read);
    }
    if (archive.Failed()) return false;
    return VX_2D_Light::Load(archive, archive.ReadSectionHeader());
}

void VX_FlameLight::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_FlameLight", CurrentVersion);
    WriteLongs(archive, {flameSwitch.value, distortionSwitch.value});
    WriteUInts(archive, {flameOffset.value});
    WriteImageLink(archive, distortion.bumpMap);
    if (VX_DocResManager* document = GetCurrentResManager())
        document->RegisterFileLink(distortion.effectFile);
    archive.WriteFileLink(distortion.effectFile);
    WriteUInts(archive,
               {distortion.speed.value, distortion.strength.value, distortion.bumpScale.value});
    // Load expects a section header before the fire's fields, and Save3 alone writes none.
    WriteRecordHeader(archive, u"VX_FireFX", VX_FireFX::CurrentVersion);
    fire.Save3(archive);
    VX_2D_Light::Save(archive);
}
