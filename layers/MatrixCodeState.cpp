/*
 * Runs falling columns of glyphs on a grid whose cells pack glyph, glow and flags into one 32-bit
 * word. Step starts new runs of glyphs or blanks in the feeders, and Feed lets each feeder that is
 * not waiting write one cell or push its column down. Both mark the cells they alter as Changed;
 * the cursor then reports the non-blank cells and moves glow, fade and spinning on by one visit.
 * The cursor works on the state's own cells, so walking the grid twice ages it twice.
 */
#include "layers/MatrixCodeState.h"

#include <algorithm>

#include "platform/win32/crt_random.h"

namespace {

unsigned int URand() { return unsigned(platform::Rand()); }

}  // namespace

MatrixCodeState::MatrixCodeState(const MatrixCodeParams& p, int w, int h)
    : sceneWidth(w), sceneHeight(h) {
    insertionMode = p.insertionMode;
    density = p.density;
    spinnerCount = p.spinnerCount;
    twinkle = p.twinkle != 0;
    // Held at 1 or more because the grid sides are divided by it. A width of 800 at size 16 gives
    // 800 / 16 + 1 = 51 columns; the extra one covers any remainder.
    glyphSize = std::max(1u, p.glyphSize);
    // A scene without size still has one cell.
    columns = unsigned(std::max(w, 0)) / glyphSize + 1;
    rows = unsigned(std::max(h, 0)) / glyphSize + 1;
    cells.assign(std::size_t(columns) * rows, 0u);
    feeders.assign(columns, Feeder{});
    // Mode 0 inserts at the top, mode 1 in mid-screen, and any other mode leaves Step to toss a
    // coin for each run.
    fromTop = insertionMode != 1;
    midScreen = insertionMode != 0;
    glyphCount = std::clamp(p.glyphCount, 1u, MaxGlyphs);
    ResetSpinners();
}

// Gives N for a one-in-N chance that an idle column starts a run in a step. The first band whose
// limit lies above the density wins, so 20 passes the {20, 45} band and gives 25; 90 or more gives
// 1, a start every time.
unsigned int MatrixCodeState::FeedChance(unsigned int d) {
    struct Band {
        unsigned int below, chance;
    };
    static constexpr Band bands[] = {{10, 85}, {15, 60}, {20, 45}, {25, 25}, {30, 20}, {35, 15},
                                     {45, 10}, {50, 8},  {55, 7},  {65, 5},  {80, 3},  {90, 2}};
    for (const Band& b : bands)
        if (d < b.below) return b.chance;
    return 1;
}

void MatrixCodeState::ResetSpinners() {
    for (std::uint32_t& c : cells) c &= ~Spinner;
    // Zero has to leave here, as the count less one below would wrap around. A count of 1 makes no
    // pick, 10 makes 9.
    if (spinnerCount == 0) return;
    // The picks repeat cells, so the share of spinning cells grows with the count as
    // 1 - (1 - 1 / cells) ^ picks. Beyond 64 picks per cell less than e^-64 of the cells would
    // stay still: larger counts stop there, which no scene can tell from the full count and
    // keeps a hostile count from running billions of picks.
    constexpr std::size_t MostPicksPerCell = 64;
    const std::size_t picks =
        std::min<std::size_t>(spinnerCount - 1, MostPicksPerCell * cells.size());
    for (std::size_t i = 0; i < picks; ++i) {
        const unsigned int x = URand() % columns;
        const unsigned int y = URand() % rows;
        Cell(x, y) |= Spinner;
    }
}

void MatrixCodeState::InsertGlyph(unsigned int g, unsigned int x, int y) {
    if (x >= columns || (y >= 0 && unsigned(y) >= rows)) return;
    std::uint32_t* written;
    if (y < 0) {
        // Bottom up, so that each row still reads the old value of the row above. A glyph under a
        // blank stays and gets glow -1, which the cursor reports once as fading and then blanks.
        // Other cells take glyph and glow from above but keep their own Spinner bit: spinning
        // belongs to the place, not to the glyph.
        for (unsigned int r = rows - 1; r > 0; --r) {
            std::uint32_t& cell = Cell(x, r);
            const std::uint32_t above = Cell(x, r - 1);
            if (shift && GlyphOf(cell) != 0 && GlyphOf(above) == 0)
                cell = WithGlow(cell, -1);
            else
                cell = (cell & ~0xFFFFu) | (above & 0xFFFFu);
            cell |= Changed;
        }
        written = &Cell(x, 0);
    } else {
        written = &Cell(x, unsigned(y));
    }
    *written = (*written & ~GlyphMask) | (g & GlyphMask) | Changed;
    if (g != 0) *written = WithGlow(*written, y < 0 ? 0 : int(1 + URand() % 2));
}

