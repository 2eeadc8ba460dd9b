/*
 * Blurs in two passes at right angles inside a pair of enlarged textures, then puts the result on
 * the layer's target. Prepare only plans a size and the first Draw makes the textures through
 * MakeDrawResources, while PrepareDevice makes them at once. Both ways end in MakeTargets, which
 * steps down from the largest multiple. plannedScale links planning and drawing: at 0, Draw does
 * not try to make textures.
 */
#include "layers/VX_BlureFX.h"

#include <cmath>
#include <cstdint>

#include "player/CurrentDevice.h"
#include "player/LayerQuad.h"
#include "player/ViewState.h"
#include "scene/VX_IOF_Archive.h"

VX_BlureFX::VX_BlureFX() { speed.Configure(0.04f, 0.0f, 1); }

void VX_BlureFX::PrepareDevice() {
    const CurrentDevice& current = GetCurrentDevice();
    if (!current.device) {
        ReleaseDevice();
        return;
    }
    MakeTargets(current.backBufferWidth, current.backBufferHeight, 3);
}

bool VX_BlureFX::MakeTargets(UINT w, UINT h, UINT n) {
    ReleaseDevice();
    if (w == 0 || h == 0) return false;
    bool asked = false;
    for (; n >= 1; --n) {
        const double side = double(n);
        // The amount is the pixels of both textures: 1920 x 1080 at n = 3 takes 2 x 9 x 2073600 =
        // 37324800. Without room the next smaller size is tried, and this does not count as a
        // refusal by the device.
        if (!account.Take(2.0 * side * side * double(w) * double(h))) continue;
        asked = true;
        if (SUCCEEDED(CreateRenderTargetTexture(targets.textures[0], n * w, n * h)) &&
            SUCCEEDED(CreateRenderTargetTexture(targets.textures[1], n * w, n * h))) {
            D3DSURFACE_DESC desc{};
            targets.textures[0]->GetLevelDesc(0, &desc);
            targets.width = desc.Width;
            targets.height = desc.Height;
            targets.index %= 2;
            targets.current = targets.textures[std::size_t(targets.index)];
            return false;
        }
        // The first texture may exist although the second failed, so both go, along with their
        // share of the account, before a smaller size is tried.
        ReleaseDevice();
    }
    return asked;
}

void VX_BlureFX::ReleaseDevice() {
    targets.current.Release();
    for (ComHolder<IDirect3DTexture9>& texture : targets.textures) texture.Release();
    account.Release();
}

void VX_BlureFX::PlanTargets() {
    ReleaseDevice();
    const CurrentDevice& current = GetCurrentDevice();
    plannedWidth = current.backBufferWidth;
    plannedHeight = current.backBufferHeight;
    plannedScale = 0;
    D3DCAPS9 caps{};
    if (current.device && plannedWidth != 0 && plannedHeight != 0 &&
        SUCCEEDED(current.device->GetDeviceCaps(&caps))) {
        // The 64-bit products cannot wrap before the comparison. With limits of 4096, a 1920 x
        // 1080 back buffer fails at 3 (5760 wide) and gets 2 (3840 wide).
        for (UINT n = 3; n >= 1 && plannedScale == 0; --n)
            if (std::uint64_t(n) * plannedWidth <= caps.MaxTextureWidth &&
                std::uint64_t(n) * plannedHeight <= caps.MaxTextureHeight)
                plannedScale = n;
    }
    targets.width = plannedScale * plannedWidth;
    targets.height = plannedScale * plannedHeight;
}

void VX_BlureFX::MakeDrawResources() {
    if (HasTargets() || plannedScale == 0) return;
    // A refusal zeroes the plan, so later draws return at once until PlanTargets runs again; a
    // lack of room leaves it set and the next draw retries.
    if (MakeTargets(plannedWidth, plannedHeight, plannedScale)) plannedScale = 0;
}

void VX_BlureFX::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    VX_FX_Constructor::Prepare(mask);
    // Two targets of three times the back buffer are some 150 MB at 1080p: an effect holds
    // them only once it draws, not for every blur of the document from its loading on.
    PlanTargets();
}

float VX_BlureFX::Radius() const {
    const double w = TimeWaveAfter(waveMode.value);
    // A wave of -1 gives 0, 0 gives half the radius and 1 the full radius, each then scaled by the
    // fade.
    return float((w * 0.5 + 0.5) * double(Fade() * float(radius.value)));
}

namespace {

void SetWorldViewProj(ID3DXEffect* fx, VX_ABRender* renderer) {
    const ViewState* view = GetCurrentViewState();
    if (!view) return;
    const D3DXMATRIX world = view->ComposeWorld(renderer->GetScreenQuad().world);
    D3DXMATRIX wv, wvp;
    D3DXMatrixMultiply(&wv, &world, &view->view);
    D3DXMatrixMultiply(&wvp, &wv, &view->projection);
    fx->SetMatrix("WorldViewProj", &wvp);
}

void ClearTarget() {
    if (IDirect3DDevice9* device = CurrentD3DDevice())
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
}

}  // namespace

void VX_BlureFX::Draw(VX_ABRender* renderer) {
    MakeDrawResources();
    ID3DXEffect* fx = effect.Get();
    if (!fx || !HasTargets()) return;
    RenderTargetSet& s = targets;
    // Read before the enlarged view is pushed, so a sample step is one pixel of the layer's target
    // whatever multiple the textures have.
    const unsigned int w = renderer->GetWidth(), h = renderer->GetHeight();
    s.current = s.textures[std::size_t(s.index % 2)];
    s.BeginRenderTo(s.current.Get());
    renderer->PushView(s.width, s.height, 3);
    ClearTarget();
    fx->SetFloat("Radius", Radius());
    fx->SetTexture("Mask", maskTexture.Get());
    fx->SetTexture("Background", renderer->GetTargetTexture().Get());
    SetWorldViewProj(fx, renderer);
    const float vertical[2] = {0.0f, h ? 1.0f / float(h) : 0.0f};
    fx->SetFloatArray("PixelSize", vertical, 2);
    fx->SetTechnique(drawMode.value == 0 ? "BlurPassBG" : "BlurPass");
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);

    const int i = (s.index + 1) % 2;
    s.Select(i);
    ClearTarget();
    // The second pass reads what the first one wrote: with index 0 the first fills texture 0, i is
    // 1, and (1 + 1) % 2 leads back to texture 0.
    fx->SetTexture("Background", s.textures[std::size_t((i + 1) % 2)].Get());
    const float horizontal[2] = {w ? 1.0f / float(w) : 0.0f, 0.0f};
    fx->SetFloatArray("PixelSize", horizontal, 2);
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
    s.EndRenderTo();
    renderer->PopView();

    fx->SetTechnique("FinalPass");
    fx->SetTexture("Background", s.current.Get());
    // Set anew because the two passes used the pushed view, which PopView has just taken away.
    SetWorldViewProj(fx, renderer);
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

bool VX_BlureFX::Load(VX_IOF_Archive& archive, int) {
    radius.value = archive.ReadUInt();
    waveMode.value = archive.ReadLong();
    return LoadBaseSection(archive);
}

void VX_BlureFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {radius.value});
    WriteLongs(archive, {waveMode.value});
    Save(archive);
}
