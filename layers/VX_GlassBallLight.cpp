/*
 * Shows the finished frame through a glass ball, using the fixed-function bump environment stage
 * of Direct3D 9 instead of a shader. RestoreDeviceResources generates the bump map, disc mask and
 * gradient and builds the squares; ApplyView then derives the scales, shifts and camera distance
 * that the drawing depends on. Each Update refreshes the view and steps the turning.
 * DrawViewBorders draws the environment, the refracting square, the overlays, a mask that trims
 * the square to a circle, and the stand, in that order. SetBallTransforms must run before the
 * ball's passes, as it also leaves textureMatrix for the mask pass.
 */
#include "layers/VX_GlassBallLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "layers/RecordFields.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<VX_GlassBallLight, VX_2D_Light> reader(u"VX_GlassBallLight");

// The 45 degree field of view. The ball's projection and the one behind the texture matrix share
// it, which is what lets the looked-up picture line up with the screen.
constexpr float QuarterPi = 0.785398185f;
constexpr UINT BumpSide = 256;
constexpr UINT MaskSide = 1024;
constexpr UINT GradientSide = 256;

// Taken between opposite corners, so it holds for upright rectangles only, and it is signed:
// swapped corners give a negative size, which ApplyView limits to 0.
float WidthOf(const QuadGeometry& p) {
    return p.corners[QuadGeometry::TopRight].x - p.corners[QuadGeometry::BottomLeft].x;
}
float HeightOf(const QuadGeometry& p) {
    return p.corners[QuadGeometry::BottomRight].y - p.corners[QuadGeometry::TopLeft].y;
}

// Swaps red and blue and leaves alpha at 0: 0x00112233 becomes 0x00332211.
D3DCOLOR RgbOf(COLORREF c) {
    return (D3DCOLOR(c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The corners come as bottom left, top left, bottom right, top right with y pointing up, which is
// why the first one has v = 1. The managed pool lets the buffer outlive a device reset. Any
// failure returns an empty holder, which DrawSquare skips.
ComHolder<IDirect3DVertexBuffer9> MakeSquare(const float (&corners)[4][2]) {
    ComHolder<IDirect3DVertexBuffer9> buffer;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || FAILED(device->CreateVertexBuffer(4 * sizeof(VX_GlassBallLight::BallVertex),
                                                     D3DUSAGE_WRITEONLY, VX_GlassBallLight::BallFvf,
                                                     D3DPOOL_MANAGED, buffer.Out(), nullptr)))
        return {};
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0))) return {};
    static constexpr float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    auto* v = static_cast<VX_GlassBallLight::BallVertex*>(data);
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0, uv[i][0], uv[i][1], 0, 0};
    buffer->Unlock();
    return buffer;
}

// Writes `texels` (rows of `side` values of T) into the level through LockRect.
template <class T>
bool WriteLevel(IDirect3DTexture9* texture, UINT level, UINT side, const std::vector<T>& texels) {
    D3DLOCKED_RECT rect{};
    if (!texture || FAILED(texture->LockRect(level, &rect, nullptr, 0))) return false;
    // Copied row by row, because the pitch of a locked level can be larger than the row itself.
    for (UINT y = 0; y < side; ++y)
        std::memcpy(static_cast<std::uint8_t*>(rect.pBits) + std::size_t(y) * rect.Pitch,
                    texels.data() + std::size_t(y) * side, side * sizeof(T));
    texture->UnlockRect(level);
    return true;
}

ComHolder<IDirect3DTexture9> CurrentFrameOf(const VX_ImageFileLink& link) {
    ComHolder<IDirect3DTexture9> out;
    if (VX_DocResManager* document = GetCurrentResManager()) {
        IDirect3DTexture9* t = document->GetAnimatedTexture(link).CurrentTexture();
        // The holder releases what it is given, so the borrowed pointer gets a reference of its
        // own first.
        if (t) t->AddRef();
        out.Attach(t);
    }
    return out;
}

}  // namespace

