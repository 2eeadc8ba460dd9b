/*
 * Covers the scene with a grid of glyph cells, steps their simulation and draws them as textured
 * quads. RestoreDeviceResources copies the stored settings into params, clamping some, and
 * measures the glyph strip; RebuildState then makes the grid at a glyph size the show's allowance
 * can carry. Restoring, changing the view mode and resetting the view each size the batches to one
 * quad per cell afterwards. In a frame DrawBackground steps and fills the quads first, and the
 * glyphs are drawn either there or later in DrawViewBorders.
 */
#include "layers/VX_MatrixCodeLight.h"

#include <algorithm>

#include "layers/RecordFields.h"
#include "player/CurrentDevice.h"
#include "player/KVI_DocResManager.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<VX_MatrixCodeLight, VX_2D_Light> reader(u"VX_MatrixCodeLight");

// FillQuads indexes the mask with a fixed 256, so the two have to change together.
constexpr unsigned int MaskSide = 256;

// Each axis gets one cell more than fits whole, which covers the rest at the edge: 1024 x 768 at
// size 16 gives 65 x 49 = 3185. A negative extent counts as 0 and still yields one cell. g must
// not be 0.
std::size_t CellsAt(unsigned int g, int w, int h) {
    return std::size_t(unsigned(std::max(w, 0)) / g + 1) * (unsigned(std::max(h, 0)) / g + 1);
}

}  // namespace

VX_MatrixCodeLight::VX_MatrixCodeLight() : glyphLink(40, u"common_res.dll") {}

// ---- Archive ------------------------------------------------------------------------------

bool VX_MatrixCodeLight::Load(VX_IOF_Archive& archive, int version) {
    ReadUIntValues(archive, glyphSize, density, spinners);
    ReadLongValues(archive, twinkle, backgroundMode, insertionMode);
    colour.value = COLORREF(archive.ReadInt());
    brightColour.value = COLORREF(archive.ReadInt());
    fade.SetValue(archive.ReadUInt());
    // Older records lack these fields, so the glyph link from the constructor and the default for
    // inFront stay in force.
    if (version >= 2) archive.ReadImageFileLink(glyphLink);
    if (version >= 3) inFront.value = archive.ReadLong();
    return LoadSectionAfter(archive, [&](int base) { return VX_2D_Light::Load(archive, base); });
}

void VX_MatrixCodeLight::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_MatrixCodeLight", 3);
    WriteUInts(archive, {glyphSize.value, density.value, spinners.value});
    WriteLongs(archive, {twinkle.value, backgroundMode.value, insertionMode.value});
    WriteInts(archive, {std::int32_t(colour.value), std::int32_t(brightColour.value)});
    WriteUInts(archive, {fade.value});
    WriteImageLink(archive, glyphLink);
    WriteLongs(archive, {inFront.value});
    VX_2D_Light::Save(archive);
}

// ---- State --------------------------------------------------------------------------------

void VX_MatrixCodeLight::RebuildState() {
    const DocView& doc = GetCurrentDocView();
    // The fitted size goes into a copy, so params keeps the size asked for and a later, smaller
    // scene can get it back.
    MatrixCodeParams fitted = params;
    // The old grid is freed before the new one is fitted and allocated, so the two never exist
    // together. The cursor still points at the old grid until it is replaced below.
    state.reset();
    fitted.glyphSize = FitGlyphSize(doc.sceneWidth, doc.sceneHeight);
    state = std::make_unique<MatrixCodeState>(fitted, doc.sceneWidth, doc.sceneHeight);
    cursor = MatrixCodeCursor(state.get());
}

double VX_MatrixCodeLight::CellUnits(unsigned int g) {
    // The second term is fill: cells shrink in number as their area grows, so total fill stays
    // about level and larger glyphs save mainly on the fixed 0.25 per quad.
    return 0.25 + double(g) * double(g) / ShowAllowance::PixelsPerUnit;
}

