/*
 * Checks defaults, archive reads and announcements for particle colour and oscillation parameters,
 * some of which expose a derived value beside the raw one. Each test attaches Counters, then reads
 * one archive that leaves the derived parameters as they were and a second that changes them. The
 * counts thus separate a silent store from an announced change.
 */
#include "scene/ParticleColorParams.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "scene/OscillationParams.h"

using scene_test::Counter;
using scene_test::Reading;
using scene_test::Recording;
using tools::ArchiveWriter;

TEST(ParticleColorParams, DefaultsReadsAndAssignment) {
    ParticleColorParams params;
    EXPECT_EQ(params.colours.value, (std::vector<ULONG>{0x00FFFFFF, 0}));
    EXPECT_EQ(params.selectedIndex.value, 1);
    EXPECT_EQ(params.transparency.Derived(), 255);

    Counter colours(params.colours), transparency(params.transparency), mode(params.firstMode);
    ArchiveWriter same;
    // The second Int is the number of colours that follow: one here, none in the later archive,
    // which is therefore one value shorter. After the colours come firstMode, secondMode and
    // transparency.
    same.Int(1).Int(1).UInt(0x123456).Int(2).Int(3).UInt(0);
    Reading r(same);
    ReadParticleColorParams(*r, params);
    EXPECT_EQ(params.colours.value, std::vector<ULONG>{0x123456});
    EXPECT_EQ(params.firstMode.value, 2);
    EXPECT_EQ(params.secondMode.value, 3);
    EXPECT_EQ(params.selectedIndex.value, 1);
    EXPECT_EQ(colours.changes + transparency.changes + mode.changes, 0);  // nothing announced
    Recording rec;
    WriteParticleColorParams(rec.archive, params);
    EXPECT_EQ(rec.Bytes(), same.Data());

    ArchiveWriter changed;
    changed.Int(1).Int(0).Int(0).Int(0).UInt(100);
    Reading c(changed);
    ReadParticleColorParams(*c, params);
    EXPECT_TRUE(params.colours.value.empty());
    // The first read announced nothing, so this single change belongs to the raw value going from
    // 0 to 100, which takes the derived value from 255 to 0.
    EXPECT_EQ(transparency.changes, 1);
    EXPECT_EQ(params.transparency.Derived(), 0);

    ParticleColorParams other;
    other.Assign(params);
    EXPECT_TRUE(other.colours.value.empty());
    EXPECT_EQ(other.transparency.Derived(), 0);
    EXPECT_EQ(other.firstMode.value, 0);
}

TEST(OscillationParams, DefaultsAndReads) {
    OscillationParams params;
    EXPECT_EQ(params.mode.value, 0);
    EXPECT_FLOAT_EQ(params.frequency.Derived(), 5.0f);
    EXPECT_FLOAT_EQ(params.amplitude.Derived(), 0.5f);
    Counter frequency(params.frequency), amplitude(params.amplitude), mode(params.mode);
    ArchiveWriter w;
    w.UInt(100).UInt(50).Long(2);  // amplitude, frequency unchanged, mode changed
    Reading r(w);
    ReadOscillationParams(*r, params);
    EXPECT_EQ(params.mode.value, 2);
    EXPECT_EQ(mode.changes, 0);
    EXPECT_EQ(frequency.changes + amplitude.changes, 0);
    ArchiveWriter changed;
    // The raw values agree with amplitude / 200 and frequency / 10: 200 gives 1.0 and 10 gives
    // 1.0, where the earlier 100 and 50 matched the defaults 0.5 and 5.0.
    changed.UInt(200).UInt(10).Long(1);
    Reading c(changed);
    ReadOscillationParams(*c, params);
    EXPECT_FLOAT_EQ(params.amplitude.Derived(), 1.0f);
    EXPECT_FLOAT_EQ(params.frequency.Derived(), 1.0f);
    EXPECT_EQ(frequency.changes + amplitude.changes, 2);
}
