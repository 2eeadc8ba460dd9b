#include "player/ViewState.h"

#include <algorithm>
#include <cmath>

#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"

namespace {

// Truncation to int of a size that may be NaN or beyond int (then 0 or the nearest bound).
int TruncatedSize(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return int(v);
}

// Whether the rectangle (x, y, w, h) at z 0, taken by m to clip space, covers the centre of
// a pixel of the viewport (the device puts pixel centres at whole screen coordinates). True
// where that cannot be told: a corner at or behind the eye, or not a number.
bool CoversAPixel(const float rect[4], const D3DXMATRIX& m, const D3DVIEWPORT9& vp) {
    if (rect[2] == 0.0f || rect[3] == 0.0f) return false;  // no area: nothing is drawn
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR4 corner(rect[0] + (i & 1 ? rect[2] : 0.0f),
                                 rect[1] + (i & 2 ? rect[3] : 0.0f), 0.0f, 1.0f);
        D3DXVECTOR4 c;
        D3DXVec4Transform(&c, &corner, &m);
        if (!(c.w > 0.0f) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.w))
            return true;
        const float x = float(vp.X) + (c.x / c.w + 1.0f) * 0.5f * float(vp.Width);
        const float y = float(vp.Y) + (1.0f - c.y / c.w) * 0.5f * float(vp.Height);
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    const float lastX = float(vp.X) + float(vp.Width) - 1.0f;
    const float lastY = float(vp.Y) + float(vp.Height) - 1.0f;
    return !(maxX < float(vp.X) || minX > lastX || maxY < float(vp.Y) || minY > lastY);
}

}  // namespace

PlacementRect ComputePlacementRect(float W, float H, float a, float b, int mode) {
    if (!(W > 0.0f && H > 0.0f && a > 0.0f && b > 0.0f) ||
        (mode != PlacementFit && mode != PlacementFill))
        return {0.0f, 0.0f, a, b};
    const bool sceneWider = H / W <= b / a;
    if (sceneWider == (mode == PlacementFit)) {
        const float h = a * H / W;
        return {0.0f, (b - h) / 2.0f, a, h};
    }
    const float w = b * W / H;
    return {(a - w) / 2.0f, 0.0f, w, b};
}

ViewState::ViewState() {
    D3DXMatrixIdentity(&projection);
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&placement);
    D3DXMatrixIdentity(&identityWorld);
    D3DXMatrixIdentity(&zoom);
    D3DXMatrixIdentity(&parallax);
}

void ViewState::LayoutPicture(const QuadGeometry& target, unsigned int pictureW,
                              unsigned int pictureH, float sceneW, float sceneH, int mode,
                              bool keepTarget) {
    const float x = target.corners[QuadGeometry::BottomLeft].x;
    const float y = target.corners[QuadGeometry::TopLeft].y;
    const float w = target.corners[QuadGeometry::TopRight].x - x;
    const float h = target.corners[QuadGeometry::BottomRight].y - y;
    PlacePicture(x, y, w, h, sceneW, sceneH, mode);
    pictureWidth = float(pictureW);
    pictureHeight = float(pictureH);
    if (sceneTransform)
        sceneTransform->Setup(TruncatedSize(targetWidth), TruncatedSize(targetHeight), pictureW,
                              pictureH, mode, keepTarget);
}

void ViewState::PlacePicture(float x, float y, float w, float h, float W, float H, int mode) {
    sceneWidth = W;
    sceneHeight = H;
    targetWidth = w;
    targetHeight = h;
    placementMode = mode;
    const PlacementRect r = ComputePlacementRect(W, H, w, h, mode);

    // Without a render target (no device) the projection stays the identity.
    const D3DSURFACE_DESC target = GetRenderTargetDesc();
    if (target.Width > 0 && target.Height > 0) {
        // The projection first moves every point half a pixel up and left (PixelEdgeBias):
        // the scene's edges then lie on pixel boundaries instead of through the centres of
        // the edge pixels, which on a multisampled target would be only half covered. The
        // view, its inverse and so the hit tests stay in unshifted pixels; a texture laid
        // 1:1 over the target is sampled at its texel centres.
        D3DXMATRIX bias, ortho;
        D3DXMatrixTranslation(&bias, PixelEdgeBias, PixelEdgeBias, 0.0f);
        D3DXMatrixOrthoOffCenterLH(&ortho, 0.0f, float(target.Width), float(target.Height),
                                   0.0f, -5000.0f, 5000.0f);
        D3DXMatrixMultiply(&projection, &bias, &ortho);
    } else
        D3DXMatrixIdentity(&projection);

    // A scene without size has no extent to scale: that axis keeps scale 1.
    const float sx = W > 0.0f ? r.w / W : 1.0f;
    const float sy = H > 0.0f ? r.h / H : 1.0f;
    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, sx, sy, 1.0f);
    D3DXMatrixTranslation(&translation, x + r.x, y + r.y, 0.0f);
    D3DXMatrixMultiply(&view, &scaling, &translation);
    if (!D3DXMatrixInverse(&inverseView, nullptr, &view)) D3DXMatrixIdentity(&inverseView);
    D3DXMatrixTranslation(&translation, r.x, r.y, 0.0f);
    D3DXMatrixMultiply(&placement, &scaling, &translation);

    borders[0].MoveRect(-1000.0f, -1000.0f, W + 2000.0f, 1000.0f);
    borders[1].MoveRect(-1000.0f, -1000.0f, 1000.0f, H + 2000.0f);
    borders[2].MoveRect(-1000.0f, H, W + 2000.0f, 1000.0f);
    borders[3].MoveRect(W, -1000.0f, 1000.0f, H + 2000.0f);
}