VX_GlassBallLight::VX_GlassBallLight()
    : overlayLinkA(58, u"common_res.dll"),
      overlayLinkB(59, u"common_res.dll"),
      standLink(184, u"common_res.dll"),
      environmentLink(5, u"common_res.dll") {
    // Gives the matrix a defined value until SetBallTransforms first fills it.
    D3DXMatrixIdentity(&textureMatrix);
}

VX_GlassBallLight::~VX_GlassBallLight() = default;

// ---- Archive ------------------------------------------------------------------------------

bool VX_GlassBallLight::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadImageFileLink(overlayLinkA);
    archive.ReadImageFileLink(overlayLinkB);
    archive.ReadImageFileLink(standLink);
    archive.ReadImageFileLink(environmentLink);
    turnSpeed.SetValue(archive.ReadUInt());
    ballOffset.value.x = archive.ReadInt();
    ballOffset.value.y = archive.ReadInt();
    ReadUIntValues(archive, ballSize, lensStrength);
    ReadIntValues(archive, showOverlayA, showOverlayB, showStand, useEnvironmentPicture, turnMode);
    gradientTop.value = COLORREF(archive.ReadInt());
    gradientBottom.value = COLORREF(archive.ReadInt());
    // Version 1 speeds are mapped in whole numbers: 0 becomes 33, 50 becomes 66 and 100 becomes
    // 99. Store writes version 2, so a saved layer is not mapped again.
    if (version == 1) turnSpeed.SetValue(2 * turnSpeed.value / 3 + 33);
    return LoadSectionAfter(archive, [&](int base) { return VX_2D_Light::Load(archive, base); });
}

// The field order must stay that of Load, with the base section last. The colours are written as
// signed integers with their bits unchanged, and Load casts them back.
void VX_GlassBallLight::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_GlassBallLight", 2);
    for (const VX_ImageFileLink* link :
         {&overlayLinkA, &overlayLinkB, &standLink, &environmentLink})
        WriteImageLink(archive, *link);
    WriteUInts(archive, {turnSpeed.value});
    WriteInts(archive, {ballOffset.value.x, ballOffset.value.y});
    WriteUInts(archive, {ballSize.value, lensStrength.value});
    WriteInts(archive, {showOverlayA.value, showOverlayB.value, showStand.value,
                        useEnvironmentPicture.value, turnMode.value});
    WriteInts(archive, {std::int32_t(gradientTop.value), std::int32_t(gradientBottom.value)});
    VX_2D_Light::Save(archive);
}

// ---- Generated textures -------------------------------------------------------------------

std::vector<std::uint32_t> VX_GlassBallLight::BumpTexels() {
    // The height of a half sphere of radius 128 centred on texel (128, 128), as 16384 is 128
    // squared; outside the circle it is 0.
    auto height = [](int r, int c) -> double {
        const double d = 16384.0 - double((r - 128) * (r - 128) + (c - 128) * (c - 128));
        return d > 0.0 ? std::sqrt(d) : 0.0;
    };
    std::vector<std::uint32_t> out(std::size_t(BumpSide) * BumpSide);
    for (int r = 0; r < int(BumpSide); ++r) {
        for (int c = 0; c < int(BumpSide); ++c) {
            const double h = height(r, c);
            // The last column compares with itself, so both its slopes are 0; the last row takes 0
            // as the height below it.
            const double right = c + 1 < int(BumpSide) ? height(r, c + 1) : height(r, c);
            const double below = c + 1 < int(BumpSide)
                                     ? (r + 1 < int(BumpSide) ? height(r + 1, c) : 0.0)
                                     : height(r, c);
            // The slope is stored as an angle with a sign. The arc tangent stays below a quarter
            // turn, so the product stays within about 25600 and fits 16 bits. At the centre the
            // drop to the right is about 0.0039, stored as 63; one texel to the left it is -63.
            const auto du = std::int16_t(TruncToInt(std::atan(h - right) * 16297.466));
            const auto dv = std::int16_t(TruncToInt(std::atan(h - below) * 16297.466));
            // The casts through 16 unsigned bits keep the sign of du from spreading into the upper
            // half, which belongs to dv.
            out[std::size_t(r) * BumpSide + c] =
                std::uint32_t(std::uint16_t(du)) | (std::uint32_t(std::uint16_t(dv)) << 16);
        }
    }
    return out;
}