unsigned int VX_MatrixCodeLight::FitGlyphSize(int w, int h) {
    // From this size on the grid is a single cell, which it always has.
    const unsigned int single = unsigned(std::max({w, h, 0})) + 1;
    unsigned int g = std::max(1u, params.glyphSize);
    // The earlier hold is given up first; otherwise the grid being replaced would count against
    // its successor.
    cellAccount.Hold(0);
    // Size 160 is followed by 170, while sizes below 32 grow by one pixel at a time. A step never
    // passes the single-cell size.
    for (;;) {
        const std::size_t cells = CellsAt(g, w, h);
        cellAccount.SetItemUnits(CellUnits(std::min(g, single)));
        // The single-cell size is accepted whatever the allowance offers, which guarantees that
        // the loop ends.
        if (g >= single || cellAccount.Offer(cells) >= cells) {
            cellAccount.Hold(cells);
            return g;
        }
        // The cells fall with the square of the size: steps of a sixteenth find the fit in
        // a few dozen tries from any size.
        g += std::max(1u, std::min(g / 16, single - g));
    }
}

// Changes only the working value; the next RestoreDeviceResources sets it again from the stored
// glyphSize.
void VX_MatrixCodeLight::SetGlyphSize(unsigned int size) {
    params.glyphSize = std::max(1u, size);
    RebuildState();
}

void VX_MatrixCodeLight::BuildLuminanceMask() {
    if (backgroundMode.value != 1) {
        mask.clear();
        mask.shrink_to_fit();
        return;
    }
    // Starting from zeros means a failed copy or lock leaves a black mask: FillQuads then gives
    // alpha 0 to every cell except those in state 2, which ignore the mask.
    mask.assign(std::size_t(MaskSide) * MaskSide, 0.0f);
    ComHolder<IDirect3DTexture9> copy =
        CopyTextureResized(GetBackgroundTexture(), MaskSide, MaskSide, D3DFMT_X8R8G8B8);
    if (!copy) return;
    D3DLOCKED_RECT rect{};
    if (FAILED(copy->LockRect(0, &rect, nullptr, D3DLOCK_READONLY))) return;
    // Rows are stepped by Pitch because a locked row may be longer than its 256 pixels.
    for (unsigned int y = 0; y < MaskSide; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(rect.pBits) + std::size_t(y) * rect.Pitch);
        for (unsigned int x = 0; x < MaskSide; ++x) {
            const std::uint32_t c = row[x];
            // The weights add up to 1: white gives 1, pure red 0.299.
            mask[std::size_t(y) * MaskSide + x] = float((c >> 16) & 0xFF) / 255.0f * 0.299f +
                                                  float((c >> 8) & 0xFF) / 255.0f * 0.587f +
                                                  float(c & 0xFF) / 255.0f * 0.114f;
        }
    }
    copy->UnlockRect(0);
}

GlyphStyle VX_MatrixCodeLight::Style() const {
    GlyphStyle s;
    // The grid may have been made at a larger size than params asks for, and the quads must match
    // the grid.
    s.half = float(state ? state->glyphSize : params.glyphSize) * 0.5f;
    s.glyphCount = params.glyphCount;
    // Takes off the two mirrored glyphs that the count includes, so 12 glyphs mean 10 slices in
    // the strip.
    s.stripGlyphs = params.glyphCount > 2 ? params.glyphCount - 2 : 1;
    s.inset = stripHeight ? 0.5f / float(stripHeight) : 0.0f;
    // Alpha is left at 0 because FillQuads puts in its own for each cell.
    s.colour = ColorRefToArgb(colour.value, 0);
    s.bright = ColorRefToArgb(brightColour.value, 0);
    s.fade = fade.Derived();
    s.mask = backgroundMode.value == 1 && mask.size() == std::size_t(MaskSide) * MaskSide
                 ? mask.data()
                 : nullptr;
    return s;
}

void VX_MatrixCodeLight::UpdateGlyphs(float t) {
    camera.Update(t);
    if (!state) return;
    cursor.Reset();
    const unsigned int capacity = batches.QuadCount();
    // Feed is told whether the cursor's previous count reached the number of quads available. It
    // comes before Step, so this frame's quads show the outcome of both.
    state->Feed(cursor.previousCount >= capacity);
    state->Step();
    batches.LockAll();
    FillQuads(cursor, Style(), capacity, [&](unsigned int i) { return batches.Slot(i); });
    batches.UnlockAll();
}

