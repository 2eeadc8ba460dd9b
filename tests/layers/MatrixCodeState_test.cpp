// The matrix code on the processor: grid sizes, the feed chance, insertion and shifting,
// feeding and stepping over a seeded generator, the cursor's pending changes, hostile sizes,
// and the quads written for a frame (each glyph's slice inside its own glyph).
#include <gtest/gtest.h>

#include <set>

#include "layers/VX_MatrixCodeLight.h"
#include "platform/win32/crt_random.h"

namespace {

using S = MatrixCodeState;

MatrixCodeParams Params(unsigned int size, unsigned int glyphs = 18, unsigned int mode = 0,
                        unsigned int spinners = 0, unsigned int twinkle = 0,
                        unsigned int density = 20) {
    MatrixCodeParams p;
    p.glyphSize = size;
    p.glyphCount = glyphs;
    p.insertionMode = mode;
    p.spinnerCount = spinners;
    p.twinkle = twinkle;
    p.density = density;
    return p;
}

TEST(MatrixCodeGrid, HasAColumnAndARowBeyondTheScene) {
    struct Case {
        int w, h;
        unsigned int size, columns, rows;
    };
    for (const Case c : {Case{1024, 768, 16, 65, 49}, Case{1920, 1080, 16, 121, 68},
                         Case{1920, 1080, 1, 1921, 1081}, Case{0, 0, 16, 1, 1},
                         Case{100, 100, 0, 101, 101}, Case{-5, 20, 4, 1, 6}}) {
        S s(Params(c.size), c.w, c.h);
        EXPECT_EQ(s.columns, c.columns) << c.w << " x " << c.h << " / " << c.size;
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.cells.size(), std::size_t(c.columns) * c.rows);
        EXPECT_EQ(s.feeders.size(), c.columns);
    }
}

TEST(MatrixCodeGrid, FeedChanceFollowsTheDensityBands) {
    struct Case {
        unsigned int density, chance;
    };
    for (const Case c : {Case{1, 85}, Case{9, 85}, Case{10, 60}, Case{20, 25}, Case{44, 10},
                         Case{45, 8}, Case{64, 5}, Case{89, 2}, Case{90, 1}, Case{100, 1}})
        EXPECT_EQ(S::FeedChance(c.density), c.chance) << c.density;
}

TEST(MatrixCodeSpinners, RepeatedRandomPicksForEveryReasonableCount) {
    // 17 x 13 = 221 cells. The picks repeat cells: 499 picks leave about 1 - e^(-499/221),
    // some 90 %, of the cells spinning; a count far past the cells spins every one.
    struct Case {
        unsigned int spinners;
        double least, most;  // the share of spinning cells
    };
    for (const Case c :
         {Case{11, 0.0, 10 / 221.0}, Case{500, 0.85, 0.94}, Case{4000000000u, 1.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.spinners << " spinners");
        platform::SeedRand(11);
        S s(Params(10, 18, 0, c.spinners), 160, 120);
        ASSERT_EQ(s.cells.size(), 221u);
        // The Part's picks over the same generator: column, then row, count - 1 times.
        platform::SeedRand(11);
        std::set<std::size_t> picked;
        for (unsigned int i = 0; i + 1 < std::min(c.spinners, 10000u); ++i) {
            const unsigned int x = unsigned(platform::Rand()) % s.columns;
            const unsigned int y = unsigned(platform::Rand()) % s.rows;
            picked.insert(std::size_t(y) * s.columns + x);
        }
        std::size_t spinning = 0;
        for (std::size_t i = 0; i < s.cells.size(); ++i) {
            const bool spins = (s.cells[i] & S::Spinner) != 0;
            spinning += spins;
            if (c.spinners < 10000u) EXPECT_EQ(spins, picked.count(i) == 1) << "cell " << i;
        }
        const double share = double(spinning) / 221.0;
        EXPECT_GE(share, c.least);
        EXPECT_LE(share, c.most);
    }
}

TEST(MatrixCodeInsert, FromTheTopShiftsTheColumnAndFadesWhereABlankArrives) {
    S s(Params(10, 18), 0, 30);  // one column of 4 rows
    ASSERT_EQ(s.rows, 4u);
    s.Cell(0, 0) = 0;
    s.Cell(0, 1) = 5;
    s.Cell(0, 2) = S::WithGlow(7, 3);
    s.Cell(0, 3) = 9;
    s.InsertGlyph(4, 0, -1);
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 0)), 4u);
    EXPECT_EQ(S::GlowOf(s.Cell(0, 0)), 0);
    // Row 1 was non-blank under a blank: it keeps its glyph and starts to fade.
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 1)), 5u);
    EXPECT_EQ(S::GlowOf(s.Cell(0, 1)), -1);
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 2)), 5u);
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 3)), 7u);
    EXPECT_EQ(S::GlowOf(s.Cell(0, 3)), 3);
    for (unsigned int r = 0; r < 4; ++r) EXPECT_TRUE(s.Cell(0, r) & S::Changed) << r;
    // Inside the grid a glyph glows for a frame or two; past the bottom nothing happens.
    s.InsertGlyph(6, 0, 2);
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 2)), 6u);
    EXPECT_GE(S::GlowOf(s.Cell(0, 2)), 1);
    EXPECT_LE(S::GlowOf(s.Cell(0, 2)), 2);
    const std::vector<std::uint32_t> before = s.cells;
    s.InsertGlyph(6, 0, 4);
    s.InsertGlyph(6, 3, 0);
    EXPECT_EQ(s.cells, before);
}

