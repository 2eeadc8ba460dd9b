// MatrixCodeState: the grid of the matrix code, cells that are blank or show a glyph, glow and
// fade, with one feeder per column pushing glyphs (or blanks) down; MatrixCodeCursor walks the
// cells once per frame, reporting the ones to draw and applying their pending changes.
#pragma once

#include <cstdint>
#include <vector>

// The values a state is built from.
struct MatrixCodeParams {
    unsigned int glyphSize = 16;
    unsigned int density = 20;
    unsigned int spinnerCount = 10;
    unsigned int twinkle = 0;
    unsigned int insertionMode = 0;
    unsigned int glyphCount = 1;
};

class MatrixCodeState {
public:
    // Cell bits.
    static constexpr std::uint32_t GlyphMask = 0xFFu;
    static constexpr std::uint32_t Changed = 1u << 16;
    static constexpr std::uint32_t Spinner = 1u << 17;
    // Glyph numbers are 8 bits: 1 ... 255.
    static constexpr unsigned int MaxGlyphs = 255;

    struct Feeder {
        int remaining = 0;  // glyphs still to insert; 0 or less inserts blanks
        int throttle = 0;   // frames to wait
        int y = 0;          // insertion row, -1 above the top
    };

    // Zeroed cells and feeders for a scene of w x h units, then the spinners drawn.
    MatrixCodeState(const MatrixCodeParams& params, int sceneWidth, int sceneHeight);

    static unsigned int FeedChance(unsigned int density);

    void ResetSpinners();
    void InsertGlyph(unsigned int g, unsigned int x, int y);
    void Feed(bool blank);
    void Step();

    static unsigned int GlyphOf(std::uint32_t cell) { return cell & GlyphMask; }
    static int GlowOf(std::uint32_t cell) { return int(std::int8_t((cell >> 8) & 0xFFu)); }
    static std::uint32_t WithGlow(std::uint32_t cell, int glow) {
        return (cell & ~0xFF00u) | (std::uint32_t(std::uint8_t(std::int8_t(glow))) << 8);
    }
    std::uint32_t& Cell(unsigned int x, unsigned int y) {
        return cells[std::size_t(y) * columns + x];
    }

    int x0 = 0, y0 = 0;
    int sceneWidth = 0, sceneHeight = 0;
    unsigned int insertionMode = 0;
    unsigned int density = 1;
    unsigned int spinnerCount = 0;
    bool twinkle = false;
    unsigned int twinkleStep = 10;
    bool shift = true;
    unsigned int glyphSize = 1;
    unsigned int columns = 1;
    unsigned int rows = 1;
    std::vector<std::uint32_t> cells;
    std::vector<Feeder> feeders;
    bool fromTop = true;
    bool midScreen = true;
    unsigned int glyphCount = 1;
};

// What NextCell reports of a cell to draw.
struct MatrixGlyph {
    unsigned int column = 0;
    unsigned int row = 0;
    unsigned int glyph = 0;  // 1 ... N
    int state = 0;           // 2 glowing or spinning, 1 steady, 0 fading
};

class MatrixCodeCursor {
public:
    explicit MatrixCodeCursor(MatrixCodeState* state = nullptr) : state(state) {}

    // Back to the first cell; the count of this frame becomes the previous frame's.
    void Reset();
    // The next non-blank cell from the cursor on; every changed cell passed over (the reported
    // one included, after it is read) takes its pending change. False when no cell is left.
    bool NextCell(MatrixGlyph& out);

    MatrixCodeState* state = nullptr;
    unsigned int column = 0;
    unsigned int row = 0;
    unsigned int previousCount = 0;
    unsigned int count = 0;
};
