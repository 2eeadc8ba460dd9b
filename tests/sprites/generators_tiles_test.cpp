// The mask's tiles a generator's quads reach: a thin slanted quad marks the tiles along it
// and no others, the margin reaches the next tile only when it crosses into it, the shown
// part of the mask keeps its tiles, and the rectangle about the runs stays within the mask.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sprites/VX_MaskTiles.h"

namespace {

// The marks as rows of '#' and '.'.
std::string Drawing(const MaskTiles& tiles) {
    std::string out;
    for (int r = 0; r < tiles.rows; ++r) {
        for (int c = 0; c < tiles.columns; ++c)
            out += tiles.marks[std::size_t(r * tiles.columns + c)] ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST(MaskTiles, QuadsMarkTheTilesTheyReach) {
    struct Case {
        const char* what;
        MaskTiles::Point corners[4];
        float margin;
        const char* marks;
    };
    constexpr float S = MaskTiles::Side;
    // A 4 x 3 grid (the last column and row partly outside a 120 x 80 mask).
    const Case cases[] = {
        {"a diagonal strip, corners in strip order", {{2, 6}, {6, 2}, {90, 74}, {90, 70}}, 0,
         "##..\n.##.\n..#.\n"},
        {"inside one tile, margin short of its edges", {{S + 4, 4}, {S + 4, 10}, {S + 20, 4}, {S + 20, 10}}, 2,
         ".#..\n....\n....\n"},
        {"margin crosses into the tiles left and below", {{S + 1, 4}, {S + 1, S - 1}, {S + 20, 4}, {S + 20, S - 1}}, 2,
         "##..\n##..\n....\n"},
        {"twisted corners cover what both triangles cover", {{0, 0}, {100, 70}, {100, 0}, {0, 70}}, 0,
         "####\n####\n####\n"},
        {"outside the mask", {{-90, -90}, {-80, -90}, {-90, -80}, {-80, -80}}, 2, "....\n....\n....\n"},
        {"a corner that is not a number", {{0, 0}, {1, NAN}, {1, 0}, {1, 1}}, 0, "####\n####\n####\n"},
    };
    for (const Case& c : cases) {
        MaskTiles tiles;
        tiles.Reset(120, 80);
        ASSERT_EQ(tiles.columns, 4);
        ASSERT_EQ(tiles.rows, 3);
        tiles.MarkQuad(c.corners, c.margin);
        EXPECT_EQ(Drawing(tiles), c.marks) << c.what;
    }
}

TEST(MaskTiles, ShownPartAndRunRectangles) {
    MaskTiles tiles;
    tiles.Reset(120, 80);
    const MaskTiles::Point all[4] = {{0, 0}, {0, 80}, {120, 0}, {120, 80}};
    tiles.MarkQuad(all, 0);
    // Rows 20 to 50 shown: the first and last tile rows only in part, still kept.
    tiles.KeepWithin(40, 20, 120, 50);
    EXPECT_EQ(Drawing(tiles), ".###\n.###\n....\n");
    EXPECT_EQ(tiles.shown, 6);
    EXPECT_EQ(tiles.Marked(), 6);
    const D3DRECT bounds = tiles.Bounds(1);
    // Grown by a texel, but not past the mask's right edge.
    EXPECT_EQ(bounds.x1, 31);
    EXPECT_EQ(bounds.y1, 0);
    EXPECT_EQ(bounds.x2, 120);
    EXPECT_EQ(bounds.y2, 65);
    ASSERT_EQ(tiles.Runs().size(), 2u);
    EXPECT_EQ(tiles.Runs()[1].row, 1);
    EXPECT_EQ(tiles.Runs()[1].first, 1);
    EXPECT_EQ(tiles.Runs()[1].last, 3);
    tiles.KeepWithin(0, 0, 0, 0);
    EXPECT_FALSE(tiles.Any());
    EXPECT_TRUE(tiles.Runs().empty());
    EXPECT_EQ(tiles.Bounds(1).x2, 0);
}

}  // namespace