TEST(MatrixCodeFeed, AFeederInsertsItsGlyphsThenBlanksAndWaitsOutItsThrottle) {
    platform::SeedRand(11);
    S s(Params(10, 18), 0, 50);  // one column of 6 rows
    S::Feeder& f = s.feeders[0];
    f = {2, 0, -1};
    int inserted = 0;
    for (int frame = 0; frame < 40 && inserted < 2; ++frame) {
        const bool waiting = f.throttle > 0;
        const int throttle = f.throttle;
        s.Feed(false);
        if (waiting) {
            EXPECT_LE(f.throttle, 8);
            EXPECT_TRUE(f.throttle == throttle - 1 || f.throttle <= 8);
        } else {
            ++inserted;
            EXPECT_GE(S::GlyphOf(s.Cell(0, 0)), 1u);
            EXPECT_LE(S::GlyphOf(s.Cell(0, 0)), 18u);
        }
    }
    ASSERT_EQ(inserted, 2);
    EXPECT_EQ(f.remaining, 0);
    EXPECT_NE(S::GlyphOf(s.Cell(0, 1)), 0u);
    // Spent, it feeds blanks.
    f.throttle = 0;
    s.Feed(false);
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 0)), 0u);
    // A blank frame feeds blanks even with glyphs left.
    f = {5, 0, 3};
    s.Feed(true);
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 3)), 0u);
    EXPECT_EQ(f.remaining, 4);
    EXPECT_EQ(f.y, 4);
}

TEST(MatrixCodeStep, RestartsSpentFeedersWithinTheirRanges) {
    struct Case {
        unsigned int mode;
        bool top, mid;
    };
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        platform::SeedRand(5);
        S s(Params(8, 18, c.mode, 0, 0, 100), 320, 240);  // density 100: chance 1
        EXPECT_EQ(s.fromTop, c.top);
        EXPECT_EQ(s.midScreen, c.mid);
        std::set<int> ys;
        int erasers = 0, writers = 0;
        for (int frame = 0; frame < 30; ++frame) {
            for (S::Feeder& f : s.feeders) f.remaining = 0;
            s.Step();
            for (const S::Feeder& f : s.feeders) {
                EXPECT_TRUE(f.remaining == 0 ||
                            (f.remaining >= 3 && f.remaining < int(s.rows) + 3));
                EXPECT_GE(f.throttle, 0);
                EXPECT_LE(f.throttle, 8);
                EXPECT_GE(f.y, -1);
                EXPECT_LT(f.y, int(s.rows / 2));
                ys.insert(f.y);
                (f.remaining == 0 ? erasers : writers)++;
            }
        }
        EXPECT_EQ(ys.count(-1) == 1, c.top) << c.mode;
        EXPECT_EQ(ys.size() > 1, c.mid) << c.mode;
        // Three of four new feeders erase.
        EXPECT_NEAR(double(erasers) / (erasers + writers), 0.75, 0.05) << c.mode;
    }
}

