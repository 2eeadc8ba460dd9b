/*
 * Turns a centre in scene pixels, and for the line variant a direction through it, into shader
 * parameters in picture fractions. Prepare settles the centre first and computes the line
 * equations from it afterwards; the Bind methods send the results at draw time. Every division by
 * the picture size goes through SceneSize, whose fallback of 1 keeps the divisor above zero.
 */
#include "layers/VX_CentralBased.h"

#include <cmath>

#include "player/KVI_DocResManager.h"
#include "player/ViewState.h"
#include "scene/VX_IOF_Archive.h"

void VX_CentralBased::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    // The centring happens once: keepGuid is set with it, so a later Prepare leaves a moved centre
    // alone. A 1920 x 1080 scene gives (960, 540).
    if (!keepGuid) {
        const DocView& doc = GetCurrentDocView();
        centre.value = D3DXVECTOR3(float(doc.sceneWidth) * 0.5f, float(doc.sceneHeight) * 0.5f, 0);
        keepGuid = true;
        centre.NotifyChanged(nullptr);
    }
    VX_FX_Constructor::Prepare(mask);
}

bool VX_CentralBased::Load(VX_IOF_Archive& archive, int) {
    D3DXVECTOR3 c;
    c.x = archive.ReadFloat();
    c.y = archive.ReadFloat();
    c.z = archive.ReadFloat();
    centre.value = c;
    if (archive.Failed()) return false;
    return VX_FX_Constructor::Load(archive, archive.ReadSectionHeader());
}

void VX_CentralBased::SaveSection(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_CentralBased", 1);
    WriteFloats(archive, {centre.value.x, centre.value.y, centre.value.z});
    Save(archive);
}

void VX_CentralBased::SceneSize(float& w, float& h) {
    const ViewState* view = GetCurrentViewState();
    w = view && view->sceneWidth > 0 ? view->sceneWidth : 1.0f;
    h = view && view->sceneHeight > 0 ? view->sceneHeight : 1.0f;
}

void VX_CentralBased::NormalisedCentre(float out[2]) const {
    float w, h;
    SceneSize(w, h);
    out[0] = centre.value.x / w;
    out[1] = centre.value.y / h;
}

ID3DXEffect* VX_CentralBased::BindCentreParameters(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCommonParameters(renderer);
    if (!fx) return nullptr;
    float c[2];
    NormalisedCentre(c);
    fx->SetFloatArray("Center", c, 2);
    return fx;
}

// ---- VX_LineBased -------------------------------------------------------------------------

VX_LineBased::VX_LineBased() { lineDirection.Update(); }

VX_LineBased::VX_LineBased(const VX_LineBased& other)
    : VX_CentralBased(other), lineDirection(other.lineDirection) {
    lineDirection.Update();
    for (int i = 0; i < 3; ++i) {
        ln[i] = other.ln[i];
        lt[i] = other.lt[i];
    }
}

void VX_LineBased::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    VX_CentralBased::Prepare(mask);
    ComputeLines();
}

bool VX_LineBased::Load(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    lineDirection.value = archive.ReadUInt();
    lineDirection.Update();
    if (archive.Failed()) return false;
    return VX_CentralBased::Load(archive, 1);
}

void VX_LineBased::SaveSection(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_LineBased", 1);
    WriteUInts(archive, {lineDirection.value});
    // The centre follows without a section header of its own, because Load goes straight on to
    // VX_CentralBased::Load, which begins at the three floats.
    WriteFloats(archive, {centre.value.x, centre.value.y, centre.value.z});
    Save(archive);
}

void VX_LineBased::RawLines(double rawLn[3], double rawLt[3]) const {
    float w, h;
    SceneSize(w, h);
    const D3DXVECTOR4& d = lineDirection.Direction();
    const D3DXVECTOR4& p = lineDirection.Perpendicular();
    const float cx = centre.value.x, cy = centre.value.y;
    // Screen y grows downwards, so the y components are subtracted.
    const float x0 = cx / w, y0 = cy / h;
    const float x1 = (cx + d.x) / w, y1 = (cy - d.y) / h;
    const float x2 = (cx + p.x) / w, y2 = (cy - p.y) / h;
    // Each triple (a, b, c) satisfies a x + b y + c = 0 on its line. For a 200 x 100 picture,
    // centre (100, 50) and direction (1, 0), the points are (0.5, 0.5) and (0.505, 0.5), which
    // gives (0, 0.005, -0.0025), the line y = 0.5. ComputeLines scales that to (0, 1, -0.5).
    rawLn[0] = y0 - y1;
    rawLn[1] = x1 - x0;
    rawLn[2] = y1 * x0 - x1 * y0;
    rawLt[0] = y0 - y2;
    rawLt[1] = x2 - x0;
    rawLt[2] = y2 * x0 - x2 * y0;
}

namespace {

// The triple over the divisor, or unchanged when the divisor is 0 (a line of no length).
void Normalise(float out[3], const double raw[3], double divisor) {
    const double k = divisor > 0.0 ? 1.0 / divisor : 1.0;
    for (int i = 0; i < 3; ++i) out[i] = float(raw[i] * k);
}

double Length(const double raw[3]) { return std::sqrt(raw[0] * raw[0] + raw[1] * raw[1]); }

}  // namespace

void VX_LineBased::ComputeLines() {
    double a[3], b[3];
    RawLines(a, b);
    Normalise(ln, a, Length(a));
    Normalise(lt, b, Length(b));
}

void VX_LineBased::ComputeLinesUnscaledLt() {
    double a[3], b[3];
    RawLines(a, b);
    Normalise(ln, a, Length(a));
    // ln has just been normalised, so this length is about 1, or 0 for a line of no length, where
    // Normalise divides by nothing. Either way lt practically keeps its raw size.
    const double stored[3] = {ln[0], ln[1], ln[2]};
    Normalise(lt, b, Length(stored));
}

void VX_LineBased::BindLineParameters(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCentreParameters(renderer);
    if (!fx) return;
    float w, h;
    SceneSize(w, h);
    // These are the values of the last computation, which Prepare triggers; a centre or direction
    // changed since then needs a new one. t and n below are worked out afresh on each call.
    fx->SetFloatArray("Ln", ln, 3);
    fx->SetFloatArray("Lt", lt, 3);
    const D3DXVECTOR4& d = lineDirection.Direction();
    const D3DXVECTOR4& p = lineDirection.Perpendicular();
    auto unit = [](float x, float y, float out[2]) {
        const float len = std::sqrt(x * x + y * y);
        out[0] = len > 0 ? x / len : 0.0f;
        out[1] = len > 0 ? y / len : 0.0f;
    };
    float t[2], n[2];
    // Picture fractions stretch the two axes differently, so the length is taken after the
    // division. On a 200 x 100 picture (0.6, 0.8) becomes (0.003, -0.008), and as a unit vector
    // about (0.35, -0.94).
    unit(p.x / w, -p.y / h, t);
    unit(d.x / w, -d.y / h, n);
    fx->SetFloatArray("t", t, 2);
    fx->SetFloatArray("n", n, 2);
}
