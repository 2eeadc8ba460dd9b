/*
 * Carries a shader effect from its record to the screen. CreateRenderObject wraps a clone in a
 * VX_BrushObj, whose constructor prepares the effect and the mask from the current document.
 * Updates then advance the clone's clock, and Render makes the draw resources, swaps the target if
 * needed and lets the effect draw. The concrete effects set their own constants and finish through
 * DrawScreenQuad or DrawGridOrScreen, which return early while no effect is held.
 */
#include "layers/VX_FX_Constructor.h"

#include <algorithm>
#include <cmath>

#include "player/KVI_DocResManager.h"
#include "player/LayerQuad.h"
#include "player/VX_DocResManager.h"
#include "scene/KVI_Timing.h"
#include "scene/PerlinNoise.h"
#include "scene/VX_IOF_Archive.h"

VX_FX_Constructor::VX_FX_Constructor() = default;

// Member by member: a copy shares the effect and the mask texture.
VX_FX_Constructor::VX_FX_Constructor(const VX_FX_Constructor&) = default;

VX_FX_Constructor::~VX_FX_Constructor() = default;

void VX_FX_Constructor::Restart() {
    effectTime = 0.0f;
    previousTime = 0.0f;
}

void VX_FX_Constructor::CollectBounds(std::vector<BoundsRect>& bounds) {
    // The corners are not sorted: (100, 50) and (300, 250) give a width and height of 200, while a
    // mirrored quad gives a negative width.
    const D3DXVECTOR3& a = placement.Corner(0);
    const D3DXVECTOR3& b = placement.Corner(3);
    // Kept as the rectangle {x0, y0, width, height} of the first and last corner.
    bounds.push_back({a.x, a.y, b.x - a.x, b.y - a.y});
}

// The clone has its own clock and fields, so playing it does not move this object's time.
KVI_RenderObj* VX_FX_Constructor::CreateRenderObject() { return new VX_BrushObj(Clone()); }

void VX_FX_Constructor::RenewId() {
    // The texture was looked up by the old key, so the two are dropped together.
    maskTexture.Release();
    maskKey = GuidKey();
}

void VX_FX_Constructor::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    // Released before the lookup, so without a document the holder stays empty and the draws
    // return early instead of using the previous effect.
    effect.Release();
    if (VX_DocResManager* document = GetCurrentResManager())
        document->GetEffect(effect, effectFile, FallbackEffectFile(ClassName()));
    SetMaskTexture(mask);
}

void VX_FX_Constructor::PictureSize(float& w, float& h) {
    const DocView& doc = GetCurrentDocView();
    w = doc.sceneWidth > 0 ? float(doc.sceneWidth) : 1.0f;
    h = doc.sceneHeight > 0 ? float(doc.sceneHeight) : 1.0f;
}

void VX_FX_Constructor::PlacementCorners(GridVertex corners[4]) const {
    float ws, hs;
    PictureSize(ws, hs);
    for (std::size_t i = 0; i < 4; ++i) {
        const D3DXVECTOR3& p = placement.Corner(i);
        // Positions stay in scene pixels while the texture coordinates are fractions of the
        // picture: x = 960 in a picture 1920 wide gives 0.5.
        corners[i] = {p.x, p.y, p.z, p.x / ws, p.y / hs};
    }
}

void VX_FX_Constructor::BuildQuad() {
    if (!grid.vertices.buffer) return;
    GridVertex c[4];
    PlacementCorners(c);
    grid.FillBilinear(c[0], c[1], c[2], c[3]);
}

void VX_FX_Constructor::MakeQuadGrid() {
    // The size is set before the fill, which does nothing without a vertex buffer. BuildQuad is
    // virtual, so an override supplies its own corners here.
    grid.SetGridSize(2, 2);
    BuildQuad();
}

