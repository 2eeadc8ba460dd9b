/*
 * Draws an animated fire as a Direct3D 9 effect, either as a scene object over its own grid or
 * over a mesh the caller supplies. Prepare fetches the textures and fills the grid; after that
 * Draw or AsEffect binds matrices, textures and scroll offsets through BindFireMatrices and picks
 * its own technique. Both draws run inside WithoutClipPlanes and do nothing while no effect is
 * held. Load and Save3 share one field order, so a field changed in one must change in the other.
 */
#include "layers/VX_FireFX.h"

#include <cstdint>

#include "player/CurrentDevice.h"
#include "player/DocView.h"
#include "player/KVI_DocResManager.h"
#include "player/LayerQuad.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/VX_IOF_Archive.h"

VX_FireFX::VX_FireFX() {
    // These members belong to the base, so they are set in the body rather than as member
    // initialisers.
    effectFile = VX_HLSLEffectFile(92, Module);
    speed.Configure(0.02f, 0.0f, 50);
}

VX_FireFX::VX_FireFX(const VX_FireFX& other)
    : VX_FXClass(other),
      firstColour(other.firstColour),
      secondColour(other.secondColour),
      fireMode(other.fireMode),
      patternLink(other.patternLink),
      noiseLink(other.noiseLink),
      density(other.density),
      brightness(other.brightness),
      patternWidth(other.patternWidth),
      patternTexture(other.patternTexture),
      noiseTexture(other.noiseTexture) {
    // Assigned separately, so both transparencies match the source whatever the colour's own copy
    // carries over.
    firstColour.transparency = other.firstColour.transparency;
    secondColour.transparency = other.secondColour.transparency;
}

// A member added to this class or its base needs a line here too, or a fire the flame layer has
// read loses it without notice.
void VX_FireFX::Assign(const VX_FireFX& other) {
    // The scene-object part: timing, GUID, name and the value parameter.
    timing.AssignValue(other.timing.value);
    timing.clockMode = other.timing.clockMode;
    timing.current = other.timing.current;
    timing.cache = other.timing.cache;
    timing.flags = other.timing.flags;
    timing.defaultFadeIn = other.timing.defaultFadeIn;
    timing.defaultOn = other.timing.defaultOn;
    timing.defaultFadeOut = other.timing.defaultFadeOut;
    id = other.id;
    keepGuid = other.keepGuid;
    name = other.name;
    valueParam = other.valueParam;
    reserved = other.reserved;
    // The effect part.
    speed = other.speed;
    step = other.step;
    effectTime = other.effectTime;
    previousTime = other.previousTime;
    drawMode = other.drawMode;
    effectFile = other.effectFile;
    scale = other.scale;
    placement = other.placement;
    spare = other.spare;
    phase = other.phase;
    maskKey = other.maskKey;
    maskTexture = other.maskTexture;
    effect = other.effect;
    grid = other.grid;
    // The fire's own members.
    firstColour = other.firstColour;
    secondColour = other.secondColour;
    fireMode = other.fireMode;
    patternLink = other.patternLink;
    noiseLink = other.noiseLink;
    density = other.density;
    brightness = other.brightness;
    patternWidth = other.patternWidth;
    patternTexture = other.patternTexture;
    noiseTexture = other.noiseTexture;
}

namespace {

// A COLORREF keeps red in its low byte, so 0x0000FFFF, the initial first colour, becomes (1, 1,
// 0).
void ColourOf(COLORREF c, float rgb[3]) {
    rgb[0] = float(GetRValue(c)) / 255.0f;
    rgb[1] = float(GetGValue(c)) / 255.0f;
    rgb[2] = float(GetBValue(c)) / 255.0f;
}

}  // namespace

void VX_FireFX::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    VX_FX_Constructor::Prepare(mask);
    TakeCurrentTexture(patternTexture, patternLink);
    TakeCurrentTexture(noiseTexture, noiseLink);
    // The grid is sized before BuildQuad, which returns without writing when there is no vertex
    // buffer.
    grid.SetGridSize(8, 8);
    BuildQuad();
}

// The lower limit is one Scale() step, which also keeps the division in BuildQuad away from zero.
float VX_FireFX::PatternWidth() const {
    const float w = patternWidth.Derived();
    const float least = patternWidth.Scale();
    return w < least ? least : w;
}

void VX_FireFX::BuildQuad() {
    if (!grid.vertices.buffer) return;
    const float span = 1.0f / PatternWidth();
    // Only u is stretched: a pattern width of 0.5 gives a span of 2, so the pattern repeats twice
    // across and once down. The rows follow the corner order of the placement.
    const float uv[4][2] = {{0, 0}, {0, 1}, {span, 0}, {span, 1}};
    GridVertex c[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const D3DXVECTOR3& p = placement.Corner(i);
        c[i] = {p.x, p.y, p.z, uv[i][0], uv[i][1]};
    }
    grid.FillBilinear(c[0], c[1], c[2], c[3]);
}

// The draw runs even without a device; only saving and restoring the state is skipped then.
template <class F>
void VX_FireFX::WithoutClipPlanes(F draw) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    DWORD saved = 0;
    if (device) {
        device->GetRenderState(D3DRS_CLIPPLANEENABLE, &saved);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
    draw();
    if (device) device->SetRenderState(D3DRS_CLIPPLANEENABLE, saved);
}