// 258064 is 508 squared, so texels up to 508 from the centre are 0 and those beyond are 255. The
// alpha is thus opaque outside the ball, and the mask pass paints the environment there.
std::vector<std::uint8_t> VX_GlassBallLight::DiscMaskTexels() {
    std::vector<std::uint8_t> out(std::size_t(MaskSide) * MaskSide);
    for (int y = -512; y < 512; ++y)
        for (int x = -512; x < 512; ++x)
            out[std::size_t(y + 512) * MaskSide + std::size_t(x + 512)] =
                x * x + y * y > 258064 ? 255 : 0;
    return out;
}

std::vector<D3DCOLOR> VX_GlassBallLight::GradientTexels(COLORREF top, COLORREF bottom,
                                                        unsigned int side) {
    std::vector<D3DCOLOR> out(std::size_t(side) * side);
    const D3DCOLOR a = RgbOf(top), b = RgbOf(bottom);
    for (unsigned int i = 0; i < side; ++i) {
        // The first row is exactly the top colour and the last exactly the bottom one. A side of 1
        // has no range to divide by and takes the top colour.
        const float t = side > 1 ? float(i) / float(side - 1) : 0.0f;
        D3DCOLOR c = 0;  // alpha 0
        // Each channel is blended on its own so that none carries into its neighbour; stopping at
        // 24 bits leaves alpha at 0.
        for (int shift = 0; shift < 24; shift += 8) {
            const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
            c |= D3DCOLOR(TruncToInt(ca + (cb - ca) * t) & 0xFF) << shift;
        }
        std::fill_n(out.begin() + std::ptrdiff_t(i) * side, side, c);
    }
    return out;
}

void VX_GlassBallLight::BuildGradient() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    // Released before the attempt, so a failed creation leaves no gradient rather than one in old
    // colours.
    gradient.Release();
    if (!device || FAILED(D3DXCreateTexture(device, GradientSide, GradientSide, 0, 0,
                                            D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, gradient.Out())))
        return;
    // Every level is written, so a minified environment is the same gradient.
    const DWORD levels = gradient->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        // The sides run 256, 128 and so on down to 1; the limit keeps a level from getting size 0.
        const UINT side = std::max(1u, GradientSide >> level);
        WriteLevel(gradient.Get(), level, side,
                   GradientTexels(gradientTop.value, gradientBottom.value, side));
    }
}

// Each texture is created on its own, so one that fails stays empty while the others are still
// built. Without a device the existing ones are kept.
void VX_GlassBallLight::BuildTextures() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    bumpMap.Release();
    if (SUCCEEDED(device->CreateTexture(BumpSide, BumpSide, 1, 0, D3DFMT_V16U16, D3DPOOL_MANAGED,
                                        bumpMap.Out(), nullptr)))
        WriteLevel(bumpMap.Get(), 0, BumpSide, BumpTexels());
    BuildGradient();
    discMask.Release();
    if (SUCCEEDED(device->CreateTexture(MaskSide, MaskSide, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED,
                                        discMask.Out(), nullptr)))
        WriteLevel(discMask.Get(), 0, MaskSide, DiscMaskTexels());
}

// ---- Device hooks -------------------------------------------------------------------------