TEST(MatrixCodeStep, HostileSizesAndCountsTakeNoModuloByZero) {
    platform::SeedRand(1);
    // One column and one row, twinkling, inserting mid-screen; a huge spinner count; more
    // glyphs than the glyph byte holds.
    S s(Params(4096, 100000, 1, 0xFFFFFFFFu, 1, 100), 16, 16);
    EXPECT_EQ(s.columns, 1u);
    EXPECT_EQ(s.rows, 1u);
    EXPECT_EQ(s.glyphCount, S::MaxGlyphs);
    MatrixCodeCursor cursor(&s);
    for (int frame = 0; frame < 50; ++frame) {
        cursor.Reset();
        s.Feed(false);
        s.Step();
        MatrixGlyph g;
        while (cursor.NextCell(g)) EXPECT_LE(g.glyph, S::MaxGlyphs);
    }
    S empty(Params(16, 18, 2, 0, 1), 0, 0);
    empty.Step();
    empty.Feed(false);
}

TEST(MatrixCodeCursor, AppliesPendingChangesAfterReportingTheCell) {
    platform::SeedRand(9);
    S s(Params(10, 18), 30, 0);                      // 4 columns, one row
    s.Cell(0, 0) = S::WithGlow(3, -1) | S::Changed;  // fading out
    s.Cell(1, 0) = S::WithGlow(4, 2) | S::Changed;   // glowing
    s.Cell(2, 0) = 5 | S::Spinner;                   // a spinner not marked changed
    s.Cell(3, 0) = 6;
    MatrixCodeCursor cursor(&s);
    MatrixGlyph g;
    ASSERT_TRUE(cursor.NextCell(g));
    EXPECT_EQ(g.glyph, 3u);
    EXPECT_EQ(g.state, 0);
    EXPECT_EQ(S::GlyphOf(s.Cell(0, 0)), 0u);  // blank after this walk
    ASSERT_TRUE(cursor.NextCell(g));
    EXPECT_EQ(g.state, 2);
    EXPECT_EQ(S::GlowOf(s.Cell(1, 0)), 1);
    EXPECT_TRUE(s.Cell(1, 0) & S::Changed);
    ASSERT_TRUE(cursor.NextCell(g));
    EXPECT_EQ(g.glyph, 5u);
    EXPECT_EQ(g.state, 2);
    EXPECT_EQ(S::GlyphOf(s.Cell(2, 0)), 5u);  // kept: nothing marked it changed
    ASSERT_TRUE(cursor.NextCell(g));
    EXPECT_EQ(g.state, 1);
    EXPECT_FALSE(cursor.NextCell(g));
    EXPECT_EQ(cursor.count, 4u);
    cursor.Reset();
    EXPECT_EQ(cursor.previousCount, 4u);
    // The next walk: the faded cell is gone, the spinner (now marked) changes its glyph.
    s.Cell(2, 0) |= S::Changed;
    int shown = 0;
    while (cursor.NextCell(g)) ++shown;
    EXPECT_EQ(shown, 3);
    EXPECT_LT(S::GlyphOf(s.Cell(2, 0)), 18u);
}

