/*
 * Checks colour lookup at a position from 0 to 1, first in a gradient of positioned stops, then in
 * a set whose mode picks between discrete colours and a gradient. Tests replace the element lists
 * directly and look up again. Positions outside the range and NaN give 0.
 */
#include "scene/SmartGradientColor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "RecordingStream.h"

using scene_test::Reading;
using scene_test::Recording;
using tools::ArchiveWriter;

TEST(SmartGradientColor, LooksUpBetweenStops) {
    SmartGradientColor gradient;
    EXPECT_EQ(gradient.SelectedIndex(), 2);
    ASSERT_EQ(gradient.Elements().size(), 3u);
    // Channels are truncated, not rounded: 255 * 0.75 = 191.25 gives 0xBF, and 255 * 0.5 = 127.5
    // gives 0x7F.
    const std::pair<float, ULONG> cases[] = {{0.0f, 0x00FFFFFF},
                                             {0.25f, 0x00BFBFBF},
                                             {0.5f, 0x007F7F7F},
                                             {1.0f, 0},
                                             {-0.1f, 0},
                                             {1.1f, 0},
                                             {NAN, 0}};
    for (auto [t, colour] : cases) EXPECT_EQ(gradient.ColorAt(t), colour) << t;

    // Channels interpolate separately; the top bytes of the stops are ignored.
    gradient.value.second = {{0.0f, 0xFF0000FF}, {1.0f, 0xAA00FF00}};
    EXPECT_EQ(gradient.ColorAt(0.5f), 0x00007F7Fu);
    // Below the first stop: extrapolated from the first two, channels wrapping to 8 bits.
    gradient.value.second = {{0.5f, 0x00000010}, {1.0f, 0x00000020}};
    // The fraction is (0 - 0.5) / 0.5 = -1, so 0x10 - 0x10 = 0; at 0.25 it is -0.5, giving 16 - 8
    // = 8.
    EXPECT_EQ(gradient.ColorAt(0.0f), 0x00000000u);
    EXPECT_EQ(gradient.ColorAt(0.25f), 0x00000008u);
    // Equal positions above t: an infinite fraction, a defined colour.
    gradient.value.second = {{0.5f, 0x00102030}, {0.5f, 0x00405060}, {1.0f, 0}};
    EXPECT_EQ(gradient.ColorAt(0.2f), 0u);
    // A t on two equal stops starts the segment at the later one.
    EXPECT_EQ(gradient.ColorAt(0.5f), 0x00405060u);
    gradient.value.second = {{0.0f, 0x00FFFFFF}};
    // A single stop forms no segment, so even a t exactly on it gives 0 and not the stop's white.
    EXPECT_EQ(gradient.ColorAt(0.0f), 0u);
}

TEST(ColorSetParams, DiscreteColoursAndGradient) {
    ColorSetParams params;
    EXPECT_EQ(params.colours.Elements(), std::vector<ULONG>{0x00FFFFFF});
    EXPECT_EQ(params.colours.SelectedIndex(), 0);
    EXPECT_EQ(params.ColorAt(0.7f), 0x00FFFFFFu);
    params.colours.value.second = {1, 2, 3};
    // These results fit t * (count - 1) rounded to the nearest index, halves upwards: 0.24 * 2 =
    // 0.48 picks index 0, 0.25 * 2 = 0.5 picks index 1, and 1.0 * 2 picks the last.
    const std::pair<float, ULONG> cases[] = {{0.24f, 1}, {0.25f, 2}, {1.0f, 3}, {0.0f, 1},
                                             {-1.0f, 0}, {2.0f, 0},  {NAN, 0}};
    for (auto [t, colour] : cases) EXPECT_EQ(params.ColorAt(t), colour) << t;
    params.colours.value.second.clear();
    EXPECT_EQ(params.ColorAt(0.5f), 0u);
    // Mode 1 looks in the gradient, so the emptied colour list no longer matters.
    params.mode.value = 1;
    EXPECT_EQ(params.ColorAt(0.25f), 0x00BFBFBFu);

    ArchiveWriter w;
    // Each Int(2) counts the list after it: two plain colours, then two stops, each a position
    // followed by its colour.
    w.Int(1).Int(1).Int(2).UInt(0x11).UInt(0x22).Int(1).Int(2).Float(0).UInt(0x33).Float(1).UInt(
        0x44);
    Reading r(w);
    ColorSetParams read;
    ReadColorSetParams(*r, read);
    EXPECT_FALSE(r->Failed());
    EXPECT_EQ(read.mode.value, 1);
    EXPECT_EQ(read.colours.Elements(), (std::vector<ULONG>{0x11, 0x22}));
    EXPECT_EQ(read.colours.SelectedIndex(), 0);  // untouched
    ASSERT_EQ(read.gradient.Elements().size(), 2u);
    EXPECT_EQ(read.gradient.Elements()[1], GradientStop(1.0f, 0x44));
    Recording rec;
    WriteColorSetParams(rec.archive, read);
    EXPECT_EQ(rec.Bytes(), w.Data());
}