// ---- Device hooks -------------------------------------------------------------------------

void VX_MatrixCodeLight::RestoreDeviceResources() {
    VX_2D_Light::RestoreDeviceResources();
    QuadGeometry unit;
    unit.SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    ApplyView(unit);
    IDirect3DTexture9* strip = nullptr;
    stripHeight = 0;
    unsigned int n = 1;
    if (VX_DocResManager* document = GetCurrentResManager()) {
        const TextureInfo first = document->GetAnimatedTexture(glyphLink).GetFirstFrame();
        strip = first.texture.Get();
        // A strip without width has no square glyphs: one glyph, the whole image.
        if (first.width > 0) {
            // A strip 64 wide and 640 high holds 10 square glyphs and counts as 12 with the
            // mirrored ones. MaxGlyphs caps very long strips.
            n = std::min(first.height / first.width + 2, MatrixCodeState::MaxGlyphs);
            stripHeight = first.height;
        }
        batches.SetTexture(strip);
    }
    params.glyphCount = n;
    params.glyphSize = std::max(1u, glyphSize.value);
    params.density = std::clamp(density.value, 1u, 100u);
    params.spinnerCount = spinners.value;
    params.twinkle = unsigned(twinkle.value);
    params.insertionMode = unsigned(insertionMode.value);
    // The grid is built from params, so this has to follow all the assignments above, and the quad
    // count below needs the finished grid.
    RebuildState();
    batches.SetQuadCount(state->columns * state->rows);
    BuildLuminanceMask();
}

void VX_MatrixCodeLight::SetDefaultStates() {
    VX_2D_Light::SetDefaultStates();
    if (IDirect3DDevice9* device = CurrentD3DDevice()) {
        // Modulation multiplies the texture by the vertex colour, the only place where glyph
        // colour, fade and mask reach the picture.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
}

void VX_MatrixCodeLight::SetViewMode(int m) {
    viewMode = m;
    Layout(m, false);
    ApplyBaseView(placement);
    RebuildState();
    batches.SetQuadCount(state->columns * state->rows);
}

void VX_MatrixCodeLight::ReleaseOwnResources() {
    state.reset();
    // The cursor holds a pointer to the grid just freed, so it is replaced by an empty one.
    cursor = MatrixCodeCursor();
    cellAccount.Hold(0);
    batches.Clear();
    mask.clear();
    mask.shrink_to_fit();
}

void VX_MatrixCodeLight::ResetView() {
    // The image has to be loaded before BuildLuminanceMask samples the background texture below.
    LoadBackgroundImage(backgroundLink);
    camera.SetTargetExtent(GetWidth(), GetHeight());
    ApplyView(placement);
    BuildLuminanceMask();
    RebuildState();
    batches.SetQuadCount(state->columns * state->rows);
}

void VX_MatrixCodeLight::DrawScreenSprites(TexturedScreenQuad& quad) {
    VX_2D_Light::DrawScreenSprites(quad);
    if (IDirect3DDevice9* device = CurrentD3DDevice())
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

// ---- Frame --------------------------------------------------------------------------------

void VX_MatrixCodeLight::DrawGlyphs() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetTransforms(screenQuad.world);
    batches.Draw();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void VX_MatrixCodeLight::DrawBackground(int argument) {
    // The step happens here even when the glyphs are drawn in front, so DrawViewBorders finds this
    // frame's quads ready.
    UpdateGlyphs(time);
    // Mode 0 draws the picture and mode 1 clears the target to black, leaving the picture as mask
    // only. Any other value does neither, and the glyphs go over what the target already holds.
    if (backgroundMode.value == 0) {
        VX_2D_Light::DrawBackground(argument);
    } else if (backgroundMode.value == 1) {
        if (IDirect3DDevice9* device = CurrentD3DDevice())
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    }
    if (inFront.value == 0) DrawGlyphs();
}

void VX_MatrixCodeLight::DrawViewBorders(int) {
    // Drawn ahead of the borders, so the borders cover glyphs that reach past the view.
    if (inFront.value == 1) DrawGlyphs();
    if (ViewState* view = GetCurrentViewState()) view->DrawBorders();
}