TEST(MatrixCodeQuads, EachGlyphSamplesInsideItsOwnSliceAndSpareSlotsAreInvisible) {
    // 18 glyphs from a 16 x 256 strip: 16 in the strip, two mirrored past its end.
    S s(Params(16, 18), 16 * 18 - 1, 0);
    ASSERT_EQ(s.columns, 18u);
    for (unsigned int k = 1; k <= 18; ++k) s.Cell(k - 1, 0) = k;
    MatrixCodeCursor cursor(&s);
    GlyphStyle style;
    style.half = 8.0f;
    style.glyphCount = 18;
    style.stripGlyphs = 16;
    style.inset = 0.5f / 256.0f;
    style.colour = 0x0000FF00u;
    style.fade = 1.0f;
    std::vector<DX_V::PCT> v(4 * 20);
    const unsigned int written =
        VX_MatrixCodeLight::FillQuads(cursor, style, 20, [&](unsigned int i) { return &v[4 * i]; });
    EXPECT_EQ(written, 18u);
    for (unsigned int k = 1; k <= 18; ++k) {
        const DX_V::PCT* q = &v[4 * (k - 1)];
        const float top = q[1].v, bottom = q[0].v;
        EXPECT_GT(top, float(k - 1) / 16.0f) << k;
        EXPECT_LT(bottom, float(k) / 16.0f) << k;
        EXPECT_NEAR(bottom - top, 1.0f / 16.0f - 1.0f / 256.0f, 1e-6f);
        EXPECT_FLOAT_EQ(q[0].x, float(k - 1) * 16.0f);
        EXPECT_FLOAT_EQ(q[2].x, float(k) * 16.0f);
        EXPECT_EQ(q[0].color, 0xFF00FF00u);
    }
    for (unsigned int i = 18; i < 20; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(v[4 * i + c].color >> 24, 0u);
}

TEST(MatrixCodeQuads, ColourByStateAndHalfAlphaWhileFading) {
    // One row: steady, glowing, fading, a steady spinner, and (over the mask) steady and
    // glowing again.
    S s(Params(16, 18), 16 * 6 - 1, 0);
    ASSERT_EQ(s.columns, 6u);
    s.Cell(0, 0) = 3;
    s.Cell(1, 0) = S::WithGlow(3, 5);
    s.Cell(2, 0) = S::WithGlow(3, -4);
    s.Cell(3, 0) = 3 | S::Spinner;
    s.Cell(4, 0) = 3;
    s.Cell(5, 0) = S::WithGlow(3, 5);
    GlyphStyle style;
    style.half = 8.0f;
    style.glyphCount = 18;
    style.stripGlyphs = 16;
    style.colour = 0x00102030u;
    style.bright = 0x00A0B0C0u;
    style.fade = 0.8f;  // alpha 204, and 102 while fading
    struct Case {
        bool masked;
        D3DCOLOR colours[6];
    };
    const Case cases[] = {
        {false, {0xCC102030u, 0xCCA0B0C0u, 0x66102030u, 0xCCA0B0C0u, 0xCC102030u, 0xCCA0B0C0u}},
        // The mask (0.25 everywhere) scales the steady and fading cells, not the bright ones.
        {true, {0x33102030u, 0xCCA0B0C0u, 0x33102030u, 0xCCA0B0C0u, 0x33102030u, 0xCCA0B0C0u}},
    };
    const std::vector<float> mask(256 * 256, 0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masked ? "masked" : "no mask");
        style.mask = c.masked ? mask.data() : nullptr;
        MatrixCodeCursor cursor(&s);
        std::vector<DX_V::PCT> v(4 * 6);
        ASSERT_EQ(VX_MatrixCodeLight::FillQuads(cursor, style, 6,
                                                [&](unsigned int i) { return &v[4 * i]; }),
                  6u);
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(v[4 * i + k].color, c.colours[i]) << std::hex << "cell " << i;
    }
}

TEST(MatrixCodeQuads, TheLayersColoursReachTheStyleEachInItsPlace) {
    VX_MatrixCodeLight l;
    l.colour.value = 0x00332211u;        // COLORREF: red 0x11
    l.brightColour.value = 0x00665544u;  // red 0x44
    l.fade.SetValue(40u);
    const GlyphStyle style = l.Style();
    EXPECT_EQ(style.colour & 0xFFFFFFu, 0x112233u);
    EXPECT_EQ(style.bright & 0xFFFFFFu, 0x445566u);
    EXPECT_FLOAT_EQ(style.fade, 0.6f);
}

}  // namespace