void VX_GlassBallLight::RestoreDeviceResources() {
    VX_2D_Light::RestoreDeviceResources();
    overlayA = CurrentFrameOf(overlayLinkA);
    overlayB = CurrentFrameOf(overlayLinkB);
    stand = CurrentFrameOf(standLink);
    BuildTextures();
    // The quads start full screen; ApplyView and DrawViewBorders later give them their real
    // rectangles.
    QuadGeometry full;
    full.SetFullScreen();
    glassBackground.SetTextureAndGeometry(gradient.Get(), full);
    for (TexturedScreenQuad& q : rollingQuads) q.SetTextureAndGeometry(nullptr, full);
    static constexpr float ball[4][2] = {{-256, -256}, {-256, 256}, {256, -256}, {256, 256}};
    ballBuffer = MakeSquare(ball);
    if (!ballBuffer) return;
    for (ScreenQuad& q : blackQuads) q.SetGeometryColor(full, 0xFF000000u);
    // In the ball's units the stand's top edge at about -186 lies above the ball square's lower
    // edge at -256, so the two overlap and the drawing order matters.
    static constexpr float base[4][2] = {{-230.4f, -372.19293f},
                                         {-230.4f, -185.61412f},
                                         {232.9f, -372.19293f},
                                         {232.9f, -185.61412f}};
    standBuffer = MakeSquare(base);
    // Starting transforms only; SetBallTransforms replaces all three before the ball is drawn.
    if (IDirect3DDevice9* device = CurrentD3DDevice()) {
        D3DXMATRIX world, view, projection;
        D3DXMatrixScaling(&world, 0.5f, 0.5f, 0.5f);
        const D3DXVECTOR3 eye(0, 0, -2001), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, QuarterPi, 1.0f, 1.0f, 3000.0f);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    BuildGradient();
    // BuildGradient has just made a new texture, so both the environment and the background quad
    // are pointed at it.
    environment = gradient;
    glassBackground.texture = environment;
    ballViewMode = useEnvironmentPicture.value == 1 ? 1 : 2;
    if (useEnvironmentPicture.value == 1) environment = environmentPicture.texture;
    ApplyView(placement);
    ApplyView(placement);
    environmentPicture = TextureInfo{};
    // The picture's size feeds the layout, so when the picture is in use ApplyView runs once more
    // after it arrives.
    if (VX_DocResManager* document = GetCurrentResManager())
        environmentPicture = document->GetAnimatedTexture(environmentLink).GetFirstFrame();
    if (useEnvironmentPicture.value == 1) {
        environment = environmentPicture.texture;
        ApplyView(placement);
    }
}