// A feeder at y -1 stays there and shifts its column each time; one at 0 or more moves down a row
// per insertion, and InsertGlyph ignores it once it is past the last row.
void MatrixCodeState::Feed(bool blank) {
    for (unsigned int i = 0; i < columns; ++i) {
        Feeder& f = feeders[i];
        if (f.throttle > 0) {
            --f.throttle;
        } else {
            const unsigned int g = (f.remaining <= 0 || blank) ? 0u : URand() % glyphCount + 1;
            InsertGlyph(g, i, f.y);
            if (f.remaining > 0) --f.remaining;
            if (f.y >= 0) ++f.y;
        }
        if (URand() % 10 == 0) f.throttle = int(URand() % 5 + URand() % 5);
    }
}

void MatrixCodeState::Step() {
    if (twinkle) {
        // One column has no half to pick from: no cell starts to glow.
        const unsigned int range = columns / 2 * twinkleStep;
        // With 51 columns and a step of 10 the range is 250, so n lies between -1 and 23; -1 and 0
        // start nothing.
        const int n = range ? int((URand() % range) / 10) - 1 : 0;
        for (int i = 0; i < n; ++i) {
            const unsigned int x = URand() % columns;
            const unsigned int y = URand() % rows;
            std::uint32_t& cell = Cell(x, y);
            if (GlyphOf(cell) != 0 && GlowOf(cell) == 0)
                cell = WithGlow(cell, int(URand() % 20)) | Changed;
        }
    }
    const unsigned int chance = FeedChance(density);
    for (unsigned int i = 0; i < columns; ++i) {
        Feeder& f = feeders[i];
        if (f.remaining > 0 || URand() % chance != 0) continue;
        f.remaining = int(URand() % rows + 3);
        f.throttle = int(URand() % 5 + URand() % 5);
        // Three runs in four become blank ones, which open the gaps between glyph runs.
        if (URand() % 4 != 0) f.remaining = 0;
        const bool mid = midScreen && (!fromTop || (URand() & 1u) != 0);
        // A single row is its own upper half.
        f.y = mid ? int(rows / 2 ? URand() % (rows / 2) : 0u) : -1;
    }
    if (URand() % 500 == 0) ResetSpinners();
}

void MatrixCodeCursor::Reset() {
    column = 0;
    row = 0;
    previousCount = count;
    count = 0;
}

bool MatrixCodeCursor::NextCell(MatrixGlyph& out) {
    if (!state) return false;
    MatrixCodeState& s = *state;
    while (row < s.rows) {
        std::uint32_t& cell = s.Cell(column, row);
        // The report is made from this copy, so a change applied below shows on the next walk: a
        // glow of 2 is reported as state 2 twice, then as steady.
        const std::uint32_t read = cell;
        const unsigned int c = column, r = row;
        if (++column >= s.columns) {
            column = 0;
            ++row;
        }
        if (cell & MatrixCodeState::Changed) {
            cell &= ~MatrixCodeState::Changed;
            const int glow = MatrixCodeState::GlowOf(cell);
            if (glow > 0) {
                cell = MatrixCodeState::WithGlow(cell, glow - 1) | MatrixCodeState::Changed;
            } else if (glow < 0) {
                cell = MatrixCodeState::WithGlow(cell, glow + 1) | MatrixCodeState::Changed;
                if (glow == -1) cell &= ~MatrixCodeState::GlyphMask;
            }
            // Tested after the fade, so that a cell blanked just above gets no new glyph.
            if ((cell & MatrixCodeState::Spinner) && MatrixCodeState::GlyphOf(cell) != 0)
                cell = (cell & ~MatrixCodeState::GlyphMask) |
                       (unsigned(platform::Rand()) % s.glyphCount) | MatrixCodeState::Changed;
        }
        const unsigned int glyph = MatrixCodeState::GlyphOf(read);
        if (glyph == 0) continue;
        const int glow = MatrixCodeState::GlowOf(read);
        out.column = c;
        out.row = r;
        out.glyph = glyph;
        out.state = (glow > 0 || (read & MatrixCodeState::Spinner)) ? 2 : (glow == 0 ? 1 : 0);
        ++count;
        return true;
    }
    return false;
}