float VX_FX_Constructor::StepSince(float& last, float now) {
    // A jump back from 5.0 to 1.0 yields a step of 0 and counting goes on from 1.0; the effect
    // time is not wound back.
    if (now < last) last = now;
    const float dt = now - last;
    last = now;
    // Time over the cap is dropped, not caught up later: going from 1.0 to 5.0 gives 0.2, and the
    // next call counts from 5.0.
    return dt > 0.2f ? 0.2f : dt;
}

void VX_FX_Constructor::StepClock(MediaSpeedParam& clock, float now) {
    clock.step = StepSince(clock.elapsed, now) * clock.Derived();
    clock.running += clock.step;
}

void VX_FX_Constructor::TakeCurrentTexture(ComHolder<IDirect3DTexture9>& held,
                                           const VX_FileLink3& link) {
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    IDirect3DTexture9* t = document->GetAnimatedTexture(link).CurrentTexture();
    if (t == held.Get()) return;
    held.Release();
    // The pointer is borrowed from the animated texture, so a reference is added before the holder
    // takes it over. A null frame leaves the holder empty.
    if (t) {
        t->AddRef();
        held.Attach(t);
    }
}

void VX_FX_Constructor::AdvanceTime(float objectTime) {
    // Adding up scaled steps, rather than multiplying the total time by the speed, lets a speed
    // change alter the pace without making the effect time jump.
    step = StepSince(previousTime, objectTime) * speed.Derived();
    effectTime += step;
}

void VX_FX_Constructor::SetMaskTexture(ComHolder<IDirect3DTexture9>& mask) {
    if (mask.Get() != maskTexture.Get()) maskTexture = mask;
}

float VX_FX_Constructor::SafeScale() const {
    const float s = scale.Derived();
    // One raw step is 0.02 by default, so a raw 0 yields 0.02 and 1 / s stays at 50 or less; the
    // default raw 50 yields 1.
    const float least = std::fabs(scale.Scale());
    return std::fabs(s) < least ? least : s;
}

float VX_FX_Constructor::Fade() const {
    KVI_Timing* line = timing.Current();
    return line ? line->GetFade() : 1.0f;
}

namespace {

float Aspect(VX_ABRender* renderer) {
    const unsigned int h = renderer->GetHeight();
    return h ? float(renderer->GetWidth()) / float(h) : 1.0f;
}

void BindTextures(ID3DXEffect* fx, VX_ABRender* renderer, IDirect3DTexture9* mask) {
    fx->SetTexture("Mask", mask);
    // Fetched anew for each draw, because Render may just have swapped the target.
    fx->SetTexture("Background", renderer->GetTargetTexture().Get());
}

}  // namespace

ID3DXEffect* VX_FX_Constructor::BindCommonParameters(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return nullptr;
    const float a = Aspect(renderer), s = SafeScale();
    // The second pair holds the reciprocals of the first. A 1920 x 1080 target at scale 1 gives
    // about (1.78, 1, 0.5625, 1).
    const float values[4] = {a / s, 1.0f / s, s / a, s};
    fx->SetFloatArray("Scale", values, 4);
    BindTextures(fx, renderer, maskTexture.Get());
    fx->SetTechnique(Technique());
    return fx;
}

