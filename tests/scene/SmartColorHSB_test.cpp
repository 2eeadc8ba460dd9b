/*
 * Checks a colour whose r, g and b follow its hue, saturation and brightness parameters. SetValue
 * on the parameters updates the channels, and copying computes them from the source's parameter
 * values. An archive read instead stores the channels exactly as they were written.
 */
#include "scene/SmartColorHSB.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"

using scene_test::Reading;
using scene_test::Recording;
using tools::ArchiveWriter;

TEST(SmartColorHSB, ConvertsHueSaturationAndBrightness) {
    struct Case {
        unsigned hue, saturation, brightness;
        float r, g, b;
    };
    // Saturation and brightness are percentages. Hue 30 is 30 / 60 = 0.5 of the way through its
    // sextant, hence green 0.5.
    const Case cases[] = {
        {200, 0, 40, 0.4f, 0.4f, 0.4f},  // no saturation: grey whatever the hue
        {30, 100, 100, 1, 0.5f, 0},     {0, 100, 100, 1, 0, 0},
        {120, 100, 100, 0, 1, 0},       {240, 100, 50, 0, 0, 0.5f},
        {300, 100, 100, 1, 0, 1},       {360, 100, 100, 1, 0, 1},  // sextant 6 counts as 5
        {720, 100, 100, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SmartColorHSB colour;
        colour.hue.SetValue(c.hue);
        colour.saturation.SetValue(c.saturation);
        colour.brightness.SetValue(c.brightness);
        EXPECT_FLOAT_EQ(colour.r, c.r) << c.hue;
        EXPECT_FLOAT_EQ(colour.g, c.g) << c.hue;
        EXPECT_FLOAT_EQ(colour.b, c.b) << c.hue;
        EXPECT_EQ(colour.a, 1.0f);
        // The colour's own control (each parameter's undo control is made on first use).
        EXPECT_EQ(colour.hue.ControlCount(), 1u);
    }
}

TEST(SmartColorHSB, CopiesComputeAndReadsStoreDirectly) {
    SmartColorHSB colour;
    colour.hue.value = 120;
    colour.saturation.value = 100;
    colour.brightness.value = 100;
    SmartColorHSB copy(colour);
    EXPECT_EQ(copy.g, 1.0f);
    EXPECT_EQ(copy.r, 0.0f);
    // The copy's parameters must drive the copy's own channels: its red changes here while the
    // source keeps hue 120.
    copy.hue.SetValue(0);
    EXPECT_EQ(copy.r, 1.0f);
    EXPECT_EQ(colour.hue.value, 120u);

    ArchiveWriter w;
    // Hue 60 at full saturation and brightness would convert to (1, 1, 0), so channels of 0.1 to
    // 0.4 can only come from the archive.
    w.UInt(60).UInt(100).UInt(100).Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f);
    Reading r(w);
    SmartColorHSB read;
    ReadSmartColorHSB(*r, read);
    EXPECT_EQ(read.hue.value, 60u);
    EXPECT_EQ(read.r, 0.1f);  // stored, not recomputed
    EXPECT_EQ(read.a, 0.4f);
    Recording rec;
    WriteSmartColorHSB(rec.archive, read);
    EXPECT_EQ(rec.Bytes(), w.Data());
}