void VX_GlassBallLight::SetDefaultStates() {
    VX_2D_Light::SetDefaultStates();
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    // Stage 1 looks up the frame, and its horizontal coordinate can pass 1 while the picture
    // turns, so it wraps.
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    // The call takes a DWORD but reads it as a float, so the bits are copied: 1.0f must arrive as
    // 0x3F800000, not as 1.
    auto asDword = [](float f) {
        DWORD d;
        std::memcpy(&d, &f, sizeof d);
        return d;
    };
    // Scales how far the bump map displaces the next stage: u by 0.2, v by 0.25, with no mixing
    // between the two.
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, asDword(0.2f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, asDword(0.0f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, asDword(0.0f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, asDword(0.25f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, asDword(1.0f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, asDword(0.0f));
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 1 outputs its own texture alone, which is the displaced picture.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The environment is a second reference to the gradient or the picture, and the quads hold
// references too. All of them must go before the textures are freed.
void VX_GlassBallLight::ReleaseOwnResources() {
    for (ComHolder<IDirect3DTexture9>* t :
         {&bumpMap, &discMask, &gradient, &environment, &overlayA, &overlayB, &stand})
        t->Release();
    environmentPicture = TextureInfo{};
    ballBuffer.Release();
    standBuffer.Release();
    glassBackground.texture.Release();
    for (TexturedScreenQuad& q : rollingQuads) q.texture.Release();
}

void VX_GlassBallLight::ReleaseDeviceResources() {
    VX_2D_Light::ReleaseDeviceResources();
    // The quads still hold the frame texture from the last rolling draw, and that reference would
    // keep it alive. The generated textures are in the managed pool and can stay.
    for (TexturedScreenQuad& q : rollingQuads) q.texture.Release();
}

// ---- View ---------------------------------------------------------------------------------

float VX_GlassBallLight::PlacementAspect() const {
    // A placement without height counts as square.
    const float h = HeightOf(placement);
    return h != 0.0f ? WidthOf(placement) / h : 1.0f;
}

// Callers divide by both values, so a zero size is turned into 1.
void VX_GlassBallLight::CornerSize(float& cw, float& ch) const {
    if (pushed) {
        cw = WidthOf(placement);
        ch = HeightOf(placement);
    } else {
        const CurrentDevice& current = GetCurrentDevice();
        cw = float(current.backBufferWidth);
        ch = float(current.backBufferHeight);
    }
    if (cw == 0.0f) cw = 1.0f;
    if (ch == 0.0f) ch = 1.0f;
}

void VX_GlassBallLight::UpdateBallScale() {
    const float s = float(ballSize.value);
    const float l = float(lensStrength.value) * 0.5f;
    const float fit = fitScaleY * pictureScaleX;
    // With an unusable fit the earlier distance stays. Otherwise size 100 at fit 1 gives -600 and
    // size 0 gives -2400: the camera sits on the negative side and comes closer as the ball grows.
    if (fit != 0.0f && std::isfinite(fit))
        cameraDistance = -600.0f / (s * 0.75f / 100.0f + 0.25f) / fit;
    // With size 100, fit 1 and no lens strength this is 1.49 * 1.05, about 1.56; a strength of 100
    // multiplies it by 1.5.
    lensScale =
        (fitScaleY * s * pictureScaleX / 100.0f * 1.105f + 0.385f) * 1.05f * (l / 100.0f + 1.0f);
    lensShift = l * 0.18f / 100.0f;
    // Runs from 0.125 without lens strength to 0.1875 at 100.
    swayAmplitude = l * 0.125f / 100.0f + 0.125f;
}

// Works out where the environment picture lands and stores the scales and shifts that
// SetBallTransforms and the mask pass read. It must run again whenever the placement, the picture
// or the view mode changes.
void VX_GlassBallLight::ApplyView(const QuadGeometry& p) {
    ApplyBaseView(p);
    camera.LayoutForTarget(p, environmentPicture, ballViewMode, false);
    UpdateBallScale();
    const int W = TruncToInt(WidthOf(p)), H = TruncToInt(HeightOf(p));
    QuadGeometry r;
    // Sizes are truncated to whole pixels and kept at 0 or more before the picture is fitted into
    // them.
    r.SetFit(environmentPicture.width, environmentPicture.height, float(std::max(W, 0)),
             float(std::max(H, 0)));
    if (!pushed) r.ScaleToBackBuffer(float(std::max(W, 0)), float(std::max(H, 0)));
    const float x0 = r.Left(), y0 = r.Top(), x1 = r.Right(), y1 = r.Bottom();
    float u = 1.0f, v = 1.0f, tx = 0.0f, ty = 0.0f;
    if (const ViewState* view = GetCurrentViewState(); view && view->sceneTransform) {
        const SceneTransform& st = *view->sceneTransform;
        // The scene transform holds inverse scales; a zero, like a missing transform, counts as no
        // zoom.
        u = st.inverseScaleX != 0.0f ? 1.0f / st.inverseScaleX : 1.0f;
        v = st.inverseScaleY != 0.0f ? 1.0f / st.inverseScaleY : 1.0f;
        tx = st.offsetX;
        ty = st.offsetY;
    }
    // A picture without size gives no shift.
    const float eW = environmentPicture.width ? float(environmentPicture.width) : 1.0f;
    const float eH = environmentPicture.height ? float(environmentPicture.height) : 1.0f;
    pictureScaleX = u;
    pictureScaleY = v;
    // Turns an offset in picture pixels into screen units: 100 on a picture 1600 wide, drawn 800
    // wide without zoom, gives 50.
    shiftX = tx * u * (x1 - x0) / eW;
    shiftY = ty * v * (y1 - y0) / eH;
    QuadGeometry placed = r;
    for (QuadCorner& c : placed.corners) {
        // Zooms about the top left corner of the fitted picture, then moves it: at zoom 2 a corner
        // 100 from the left edge ends up 200 from it, plus the shift.
        c.x = x0 + u * (c.x - x0) + shiftX;
        c.y = y0 + v * (c.y - y0) + shiftY;
    }
    glassBackground.WriteCorners(placed);
    const float ws = u * (x1 - x0), hs = v * (y1 - y0);
    // The scaled width plus a margin on both sides, each rounded to a whole pixel and widened by
    // one. A width of 600 with a left margin of 100 gives 802, so fitScaleX is about 0.748.
    const float wx = ws + 2.0f * float(TruncToInt(u * x0) + 1);
    const float hy = hs + 2.0f * float(TruncToInt(v * y0) + 1);
    fitScaleX = wx != 0.0f ? ws / wx : 1.0f;
    fitScaleY = hy != 0.0f ? hs / hy : 1.0f;
    // Both scales are divisors later on, so neither may stay 0.
    if (fitScaleX == 0.0f) fitScaleX = 1.0f;
    if (fitScaleY == 0.0f) fitScaleY = 1.0f;
    const float X1 = x0 + tx * (x1 - x0) / eW, wp = (x1 - x0) / u, X2 = X1 + wp;
    const float Y1 = y0 + ty * (y1 - y0) / eH, hp = (y1 - y0) / v, Y2 = Y1 + hp;
    QuadGeometry band;
    // The four bands go left, right, above and below the picture. The extra pixel makes up for
    // truncation: an edge at 100.6 gives a band 101 wide, so no slit stays open.
    band.SetRect(0.0f, 0.0f, float(TruncToInt(X1) + 1), float(TruncToInt(hp)));
    blackQuads[0].WriteCorners(band);
    band.SetRect(X2, 0.0f, float(TruncToInt(X1) + 1), float(TruncToInt(hp)));
    blackQuads[1].WriteCorners(band);
    band.SetRect(0.0f, 0.0f, float(TruncToInt(wp)), float(TruncToInt(Y1) + 1));
    blackQuads[2].WriteCorners(band);
    band.SetRect(0.0f, Y2, float(TruncToInt(wp)), float(TruncToInt(Y1) + 1));
    blackQuads[3].WriteCorners(band);
    // The scales this depends on were only set above; the earlier call still used those of the
    // previous layout.
    UpdateBallScale();
    camera.LayoutForTarget(placement, environmentPicture, 1, false);
}

// The requested mode counts only with an environment picture; with the gradient it is fixed at 2,
// which also keeps the black bands off.
void VX_GlassBallLight::SetViewMode(int m) {
    ballViewMode = useEnvironmentPicture.value == 1 ? m : 2;
    ApplyView(placement);
}

void VX_GlassBallLight::SetBallTransforms(bool flag) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    float cw, ch;
    CornerSize(cw, ch);
    const float ox = float(ballOffset.value.x), oy = float(ballOffset.value.y);
    // The offset is zoomed about the edge at -250, then multiplied by the distance over 600. That
    // cancels the perspective, so resizing the ball does not move its centre on screen. At
    // distance 600 the view reaches about 248.5 up and down, so offsets of 250 lie near the edge.
    // The distance is negative, which turns y around: a positive offset moves the ball down.
    float y = ((oy + 250.0f) * pictureScaleY - 250.0f + shiftY * 500.0f / ch / fitScaleY) *
              (cameraDistance / 600.0f);
    float x = ((ox + 250.0f) * pictureScaleX - 250.0f + shiftX * 500.0f / cw / fitScaleX) *
              (cameraDistance / -600.0f);
    if (useEnvironmentPicture.value == 1) {
        y *= fitScaleY;
        x *= (cw / ch) * fitScaleX;
    }
    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, x, y, 0.0f);
    const D3DXVECTOR3 eye(0, 0, cameraDistance), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, QuarterPi, PlacementAspect(), 1.0f, 3000.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    const TextureInfo& picture = screenQuad.Picture();
    // The aspect must be that of the picture looked up: the frame for the refraction, otherwise
    // the environment picture, or the frame's when the gradient is used.
    const bool fromPicture = flag || useEnvironmentPicture.value == 0;
    const unsigned int aw = fromPicture ? picture.width : environmentPicture.width;
    const unsigned int ah = fromPicture ? picture.height : environmentPicture.height;
    D3DXMATRIX p2;
    D3DXMatrixPerspectiveFovLH(&p2, QuarterPi, aw && ah ? float(aw) / float(ah) : 1.0f, 1.0f,
                               3000.0f);
    // The strength is halved in whole numbers: 25 gives 12 and so 1.38, while 100 gives 1.0.
    const float k = 1.5f - float(lensStrength.value / 2) * 0.01f;
    // Portrait and empty pictures divide by one: the horizontal offset stays finite.
    const unsigned int q = picture.height ? std::max(1u, picture.width / picture.height) : 1u;
    // Only the refraction follows the sway and the ball's position; the other lookup stays
    // centred.
    const float horizontal = flag ? swayAmplitude * swayValue - x / cw * k / float(q) : 0.0f;
    const float vertical = flag ? y / ch * k : 0.0f;
    const float s = flag ? lensScale : fitScaleY;
    // The depth that scales camera units down to texture units. At distance 600 and scale 1 it is
    // about 601, so with aspect 1 an x of 248.5 maps to about 0.5 and the visible width fills the
    // texture once.
    const float L = p2._33 * (std::fabs(cameraDistance) * s) + p2._34;
    std::memset(&textureMatrix, 0, sizeof textureMatrix);
    textureMatrix._11 = L != 0.0f ? 0.5f * p2._11 / L : 0.0f;
    // Negative because camera y points up while v runs down.
    textureMatrix._22 = L != 0.0f ? -0.5f * p2._22 / L : 0.0f;
    textureMatrix._33 = 1.0f;
    textureMatrix._44 = 1.0f;
    // Keeps just the fraction, so long turning costs no precision in the lookup: -0.25 becomes
    // 0.75, and with the centring 1.25, which wraps to 0.25.
    textureMatrix._41 = horizontal - std::floor(horizontal) + 0.5f;
    textureMatrix._42 = vertical + 0.5f;
    device->SetTransform(D3DTS_TEXTURE1, &textureMatrix);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // Coordinates come from the camera-space position instead of the vertices, and the fourth row
    // of the matrix acts as the shift.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
}

// ---- Frame --------------------------------------------------------------------------------

void VX_GlassBallLight::Update(float t) {
    camera.Update(t);
    ApplyView(placement);
    // Without turning the clock is left alone. If turning starts later, the limit on the step
    // keeps the first one to 0.2 s.
    if (turnMode.value == 0) {
        swayValue = 0.0f;
        return;
    }
    // This layer's own clock, stepped as every clock: at most 0.2 s, nothing backwards.
    if (!clockStarted) {
        previousTime = t;
        clockStarted = true;
    }
    const float dt = std::clamp(t - previousTime, 0.0f, 0.2f);
    // At a derived speed of 1 the angle grows by 1 in 16 seconds, so modes 1 and 2 roll through
    // one full width in 32.
    angle += dt * turnSpeed.Derived() * 0.0625f;
    if (turnMode.value == 1 || turnMode.value == 2) {
        swayValue = 0.0f;
        const float a = angle * (turnMode.value == 1 ? -0.5f : 0.5f);
        // Taking away the floor gives 0 to 1 for negative angles too: -0.25 becomes 0.75, so both
        // directions share the code below.
        const float f = a - std::floor(a);
        const float W = float(targets.width), H = float(targets.height);
        // Two copies one width apart always cover the target: at width 800 and f = 0.75 they start
        // at 600 and -200.
        rolling[0].SetRect(W * f, 0.0f, W, H);
        rolling[1].SetRect(W * (f - 1.0f), 0.0f, W, H);
    } else if (turnMode.value == 3) {
        const float a = angle * 0.5f;
        // A triangle wave between 1 and -1: fractions 0, 0.25, 0.5 and 0.75 give 1, 0, -1 and 0,
        // so the picture swings back without a jump.
        swayValue = std::fabs((a - std::floor(a)) * 2.0f - 1.0f) * 2.0f - 1.0f;
    }
    previousTime = t;
}

// Expects a buffer from MakeSquare: four vertices in the BallVertex layout, drawn as a strip of
// two triangles.
void VX_GlassBallLight::DrawSquare(IDirect3DVertexBuffer9* buffer) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || !buffer) return;
    device->SetFVF(BallFvf);
    device->SetStreamSource(0, buffer, 0, sizeof(BallVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void VX_GlassBallLight::DrawViewBorders(int argument) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    if (bordersOnly.value != 0) {
        VX_2D_Light::DrawViewBorders(argument);
        return;
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (turnMode.value == 1 || turnMode.value == 2) {
        // The frame so far is taken as a texture and drawn back twice at the places set in Update.
        // This comes before EndOffscreen, so the ball shows the rolled picture.
        ComHolder<IDirect3DTexture9> frame = NextTarget(true);
        for (std::size_t i = 0; i < 2; ++i) {
            TexturedScreenQuad& q = rollingQuads[i];
            q.SetTextureAndGeometry(frame.Get(), rolling[i]);
            if (!q.vertices.buffer) continue;
            device->SetTexture(0, q.texture.Get());
            device->SetFVF(TexturedScreenQuad::Fvf);
            device->SetStreamSource(0, q.vertices.buffer.Get(), 0, TexturedScreenQuad::Stride);
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
    }
    ComHolder<IDirect3DTexture9> finished = EndOffscreen(false);
    // The environment goes down first as the backdrop, with no blending.
    glassBackground.texture = environment;
    if (glassBackground.vertices.buffer) {
        device->SetTexture(0, environment.Get());
        device->SetFVF(TexturedScreenQuad::Fvf);
        device->SetStreamSource(0, glassBackground.vertices.buffer.Get(), 0,
                                TexturedScreenQuad::Stride);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }

    SetBallTransforms(true);
    device->SetTexture(0, bumpMap.Get());
    device->SetTexture(1, finished.Get());
    // The bump map in stage 0 draws nothing visible itself; it displaces the coordinates with
    // which stage 1 reads the finished frame, and that bends the picture like glass. The full
    // square is covered here, corners included.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    DrawSquare(ballBuffer.Get());

    // Recomputes textureMatrix without sway or lens, as the mask pass further down starts from it.
    // The ball's place on screen stays the same.
    SetBallTransforms(false);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // From here on the alpha of the texture in stage 0 decides what shows, for the overlays, the
    // mask and the stand alike.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTexture(1, nullptr);
    // A picture that could not be loaded is left out, not drawn as a plain square.
    if (showOverlayA.value && overlayA) {
        device->SetTexture(0, overlayA.Get());
        DrawSquare(ballBuffer.Get());
    }
    if (showOverlayB.value && overlayB) {
        device->SetTexture(0, overlayB.Get());
        DrawSquare(ballBuffer.Get());
    }

    // The mask's alpha is 255 outside the disc, so the environment is painted over the corners of
    // the refracted square and only the round ball remains.
    device->SetTexture(0, discMask.Get());
    device->SetTexture(1, environment.Get());
    float cw, ch;
    CornerSize(cw, ch);
    // Works on a copy with the zoom and shift taken out again, so that the environment around the
    // disc continues the backdrop, whose quad already carries both.
    D3DXMATRIX m = textureMatrix;
    m._11 /= pictureScaleX;
    m._22 /= pictureScaleY;
    m._41 = (m._41 - shiftX / cw / fitScaleX) / pictureScaleX;
    m._42 = (m._42 - shiftY / ch / fitScaleY) / pictureScaleY;
    device->SetTransform(D3DTS_TEXTURE1, &m);
    DrawSquare(ballBuffer.Get());

    device->SetTexture(1, nullptr);
    // Drawn after the mask, which would otherwise cover the part of the stand that overlaps the
    // ball's square.
    if (showStand.value && stand) {
        device->SetTexture(0, stand.Get());
        DrawSquare(standBuffer.Get());
    }
    device->SetTexture(0, nullptr);
    // The bands go over everything else, so a ball or stand reaching past the picture is cut off
    // at its edges.
    if (useEnvironmentPicture.value == 1 && ballViewMode == 1)
        for (ScreenQuad& q : blackQuads) DrawScreenColored(&q);
    // What the objects of the next frame draw takes its coordinates from the vertices again.
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