void VX_FireFX::BindFireMatrices(const D3DXMATRIX& frameWorld) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    if (const ViewState* view = GetCurrentViewState()) {
        // Row-vector order: world, then view, then projection. Without a view state the effect
        // keeps the matrices it last had, while textures and offsets are still set.
        const D3DXMATRIX w = view->ComposeWorld(frameWorld);
        D3DXMATRIX wv, wvp, vp;
        D3DXMatrixMultiply(&wv, &w, &view->view);
        D3DXMatrixMultiply(&wvp, &wv, &view->projection);
        fx->SetMatrix("WorldViewProj", &wvp);
        D3DXMatrixMultiply(&vp, &view->placement, &view->projection);
        fx->SetMatrix("ViewProj", &vp);
    }
    fx->SetTexture("Noise", noiseTexture.Get());
    fx->SetTexture("Pattern", patternTexture.Get());
    const float t = effectTime;
    // Only the second component moves, at three different rates: at time 2 the offsets are 2.6,
    // 4.2 and 4.6.
    const float c11[2] = {0.0f, 1.3f * t}, c12[2] = {0.0f, 2.1f * t}, c13[2] = {0.0f, 2.3f * t};
    fx->SetFloatArray("c11", c11, 2);
    fx->SetFloatArray("c12", c12, 2);
    fx->SetFloatArray("c13", c13, 2);
}

void VX_FireFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    WithoutClipPlanes([&] {
        // The fire covers its grid only. When the frame was handed over to be read (or the
        // fire writes a spare target), the frame is drawn back first, so nothing outside the
        // grid is lost.
        if (drawMode.value > 0) {
            fx->SetTexture("Background", renderer->GetTargetTexture().Get());
            fx->SetTechnique("Copy");
            renderer->DrawFx(renderer->GetScreenQuad(), &effect);
        }
        BindFireMatrices(grid.world);
        float k1[3], first[3], k2[3];
        ColourOf(secondColour.value, k1);
        ColourOf(firstColour.value, first);
        // The second colour is the base and k2 the signed way from it to the first. The initial
        // red and yellow give k1 (1, 0, 0) and k2 (0, 1, 0).
        for (int i = 0; i < 3; ++i) k2[i] = first[i] - k1[i];
        fx->SetFloatArray("ColorK1", k1, 3);
        fx->SetFloatArray("ColorK2", k2, 3);
        const DocView& doc = GetCurrentDocView();
        const float bg[2] = {doc.sceneWidth > 0 ? 1.0f / float(doc.sceneWidth) : 0.0f,
                             doc.sceneHeight > 0 ? 1.0f / float(doc.sceneHeight) : 0.0f};
        fx->SetFloatArray("bg_scale_factor", bg, 2);
        fx->SetTexture("Mask", GetMaskTexture().Get());
        fx->SetTexture("Background", renderer->GetTargetTexture().Get());
        const float f = Fade();
        // The fade enters squared, so at half fade a brightness of 0.3 is sent as 0.075.
        fx->SetFloat("Brightness", f * (f * brightness.Derived()));
        // Full fade sends the density unchanged and zero fade sends -1 whatever the density is;
        // half fade with density 0 gives -0.5.
        fx->SetFloat("Density", f * (density.Derived() + 1.0f) - 1.0f);
        fx->SetTechnique("Main");
        renderer->DrawIndexedFx(grid, &effect);
    });
}

// Colours, brightness, density and mask are not sent here, so changes to them do not reach the
// effect through this path.
void VX_FireFX::AsEffect(VX_ABRender* renderer, LayerQuad& mesh) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    WithoutClipPlanes([&] {
        BindFireMatrices(mesh.world);
        fx->SetTechnique("AsEffect");
        renderer->DrawFx(mesh, &effect);
    });
}

bool VX_FireFX::Load(VX_IOF_Archive& archive, int version) {
    // Version 2 has two extra fields, the placement ahead of the colours and the spare value
    // between the links and the raw values. Reading them out of place would shift every later
    // field.
    if (version >= 2) {
        if (version == 2) ReadMediaQuad(archive, placement);
        firstColour.value = COLORREF(std::uint32_t(archive.ReadInt()));
        secondColour.value = COLORREF(std::uint32_t(archive.ReadInt()));
        fireMode.value = archive.ReadLong();
        archive.ReadImageFileLink(patternLink);
        archive.ReadImageFileLink(noiseLink);
        if (version == 2) spare.value = archive.ReadLong();
        ReadRaws(archive, density, brightness, patternWidth);
    }
    return LoadBaseSection(archive);
}

// Stores raw values, not derived ones, in the order Load reads for version 3. The base section
// comes last because Load ends with it.
void VX_FireFX::Save3(VX_IOF_Archive& archive) const {
    WriteInts(archive, {std::int32_t(std::uint32_t(firstColour.value)),
                        std::int32_t(std::uint32_t(secondColour.value))});
    WriteLongs(archive, {fireMode.value});
    WriteImageLink(archive, patternLink);
    WriteImageLink(archive, noiseLink);
    WriteUInts(archive, {density.value, brightness.value, patternWidth.value});
    Save(archive);
}

void VX_FireFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), CurrentVersion);
    Save3(archive);
}