void ViewState::SetZoom(float tw, float th, float fx, float fy, float s, bool on) {
    zoomOn = on;
    const float cx = sceneWidth / 2.0f;
    const float cy = sceneHeight / 2.0f;
    D3DXMATRIX toCentre, fromCentre, scaling, back;
    D3DXMatrixTranslation(&toCentre, cx - fx, cy - fy, 0.0f);
    D3DXMatrixTranslation(&fromCentre, -cx, -cy, 0.0f);
    D3DXMatrixScaling(&scaling, s, s, 1.0f);
    D3DXMatrixTranslation(&back, cx, cy, 0.0f);
    D3DXMatrixMultiply(&zoom, &toCentre, &fromCentre);
    D3DXMatrixMultiply(&zoom, &zoom, &scaling);
    D3DXMatrixMultiply(&zoom, &zoom, &back);
    zoomOffset.x = tw / 2.0f - fx;
    zoomOffset.y = th / 2.0f - fy;
}

D3DXMATRIX ViewState::ComposeWorld(const D3DXMATRIX& object) const {
    D3DXMATRIX world = object;
    if (placementMode != PlacementStretchUnzoomed)
        D3DXMatrixMultiply(&world, &object, zoomOn ? &zoom : &identityWorld);
    if (zoomOn) D3DXMatrixMultiply(&world, &world, &parallax);
    return world;
}

void ViewState::SetWorldTransform(const D3DXMATRIX& object) const {
    const D3DXMATRIX world = ComposeWorld(object);
    if (IDirect3DDevice9* device = CurrentD3DDevice()) device->SetTransform(D3DTS_WORLD, &world);
}

void ViewState::ResetBorders() {
    for (ColorQuad& strip : borders) strip.SetRect(0.0f, 0.0f, 0.0f, 0.0f, 0xFF000000u);
}

void ViewState::DrawBorders() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    // A strip that covers no pixel of the target (where the scene fills it, all four lie
    // beyond its edges) is not drawn; with none to draw the transforms and texture arguments
    // are still left as the strips leave them.
    std::array<bool, 4> shown{};
    D3DVIEWPORT9 vp{};
    const bool knownViewport = SUCCEEDED(device->GetViewport(&vp));
    D3DXMATRIX toClip;
    D3DXMatrixMultiply(&toClip, &view, &projection);
    bool any = false;
    for (std::size_t i = 0; i < borders.size(); ++i) {
        float rect[4];
        shown[i] = borders[i].vertices.buffer &&
                   (!knownViewport || !borders[i].PlacedRect(rect) || CoversAPixel(rect, toClip, vp));
        any = any || shown[i];
    }
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_WORLD, &identityWorld);
    if (!any) {
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        return;
    }
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    WithoutAntialiasing(device, [&] {
        for (std::size_t i = 0; i < borders.size(); ++i) {
            if (!shown[i]) continue;
            ColorQuad& strip = borders[i];
            device->SetFVF(ColorQuad::Fvf);
            device->SetStreamSource(0, strip.vertices.buffer.Get(), 0, ColorQuad::Stride);
            device->DrawPrimitive(strip.primitiveType, 0, strip.primitiveCount);
        }
    });
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

ViewState* GetCurrentViewState() { return static_cast<ViewState*>(GetRenderContext()); }
void SetCurrentViewState(ViewState* view) { SetRenderContext(view); }

double CurrentStageArea() {
    const ViewState* view = GetCurrentViewState();
    return view ? double(view->sceneWidth) * double(view->sceneHeight) : 0.0;
}
