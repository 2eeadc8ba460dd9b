/*
 * Reads a flat text object from the archive, prepares its pictures, and draws background, shadow
 * and text through one effect. Load fills the parameters, LoadResources turns them into textures,
 * grids, the text window and the fade tables, and Draw combines these with the state of the time
 * line. The window has to be laid out before the fade tables, which are computed from it. Update
 * runs a separate clock that only steps the fill picture's frames. The pictures are known by
 * position: mask, text effect, background.
 */
#include "text3d/KVI_2DTex.h"

#include <algorithm>

#include "player/CurrentDevice.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"

namespace {

constexpr const char16_t* Module = u"common_res.dll";

// The D3DX filters the pictures are loaded with: none keeps each image at its pixel size in
// the top-left of its texture; the fill picture is stretched over its texture.
constexpr DWORD PictureFilter = 1;
constexpr DWORD FillFilter = 4;

// Maps bytes to the 0 to 1 range the effect works with: 255 becomes 1.0 and 51 becomes 0.2.
D3DXVECTOR4 ColourVector(const SmartCOLORREF& c) {
    return {GetRValue(c.value) / 255.0f, GetGValue(c.value) / 255.0f,
            GetBValue(c.value) / 255.0f, c.Alpha() / 255.0f};
}

float Lerp(float start, float end, float f) { return start + (end - start) * f; }

}  // namespace

// Load replaces this time line with the one from the archive, so it serves objects that are built
// without loading.
KVI_2DTex::KVI_2DTex() {
    speed.Configure(0.01f, 0.0f, 100);
    timeLine = VX_SafePtr<KVI_Timing>(CreateTimeLine(u"KVI_RandomTimeLine"));
}

KVI_2DTex::KVI_2DTex(const KVI_2DTex& other)
    : KVI_Text(other),
      effectLink(other.effectLink),
      quad(other.quad),
      effect1(other.effect1),
      effect2(other.effect2),
      shadow(other.shadow),
      unsignedValue1(other.unsignedValue1),
      shadowDirection(other.shadowDirection),
      pictures(other.pictures),
      fillMode(other.fillMode),
      fillPictures(other.fillPictures),
      fillScale(other.fillScale),
      speed(other.speed),
      clockTotal(other.clockTotal),
      clockLast(other.clockLast),
      colourA(other.colourA),
      colourB(other.colourB),
      unsignedValue2(other.unsignedValue2),
      unsignedValue3(other.unsignedValue3),
      fadeInMode(other.fadeInMode),
      fadeOutMode(other.fadeOutMode),
      timeLine(other.timeLine),
      pictureFrames(other.pictureFrames),
      fillFrames(other.fillFrames),
      textGrid(other.textGrid),
      backgroundGrid(other.backgroundGrid),
      effect(other.effect),
      ou(other.ou),
      ov(other.ov),
      du(other.du),
      dv(other.dv),
      fadeIn(other.fadeIn),
      fadeOut(other.fadeOut) {
    // Done as in Load once the value is in place, because Draw takes the vector from Direction()
    // and not from the value.
    shadowDirection.Update();
}

KVI_2DTex::~KVI_2DTex() = default;

// The reads follow the archive's field order, so none can be moved or dropped without shifting all
// that follow. Failure is tested once, after the last field; on false the members may be partly
// overwritten. The base class section comes last and brings its own header, and the version
// argument is not used.
bool KVI_2DTex::Load(VX_IOF_Archive& archive, int) {
    archive.ReadFileLink(effectLink);
    ReadMediaQuad(archive, quad);
    ReadTextEffectParams(archive, effect1);
    ReadTextEffectParams(archive, effect2);
    ReadTextEffectParams(archive, shadow);
    unsignedValue1.value = archive.ReadUInt();
    shadowDirection.value = archive.ReadUInt();
    shadowDirection.Update();
    archive.ReadNamedFileLinkData(pictures.value);
    fillMode.value = archive.ReadLong();
    archive.ReadNamedFileLinkData(fillPictures.value);
    fillScale.SetValue(archive.ReadUInt());
    speed.SetValue(archive.ReadUInt());
    colourA.value = static_cast<COLORREF>(archive.ReadInt());
    colourA.transparency.SetValue(archive.ReadUInt());
    colourB.value = static_cast<COLORREF>(archive.ReadInt());
    colourB.transparency.SetValue(archive.ReadUInt());
    unsignedValue2.value = archive.ReadUInt();
    unsignedValue3.value = archive.ReadUInt();
    fadeInMode.value = archive.ReadLong();
    fadeOutMode.value = archive.ReadLong();
    // A time line whose class has no reader leaves the holder empty (and fails the stream).
    timeLine = VX_SafePtr<KVI_Timing>(archive.ReadTimeLine());
    if (archive.Failed()) return false;
    return KVI_Text::Load(archive, archive.ReadSectionHeader());
}