void VX_FX_Constructor::DrawScreenQuad(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    // Technique, scale and textures are set here as well, because the ring and rotation effects
    // draw without calling BindCommonParameters.
    fx->SetTechnique(Technique());
    const float a = Aspect(renderer), s = SafeScale();
    const float values[2] = {a / s, 1.0f / s};
    fx->SetFloatArray("Scale", values, 2);
    BindTextures(fx, renderer, maskTexture.Get());
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

void VX_FX_Constructor::DrawGridOrScreen(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    if (drawMode.value == 0) {
        fx->SetTechnique("Main");
        renderer->DrawIndexedFx(grid, &effect);
    } else {
        fx->SetTechnique("MainFX");
        renderer->DrawFx(renderer->GetScreenQuad(), &effect);
    }
}

float VX_FX_Constructor::TimeWave(int kind) const {
    const float t = effectTime, p = phase.Derived();
    switch (kind) {
        case Triangle: {
            // One period lasts 2 pi of effect time. With phase 0 the wave starts at -1, passes 0
            // at a quarter, peaks at 1 halfway and falls back.
            const float x = t / 6.2831855f + p;
            float f = x - std::floor(x);
            if (f > 0.5f) f = 1.0f - f;
            return (f - 0.25f) * 4.0f;
        }
        case Sine:
            return float(std::sin(double(p + t)));
        case Noise:
            return float(PerlinNoise1D(3, double((p + t) * 50.0f), 75.0, 0.5));
        case DoubleSine: {
            const float u = p + t;
            // This equals 0.6 cos(2u) + sin(u), which runs from -1.6 to about 0.81 rather than
            // from -1 to 1; at u = 0 it is 0.6.
            return float(0.6 * std::sin(double(2.0f * u + 1.5707964f)) + std::sin(double(u)));
        }
        default:
            return 0.0f;
    }
}

namespace {

// Stores a raw value read from the archive, announcing it when it differs.
void ReadNotified(VX_IOF_Archive& archive, MediaParamTB<unsigned int>& param) {
    param.SetValue(archive.ReadUInt());
}

}  // namespace

bool VX_FX_Constructor::Load(VX_IOF_Archive& archive, int version) {
    ReadNotified(archive, speed);
    drawMode.value = archive.ReadLong();
    archive.ReadGuid(maskKey.id);
    maskKey.text = archive.ReadWString();
    maskKey.flag = archive.ReadBool();
    archive.ReadFileLink(effectFile);
    // Later versions appended fields, so an older record leaves scale, placement and spare as they
    // were, whereas the phase is explicitly set to 0.
    if (version > 1) ReadNotified(archive, scale);
    if (version > 2) {
        ReadMediaQuad(archive, placement);
        spare.value = archive.ReadLong();
    }
    if (version > 3)
        ReadNotified(archive, phase);
    else
        phase.SetValue(0u);
    // Checked before the next header is read, so a record cut short is not parsed any further.
    if (archive.Failed()) return false;
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}

void VX_FX_Constructor::Save(VX_IOF_Archive& archive) const {
    // The version must rise whenever a field is appended, since Load decides by it what to read.
    WriteRecordHeader(archive, u"VX_FX_Constructor", 4);
    WriteUInts(archive, {speed.value});
    WriteLongs(archive, {drawMode.value});
    archive.WriteGuid(maskKey.id);
    archive.Stream()->WriteWString(&maskKey.text);
    archive.Stream()->WriteBool(&maskKey.flag);
    if (VX_DocResManager* document = GetCurrentResManager()) document->RegisterFileLink(effectFile);
    archive.WriteFileLink(effectFile);
    WriteUInts(archive, {scale.value});
    WriteMediaQuad(archive, placement);
    WriteLongs(archive, {spare.value});
    WriteUInts(archive, {phase.value});
}

// ---- VX_BrushObj --------------------------------------------------------------------------

VX_BrushObj::VX_BrushObj(VX_FX_Constructor* clone) : VX_ABObj(clone), effect(clone) {
    // Prepare takes a non-const reference, so the empty mask used without a document has to be a
    // named holder, not a temporary.
    ComHolder<IDirect3DTexture9> none;
    VX_DocResManager* document = GetCurrentResManager();
    effect->Prepare(document ? document->GetTextureByGuid(effect->maskKey) : none);
}

void VX_BrushObj::Render(VX_ABRender* renderer, int& depth) {
    // An effect with nothing to draw leaves the frame in place: a swap would hand the frame
    // over and leave a fresh, empty target behind. The layer brings a frame that is still
    // off-screen back at the end.
    effect->MakeDrawResources();
    // By default only draw mode 1 swaps; modes 0 and 2 draw onto the current target.
    if (effect->SwapsBeforeDraw() && effect->CanDraw())
        renderer->SwapTarget(depth, effect->KeepsBackground());
    Draw(renderer);
}
