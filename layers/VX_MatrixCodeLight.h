// VX_MatrixCodeLight: a 2D light layer covering the slide with columns of falling glyphs from a
// glyph strip, drawn as coloured quads behind or in front of the scene objects. The picture is
// drawn, hidden, or hidden and used as a luminance mask for the glyphs. The simulation steps
// once per drawn frame.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "layers/MatrixCodeState.h"
#include "layers/QuadBatchList.h"
#include "player/VX_2D_Light.h"
#include "scene/ShowAllowance.h"
#include "scene/UINTSclaleTo.h"

// How the glyph quads of a frame are coloured and cut from the strip.
struct GlyphStyle {
    float half = 8.0f;             // half the glyph size
    unsigned int glyphCount = 1;   // N: the strip's glyphs and the two mirrored past its end
    unsigned int stripGlyphs = 1;  // the glyphs the strip holds
    float inset = 0.0f;            // half a texel of the strip, kept off a glyph's edges
    D3DCOLOR colour = 0;
    D3DCOLOR bright = 0;
    float fade = 1.0f;
    const float* mask = nullptr;  // 256 x 256 luminance, or null
};

class VX_MatrixCodeLight : public VX_2D_Light {
public:
    VX_MatrixCodeLight();

    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    void RestoreDeviceResources() override;
    void SetDefaultStates() override;
    void DrawViewBorders(int argument) override;
    void DrawBackground(int argument) override;
    void Update(float t) override { time = t; }
    void SetViewMode(int mode) override;
    void DrawScreenSprites(TexturedScreenQuad& quad) override;
    void ResetView() override;
    // The grid, its cells' share of the allowance, its quads and the luminance mask.
    void ReleaseOwnResources() override;

    // Steps the simulation and writes every quad slot of the batches.
    void UpdateGlyphs(float t);
    void DrawGlyphs();
    // The grid at the fitted glyph size (FitGlyphSize) over the current scene.
    void RebuildState();
    void BuildLuminanceMask();
    void SetGlyphSize(unsigned int size);

    // Writes `capacity` quad slots from the cursor: each cell to draw, then quads of alpha 0.
    // `slot(i)` gives quad i's four vertices (or null). Returns the cells written.
    template <class SlotOf>
    static unsigned int FillQuads(MatrixCodeCursor& cursor, const GlyphStyle& style,
                                  unsigned int capacity, SlotOf slot);
    GlyphStyle Style() const;
    // The glyph size the grid of a w x h scene is made at: the stored one, or the smallest larger
    // one whose cells the show's allowance has room for (a stored size of 1 asks for a quad per
    // scene pixel). The cells then count as held.
    unsigned int FitGlyphSize(int w, int h);
    // What one cell costs of the allowance at glyph size g: its quad's vertices and slot (about
    // a quarter of a particle's bytes) and its fill.
    static double CellUnits(unsigned int g);

    MatrixCodeState* State() const { return state.get(); }
    const MatrixCodeCursor& Cursor() const { return cursor; }
    const QuadBatchList& Batches() const { return batches; }
    // The values as stored (clamped); State() has the glyph size the grid was made at.
    const MatrixCodeParams& Params() const { return params; }
    std::size_t HeldCells() const { return cellAccount.Held(); }
    const std::vector<float>& Mask() const { return mask; }

    MediaParamT<unsigned int> glyphSize{16u};
    MediaParamT<unsigned int> density{20u};
    MediaParamT<unsigned int> spinners{50u};
    MediaParamT<int> twinkle{0};
    MediaParamT<int> backgroundMode{0};
    MediaParamT<int> insertionMode{2};
    MediaParamT<int> inFront{0};
    MediaParamT<COLORREF> colour{0u};
    MediaParamT<COLORREF> brightColour{0u};
    UINTSclaleTo<float> fade{-0.01f, 1.0f, 0u};
    VX_ImageFileLink glyphLink;

private:
    QuadBatchList batches;
    std::unique_ptr<MatrixCodeState> state;
    // The grid's cells, held of the show's allowance while the layer holds its grid.
    ShowAllowance::Account cellAccount;
    MatrixCodeCursor cursor;
    MatrixCodeParams params{16, 20, 10, 0, 0, 1};
    std::vector<float> mask;
    float time = 0.0f;
    unsigned int stripHeight = 0;
};

// ARGB of a COLORREF colour (red in its lowest byte) with the alpha given.
inline D3DCOLOR ColorRefToArgb(COLORREF c, unsigned int alpha) {
    return (D3DCOLOR(alpha & 0xFFu) << 24) | (D3DCOLOR(c & 0xFFu) << 16) | (c & 0xFF00u) |
           ((c >> 16) & 0xFFu);
}

template <class SlotOf>
unsigned int VX_MatrixCodeLight::FillQuads(MatrixCodeCursor& cursor, const GlyphStyle& s,
                                           unsigned int capacity, SlotOf slot) {
    const MatrixCodeState* grid = cursor.state;
    const float h = s.half;
    const float step = 1.0f / float(s.stripGlyphs);
    unsigned int written = 0;
    bool left = grid != nullptr;
    MatrixGlyph g;
    for (unsigned int i = 0; i < capacity; ++i) {
        DX_V::PCT* v = slot(i);
        if (left) left = cursor.NextCell(g);
        if (!v) continue;
        if (!left) {
            // Past the last cell: the slot stays in the batch, invisible.
            for (int k = 0; k < 4; ++k) v[k].color = 0;
            continue;
        }
        ++written;
        const float x = float(g.column) * 2.0f * h + h;
        const float y = float(g.row) * 2.0f * h + h;
        // Glyph k is slice k - 1 of the strip; the two past its end come mirrored.
        const float top = float(g.glyph - 1) * step + s.inset;
        const float bottom = float(g.glyph) * step - s.inset;
        float a = g.state == 0 ? s.fade * 0.5f : s.fade;
        if (s.mask && g.state != 2) {
            const unsigned int my = unsigned(256.0f * float(g.row) / float(grid->rows));
            const unsigned int mx = unsigned(256.0f * float(g.column) / float(grid->columns));
            a = s.fade * s.mask[256u * std::min(my, 255u) + std::min(mx, 255u)];
        }
        const float scaled = 255.0f * a;
        const unsigned int alpha =
            scaled >= 255.0f ? 255u : (scaled > 0.0f ? unsigned(scaled) : 0u);
        const D3DCOLOR rgb = (g.state == 2 ? s.bright : s.colour) & 0x00FFFFFFu;
        const D3DCOLOR c = rgb | (D3DCOLOR(alpha) << 24);
        v[0] = {x - h, y + h, 0.0f, c, 0.0f, bottom};
        v[1] = {x - h, y - h, 0.0f, c, 0.0f, top};
        v[2] = {x + h, y + h, 0.0f, c, 1.0f, bottom};
        v[3] = {x + h, y - h, 0.0f, c, 1.0f, top};
    }
    return written;
}