// Can be called again: the effect is released and the pictures are cleared first. Without a
// resource manager the effect then stays empty, which makes Draw return at once.
void KVI_2DTex::LoadResources() {
    effect.Release();
    VX_DocResManager* document = GetCurrentResManager();
    if (document) {
        const VX_HLSLEffectFile builtIn(TextEffectId, Module);
        document->GetEffect(effect, effectLink, &builtIn);
    }
    textGrid.SetGridSize(1, 1);
    backgroundGrid.SetGridSize(1, 1);
    // The object's own time line serves the random mode; an empty holder never becomes
    // current.
    if (timeLine) {
        // The cache entry is set in either case, so a later switch to the random mode can find it;
        // the current line is replaced only if that mode is already chosen.
        timing.cache[TimingRandom] = timeLine;
        if (timing.Mode() == TimingRandom) timing.current = timeLine;
    }
    const auto& fillLinks = fillPictures.value.links;
    // Only a single link is taken as the fill. With none or several, fillFrames keeps what it had,
    // which on a first load is no textures, and Update and Draw both allow for that.
    if (document && fillLinks.size() == 1)
        fillFrames = document->GetImageTextures(fillLinks.front(), FillFilter);
    // The order of the links decides the roles, so the frames are appended in link order and not
    // sorted or filtered; an entry is added even if its picture did not load.
    pictureFrames.clear();
    if (document)
        for (const VX_ImageFileLink& link : pictures.value.links)
            pictureFrames.push_back(document->GetImageTextures(link, PictureFilter));
    // The background needs only its own picture; the text window needs the mask's size.
    if (pictureFrames.size() > 2)
        backgroundGrid.FillFromQuad(pictureFrames[2].uExtent, pictureFrames[2].vExtent, quad);
    // The grid's texture coordinates and the fade tables both derive from the window, so without
    // one they are left as they were.
    if (!LayOutWindow()) return;
    textGrid.FillFromQuadUvRect(quad, ou, ov, du, dv);
    ComputeFadeTables();
}

// A 250-pixel mask image in a 256-texel texture and a quad 200 wide give du = 200/256. Alignment 0
// then starts the window at texel 0, alignment 1 at (250 - 200) x 0.5 = 25 and alignment 2 at 50.
// An image narrower than the quad makes the offset negative, so the window reaches past the
// picture's edge.
bool KVI_2DTex::LayOutWindow() {
    if (pictureFrames.empty()) return false;
    const TextureFrames& mask = pictureFrames.front();
    // A mask without a texture has no size to lay the window out by.
    if (mask.textureWidth == 0 || mask.textureHeight == 0) return false;
    const float W = quad.Corner(3).x - quad.Corner(0).x;
    const float H = quad.Corner(3).y - quad.Corner(0).y;
    du = W / float(mask.textureWidth);
    dv = H / float(mask.textureHeight);
    ou = (mask.uExtent - du) * float(params.horizontalAlignment.value) * 0.5f;
    ov = (mask.vExtent - dv) * float(params.verticalAlignment.value) * 0.5f;
    return true;
}

void KVI_2DTex::ComputeFadeTables() {
    const float U1 = pictureFrames.empty() ? 1.0f : pictureFrames.front().uExtent;
    const float V1 = pictureFrames.empty() ? 1.0f : pictureFrames.front().vExtent;
    auto fill = [&](TextFadeTable& table, int mode, bool in) {
        // Starting from a fresh table clears the previous mode's values, and a mode outside 1 to 8
        // ends up with no fade at all.
        table = TextFadeTable();
        switch (mode) {
            case 1: table.alphaStart = 0.0f; break;
            // Fading in and out use opposite sides, so under the same mode the text leaves across
            // from where it came in.
            case 2: table.shiftStart[0] = in ? ou - U1 : ou + du; break;
            case 3: table.shiftStart[0] = in ? ou + du : ou - U1; break;
            case 4: table.shiftStart[1] = in ? ov + dv : ov - V1; break;
            case 5: table.shiftStart[1] = in ? ov - V1 : ov + dv; break;
            case 6: table.posStart[0] = 0.0f; table.posStart[1] = 1.0f; break;
            case 7: table.posStart[0] = 1.0f; table.posStart[1] = 0.0f; break;
            case 8: table.posStart[0] = 1.0f; table.posStart[1] = 1.0f; break;
            default: break;
        }
    };
    fill(fadeIn, fadeInMode.value, true);
    fill(fadeOut, fadeOutMode.value, false);
}

// Outside the two fading states the defaults apply: full alpha and no shift. That includes the
// hidden state, which Draw has to sort out itself. In mode 1 a fade of 0.25 gives an alpha of
// 0.25.
TextFadeValues KVI_2DTex::FadeValues(int state, float fade) const {
    TextFadeValues v;
    const TextFadeTable* table = state == TimeLineFadingIn    ? &fadeIn
                                 : state == TimeLineFadingOut ? &fadeOut
                                                              : nullptr;
    if (!table) return v;
    v.alpha = Lerp(table->alphaStart, table->alphaEnd, fade);
    for (int i = 0; i < 2; ++i) {
        v.shift[i] = Lerp(table->shiftStart[i], table->shiftEnd[i], fade);
        v.pos[i] = Lerp(table->posStart[i], table->posEnd[i], fade);
    }
    return v;
}

bool KVI_2DTex::HasPictures() const {
    // The size test must come first, since begin() + 3 is not valid on a shorter vector.
    return pictureFrames.size() >= 3 &&
           std::all_of(pictureFrames.begin(), pictureFrames.begin() + 3,
                       [](const TextureFrames& f) { return f.CurrentTexture() != nullptr; });
}

void KVI_2DTex::Update(float t) {
    // A time that runs backwards counts as no step, so the total does not jump.
    if (t < clockLast) clockLast = t;
    float step = t - clockLast;
    clockLast = t;
    // A gap of 5 seconds between two frames advances the clock by only 0.2 seconds times the
    // speed, which keeps animation from leaping after a stall.
    step = std::min(step, 0.2f) * speed.Derived();
    speed.step = step;
    clockTotal += step;
    if (fillFrames.textures.empty()) return;
    float& frameStart = fillFrames.frameClock;
    // A frame start that is not behind the clock is moved to the clock, so the current frame gets
    // its full delay from now.
    if (clockTotal - frameStart <= 0.0f) frameStart = clockTotal;
    const std::size_t delays = fillFrames.delays.size();
    if (delays == 0) return;
    if (fillFrames.frameIndex >= delays) fillFrames.frameIndex = 0;
    // At most one frame is passed in a call, and the next one is timed from now, so time overrun
    // is not carried over. With delays 0.25 and 0.5, frame 0 gives way at the first update more
    // than 0.25 after its start.
    if (fillFrames.delays[fillFrames.frameIndex] < clockTotal - frameStart) {
        frameStart = clockTotal;
        fillFrames.frameIndex = unsigned((fillFrames.frameIndex + 1) % delays);
    }
}

// Vectors are rows here, so the factors stand in the order they apply: world, view, projection.
// Without a view state the effect keeps its last matrix.
void KVI_2DTex::SetGridMatrix(ID3DXEffect* fx, const TexturedGrid& grid) const {
    const ViewState* view = GetCurrentViewState();
    if (!view) return;
    D3DXMATRIX m = view->ComposeWorld(grid.world);
    D3DXMatrixMultiply(&m, &m, &view->view);
    D3DXMatrixMultiply(&m, &m, &view->projection);
    fx->SetMatrix("wvpMatrix", &m);
}

void KVI_2DTex::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx || !renderer) return;
    // The background comes first, whenever its picture is there.
    if (pictureFrames.size() > 2 && pictureFrames[2].CurrentTexture()) {
        // This runs before the time line is consulted, so the background remains visible while the
        // text is hidden.
        SetGridMatrix(fx, backgroundGrid);
        fx->SetTexture("TaxtImg", pictureFrames[2].CurrentTexture());
        fx->SetTechnique("Background");
        renderer->DrawIndexedFx(backgroundGrid, &effect);
    }
    // The text needs all three pictures (the window is laid out by the mask).
    if (!HasPictures()) return;
    const TextureFrames& mask = pictureFrames[0];

    const KVI_Timing* line = timing.Current();
    // Without a time line the text is simply shown, at fade 1.
    const int state = line ? line->GetState() : TimeLineShown;
    if (state == TimeLineHidden) return;
    const TextFadeValues v = FadeValues(state, line ? line->GetFade() : 1.0f);
    const float cx = (quad.Corner(0).x + quad.Corner(3).x) * 0.5f;
    const float cy = (quad.Corner(0).y + quad.Corner(3).y) * 0.5f;
    fx->SetFloat("Fade_Alpha", v.alpha);

    IDirect3DDevice9* device = CurrentD3DDevice();
    DWORD clipPlanes = 0;
    if (device) {
        // The caller's clip planes are switched off for the text and put back at the end, so an
        // early return must not be added in between.
        device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }

    SetGridMatrix(fx, textGrid);
    // The background pass used this same parameter, so the mask has to be set again for the text.
    fx->SetTexture("TaxtImg", mask.CurrentTexture());
    fx->SetTexture("TextEffect", pictureFrames[1].CurrentTexture());
    const D3DXVECTOR4 fadePos(v.pos[0], v.pos[1], cx, cy);
    fx->SetVector("fade_pos", &fadePos);

    const float texW = float(mask.textureWidth), texH = float(mask.textureHeight);
    // Drawn before the text so that the text lies over it. The amount is measured in mask texels:
    // 4 with a direction x of 1 on a 256-texel mask shifts by 4/256 = 0.015625.
    if (shadow.switchValue.value != 0) {
        const D3DXVECTOR4& dir = shadowDirection.Direction();
        const float a = float(shadow.amount.value);
        const D3DXVECTOR4 shift(v.shift[0] + dir.x * a / texW, v.shift[1] - dir.y * a / texH,
                                0.0f, 0.0f);
        fx->SetVector("Shift", &shift);
        const D3DXVECTOR4 colour = ColourVector(shadow.colour);
        fx->SetVector("Color", &colour);
        fx->SetTechnique("Shadow");
        renderer->DrawIndexedFx(textGrid, &effect);
    }

    const D3DXVECTOR4 colour = ColourVector(params.font.colour);
    // The shadow pass wrote its own colour to this parameter, so the font's colour must be set
    // after it.
    fx->SetVector("Color", &colour);
    const float W = quad.Corner(3).x - quad.Corner(0).x;
    const float H = quad.Corner(3).y - quad.Corner(0).y;
    const float U1 = mask.uExtent, V1 = mask.vExtent;
    // The last two components restate the shift in the quad's units: a shift of 0.4 with U1 = 0.8
    // and W = 200 gives 100. The tests for zero avoid a division by an empty extent.
    const D3DXVECTOR4 shift(v.shift[0], v.shift[1], U1 != 0.0f ? v.shift[0] * W / U1 : 0.0f,
                            V1 != 0.0f ? v.shift[1] * H / V1 : 0.0f);
    fx->SetVector("Shift", &shift);
    if (fillMode.value == 0) {
        fx->SetTechnique("MainColorFill");
    } else {
        // Without a fill picture of some size the scale the effect holds stays as it was.
        const float sx = fillScale.Derived() * float(fillFrames.imageWidth);
        const float sy = fillScale.Derived() * float(fillFrames.imageHeight);
        if (sx != 0.0f && sy != 0.0f) {
            // The reciprocal of the tile's size: a 128-pixel picture at scale 0.5 covers 64 units,
            // so the effect gets 1/64.
            const float scale[2] = {1.0f / sx, 1.0f / sy};
            fx->SetFloatArray("fill_tex_scale", scale, 2);
        }
        if (fillFrames.HasTexture()) fx->SetTexture("Filling", fillFrames.CurrentTexture());
        fx->SetTechnique("MainTexFill");
    }
    renderer->DrawIndexedFx(textGrid, &effect);

    if (device) device->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes);
}
