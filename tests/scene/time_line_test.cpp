/*
 * Drives the time lines with hand-made clocks and checks the state, fade and period they report,
 * then reads them from archives written in memory. Raw durations are unsigned hundredths of a
 * second, and their derived value is in seconds, so 150 stands for 1.5. The later tests cover the
 * timing object that selects a line by mode, keeps the lines it has made, and replaces its current
 * one when a section is read. Because a line limits how far one clock step can move it, longer
 * stretches are walked in small steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "RecordingStream.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_SmartTiming.h"
#include "scene/KVI_Timing.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

using tools::ArchiveWriter;

namespace {

// Advances a time line with a clock of small steps up to `until`.
void RunTo(KVI_Timing& line, float& clock, float until, float step = 0.01f) {
    // Each clock value is computed from the start, not summed up, so rounding errors do not build
    // up over hundreds of steps. The step must stay within the 0.2 s limit of a line, or the line
    // would fall behind the clock. An `until` equal to the clock runs no step.
    const float from = clock;
    const long steps = std::lround((until - from) / step);
    for (long i = 1; i <= steps; ++i) line.Advance(from + float(i) * step);
    clock = until;
}

ArchiveWriter& TimingSection(ArchiveWriter& w) { return w.Header("KVI_Timing", 1); }

}  // namespace

TEST(TimeLines, ClockStepIsClampedAndNeverNegative) {
    KVI_ContinuesTimeLine line;
    line.Advance(3.0f);
    EXPECT_FLOAT_EQ(line.LocalTime(), 0.2f) << "a jump of 3 s advances 0.2 s";
    line.speed.SetValue(2);
    // The line remembers the clock value 3.0 itself, not its clamped local time, so this step is
    // 0.1 s and doubles to 0.2.
    line.Advance(3.1f);
    EXPECT_NEAR(line.LastStep(), 0.2f, 1e-6f) << "0.1 s at speed 2";
    line.Advance(0.0f);
    EXPECT_EQ(line.LastStep(), 0.0f) << "a clock that went back gives a step of 0";
    // The step is measured from the clock that went back to 0: 0.05 s at speed 2 gives 0.1.
    line.Advance(0.05f);
    EXPECT_FLOAT_EQ(line.LastStep(), 0.1f);
    EXPECT_EQ(line.GetState(), TimeLineShown);
    EXPECT_EQ(line.GetFade(), 1.0f);
}

TEST(TimeLines, RandomLineCyclesThroughItsStates) {
    KVI_RandomTimeLine line;
    // Equal bounds leave nothing to chance: no hidden time and 1 s shown. With the default fades
    // of 0.5 s the line fades in until 0.5, is shown until 1.5, fades out until 2.0 and starts
    // again, so 2.25 is halfway into the second fade-in.
    line.hiddenRange.low.SetValue(0);
    line.hiddenRange.high.SetValue(0);
    line.shownRange.low.SetValue(100);
    line.shownRange.high.SetValue(100);
    line.Reset();
    struct Expect {
        float until;
        int state;
        float fade;
    };
    const Expect script[] = {
        {0.25f, TimeLineFadingIn, 0.5f},  {0.49f, TimeLineFadingIn, 0.98f},
        {1.0f, TimeLineShown, 1.0f},      {1.49f, TimeLineShown, 1.0f},
        {1.75f, TimeLineFadingOut, 0.5f}, {2.25f, TimeLineFadingIn, 0.5f},
    };
    float clock = 0;
    for (const Expect& e : script) {
        RunTo(line, clock, e.until);
        EXPECT_EQ(line.GetState(), e.state) << "at " << e.until;
        // One step of 0.01 s moves a 0.5 s fade by 0.02, so the tolerance allows for a switch that
        // falls one step off.
        EXPECT_NEAR(line.GetFade(), e.fade, 0.03f) << "at " << e.until;
        EXPECT_GE(line.GetFade(), 0.0f);
        EXPECT_LE(line.GetFade(), 1.0f);
    }
    // The period is the sum of the four phases: 0 hidden, 0.5 in, 1.0 shown and 0.5 out.
    EXPECT_NEAR(line.GetPeriod(), 2.0f, 1e-6f);
}

// Right after its fade-out the line goes on hidden for a drawn hidden time, or straight into
// the next fade-in when that time is 0; steps of 1/8 s keep every switch exact.
TEST(TimeLines, RandomLineGoesOnHiddenAfterItsFadeOut) {
    struct Expect {
        float until;
        int state;
        float fade;
    };
    struct Case {
        unsigned hidden;
        std::vector<Expect> script;
    };
    // The first fade-in starts at 0 in both cases, whatever the hidden range, so the first
    // fade-out ends at 2.0. With a raw hidden time of 50 the line then stays hidden until 2.5, and
    // at 2.625 it is 0.125 s into a 0.5 s fade, which gives 0.25. A clock that stands exactly on a
    // switch still reports the phase that is ending.
    const Case cases[] = {
        {0, {{2.0f, TimeLineFadingOut, 0.0f}, {2.125f, TimeLineFadingIn, 0.25f}}},
        {50,
         {{2.125f, TimeLineHidden, 0.0f},
          {2.5f, TimeLineHidden, 0.0f},
          {2.625f, TimeLineFadingIn, 0.25f},
          {3.125f, TimeLineShown, 1.0f}}},
    };
    for (const Case& c : cases) {
        KVI_RandomTimeLine line;
        line.hiddenRange.low.SetValue(c.hidden);
        line.hiddenRange.high.SetValue(c.hidden);
        line.Reset();
        float clock = 0;
        for (const Expect& e : c.script) {
            RunTo(line, clock, e.until, 0.125f);
            EXPECT_EQ(line.GetState(), e.state) << "hidden " << c.hidden << " at " << e.until;
            EXPECT_NEAR(line.GetFade(), e.fade, 1e-5f)
                << "hidden " << c.hidden << " at " << e.until;
        }
    }
}

TEST(TimeLines, RandomRangesAndZeroDurations) {
    ParamPair inverted(150, 100);
    // The generator state is compared before and after, since a draw that is not needed would
    // shift the random numbers of later callers.
    std::uint32_t before = platform::RandState();
    EXPECT_FLOAT_EQ(inverted.RandomValue(), 1.5f) << "low not below high gives low";
    EXPECT_EQ(platform::RandState(), before) << "without a draw";
    // The number of values in this range, high - low + 1, wraps to 0 in 32 bits.
    ParamPair full(0, 0xFFFFFFFFu);
    EXPECT_GE(full.RandomValue(), 0.0f) << "a range as wide as 32 bits does not divide by zero";

    // Everything zero: the line must not loop forever and its fade stays in range.
    KVI_RandomTimeLine zero;
    zero.fadeInTime.SetValue(0);
    zero.fadeOutTime.SetValue(0);
    zero.hiddenRange.low.SetValue(0);
    zero.hiddenRange.high.SetValue(0);
    zero.shownRange.low.SetValue(0);
    zero.shownRange.high.SetValue(0);
    zero.Reset();
    float clock = 0;
    RunTo(zero, clock, 1.0f);
    // With all durations at 0, a fade or progress taken as elapsed time over duration would be 0 /
    // 0.
    EXPECT_FALSE(std::isnan(zero.GetFade()));
    EXPECT_GE(zero.GetFade(), 0.0f);
    EXPECT_LE(zero.GetFade(), 1.0f);
    EXPECT_FALSE(std::isnan(zero.GetPhaseProgress()));
}

TEST(TimeLines, ManualLineFollowsItsIntervalsWithinThePeriod) {
    KVI_ManualTimeLine line;
    ASSERT_FLOAT_EQ(line.period.Derived(), 10.0f);
    // The four numbers are the start, the end, the end of the fade-in and the start of the
    // fade-out. This interval fades in from 2 to 3, is fully shown until 5 and is gone at 6, so
    // 5.5 gives (6 - 5.5) / 1 = 0.5.
    line.intervals.Insert({2.0f, 6.0f, 3.0f, 5.0f});
    struct Expect {
        float position;
        int state;
        float fade;
    };
    const Expect script[] = {{2.5f, TimeLineFadingIn, 0.5f},
                             {4.0f, TimeLineShown, 1.0f},
                             {5.5f, TimeLineFadingOut, 0.5f},
                             {7.0f, TimeLineHidden, 0.0f},
                             {12.5f, TimeLineFadingIn, 0.5f}};  // folded to 2.5
    float clock = 0;
    for (const Expect& e : script) {
        RunTo(line, clock, e.position, 0.1f);
        EXPECT_EQ(line.GetState(), e.state) << e.position;
        EXPECT_NEAR(line.GetFade(), e.fade, 1e-3f) << e.position;
    }
    EXPECT_NEAR(line.Position(), 2.5f, 1e-3f);
    // For a manual line this is the length of the interval found, 6 - 2, not the 10 s after which
    // the line repeats.
    EXPECT_FLOAT_EQ(line.GetPeriod(), 4.0f);

    // An interval more than 3 s ahead of the position counts as none; one within 3 s is
    // found (still hidden) and gives its length.
    struct Ahead {
        float start;
        float length;  // 0: not found
    };
    // Measured from position 0.1, the starts lie 4.1, 3.1, 2.9 and 2.1 s ahead, so the two middle
    // rows stand on either side of the limit.
    const Ahead aheads[] = {{4.2f, 0.0f}, {3.2f, 0.0f}, {3.0f, 2.0f}, {2.2f, 2.0f}};
    for (const Ahead& a : aheads) {
        KVI_ManualTimeLine ahead;
        ahead.intervals.Insert({a.start, a.start + 2.0f, a.start + 0.5f, a.start + 1.5f});
        ahead.Advance(0.1f);  // position 0.1
        EXPECT_EQ(ahead.GetState(), TimeLineHidden) << a.start;
        EXPECT_EQ(ahead.GetFade(), 0.0f) << a.start;
        EXPECT_NEAR(ahead.GetPeriod(), a.length, 1e-5f) << "interval starting at " << a.start;
    }
}

TEST(TimeLines, ManualLineDegenerateValuesStayDefined) {
    KVI_ManualTimeLine line;
    line.period.SetValue(0);
    // Both fades have no length: the fade-in ends at the start and the fade-out begins at the end,
    // so neither can be used as a divisor.
    line.intervals.Insert({0.0f, 0.4f, 0.0f, 0.4f});  // ends where it starts fading out
    float clock = 0;
    RunTo(line, clock, 0.4f, 0.2f);
    EXPECT_FALSE(std::isnan(line.Position())) << "a zero period does not fold into NaN";
    EXPECT_FALSE(std::isnan(line.GetFade()));
    EXPECT_EQ(line.GetFade(), 0.0f) << "at its end the interval has faded out";
}

TEST(TimeLines, ReadByClassNameWithTheirFields) {
    ArchiveWriter w;
    // The fields are the low and high hidden time, the low and high shown time, the fade-in and
    // the fade-out. The section of the base class follows the fields of the derived one.
    w.Header("KVI_RandomTimeLine", 1).UInt(50).UInt(150).UInt(200).UInt(200).UInt(25).UInt(75);
    TimingSection(w);
    w.Header("KVI_ManualTimeLine", 1).UInt(500).Int(3);
    w.Float(1).Float(2).Float(1.2f).Float(1.8f);
    // This interval starts at 1.5, before the first one ends at 2. Its four numbers must still be
    // consumed, or the next interval and the sections after it would be read from the wrong place.
    w.Float(1.5f).Float(3).Float(2).Float(2.5f);  // overlaps the first: dropped
    w.Float(3).Float(4).Float(3.2f).Float(3.8f);
    TimingSection(w);
    w.Header("KVI_DependedTimeLine", 1).WString(u"{00B83C30-D55C-4A21-871C-08A57011AB07}");
    TimingSection(w);
    Reading r(w);
    // The declarators are initialised from left to right, so the three reads happen in the order
    // in which the sections were written.
    std::unique_ptr<KVI_Timing> a(r->ReadTimeLine()), b(r->ReadTimeLine()), c(r->ReadTimeLine());
    ASSERT_TRUE(a && b && c) << r->Error();
    auto* random = dynamic_cast<KVI_RandomTimeLine*>(a.get());
    ASSERT_TRUE(random);
    EXPECT_EQ(random->hiddenRange.high.value, 150u);
    EXPECT_FLOAT_EQ(random->fadeInTime.Derived(), 0.25f)
        << "announced: the seconds follow the raw value";
    EXPECT_FLOAT_EQ(random->fadeOutTime.Derived(), 0.75f);
    auto* manual = dynamic_cast<KVI_ManualTimeLine*>(b.get());
    ASSERT_TRUE(manual);
    EXPECT_FLOAT_EQ(manual->period.Derived(), 5.0f);
    EXPECT_EQ(manual->intervals.Size(), 2u);
    auto* depended = dynamic_cast<KVI_DependedTimeLine*>(c.get());
    ASSERT_TRUE(depended);
    EXPECT_EQ(depended->masterGuid.value.Data1, 0x00B83C30u);
    EXPECT_EQ(depended->followMode.value, 0) << "version 1 follows its master";
    // Nothing left over shows that each section was read to its exact length.
    EXPECT_EQ(r->Remaining(), 0u);

    // Version 2 of the depended time line: every field in its own place.
    ArchiveWriter v2;
    v2.Header("KVI_DependedTimeLine", 2).WString(u"{00B83C30-D55C-4A21-871C-08A57011AB07}");
    // Each value differs from the others, so two fields read in the wrong order would show up
    // below.
    v2.Long(1).UInt(10).UInt(20).UInt(30).UInt(40).UInt(55).UInt(65);
    TimingSection(v2);
    Reading r2(v2);
    std::unique_ptr<KVI_Timing> d2(r2->ReadTimeLine());
    auto* second = dynamic_cast<KVI_DependedTimeLine*>(d2.get());
    ASSERT_TRUE(second) << r2->Error();
    EXPECT_EQ(second->followMode.value, 1);
    EXPECT_EQ(second->delayRange.low.value, 10u);
    EXPECT_EQ(second->delayRange.high.value, 20u);
    EXPECT_EQ(second->shownRange.low.value, 30u);
    EXPECT_EQ(second->shownRange.high.value, 40u);
    EXPECT_FLOAT_EQ(second->fadeInTime.Derived(), 0.55f);
    EXPECT_FLOAT_EQ(second->fadeOutTime.Derived(), 0.65f);
    EXPECT_EQ(r2->Remaining(), 0u);

    std::unique_ptr<KVI_Timing> fresh(CreateTimeLine(u"KVI_RandomTimeLine"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetState(), TimeLineHidden) << "created by name, reset, nothing read";
}

TEST(SmartTiming, ModesSwitchAndCacheTheirTimeLines) {
    KVI_SmartTiming timing;
    ASSERT_NE(dynamic_cast<KVI_ContinuesTimeLine*>(timing.Current()), nullptr);
    KVI_Timing* continuous = timing.Current();
    // The default is in seconds and is used when the random line is made, so it has to be set
    // before the first switch to that mode; 2.5 becomes the raw value 250.
    timing.defaultOn = 2.5f;
    timing.SetValue(TimingRandom);
    auto* random = dynamic_cast<KVI_RandomTimeLine*>(timing.Current());
    ASSERT_TRUE(random);
    EXPECT_EQ(random->shownRange.low.value, 250u) << "the defaults shape a new random time line";
    EXPECT_EQ(random->fadeInTime.value, 50u);
    timing.SetValue(TimingContinuous);
    EXPECT_EQ(timing.Current(), continuous) << "each mode keeps its own time line";
    timing.SetValue(TimingRandom);
    EXPECT_EQ(timing.Current(), random);
    // The value itself is stored even though no line belongs to it, as the undo copy shows below.
    timing.SetValue(7);
    EXPECT_EQ(timing.Current(), random) << "a mode outside the four kinds leaves the time line";
    // Its own announcement path refreshes the undo copy, made on first use.
    EXPECT_EQ(timing.UndoControl().Current(), 7);
    timing.SetValue(TimingRandom);
    EXPECT_EQ(timing.UndoControl().Current(), TimingRandom);
    timing.SetValue(7);

    // Copied while the mode is 7, so the copy must take over the current line itself; looking it
    // up by mode would find none.
    KVI_SmartTiming copy(timing);
    EXPECT_EQ(copy.Current(), random) << "copies share the time lines";
    EXPECT_EQ(timing.current.UseCount(), 4) << "current and cached holder of both timings";
}

TEST(SmartTiming, SectionReplacesTheTimeLineAndBadModesAreSafe) {
    // The class named in the section decides which line is made, not the mode. With 9 or -1 the
    // line read still becomes the current one, but it has no place in the cache, and asking the
    // cache for such a mode gives null instead of reaching outside it.
    for (std::int32_t mode : {2, 9, -1}) {
        ArchiveWriter w;
        // The three numbers are the mode, the clock mode and the flags.
        w.Header("KVI_SmartTiming", 1).Long(mode).Long(2).Long(0x20);
        w.Header("KVI_ManualTimeLine", 1).UInt(1000).Int(0);
        TimingSection(w);
        Reading r(w);
        KVI_SmartTiming timing;
        EXPECT_TRUE(timing.Load(*r));
        EXPECT_NE(dynamic_cast<KVI_ManualTimeLine*>(timing.Current()), nullptr) << mode;
        EXPECT_EQ(timing.clockMode.value, 2);
        EXPECT_EQ(timing.flags, 0x20);
        EXPECT_EQ(timing.Cached(mode), mode == 2 ? timing.Current() : nullptr);
    }
    ArchiveWriter unknown;
    unknown.Header("KVI_SmartTiming", 1).Long(0).Long(0).Long(0).Header("KVI_NoSuchTimeLine", 1);
    Reading r(unknown);
    KVI_SmartTiming timing;
    EXPECT_FALSE(timing.Load(*r));
    ASSERT_NE(timing.Current(), nullptr)
        << "a failed read never leaves the timing without a time line";
    // The line left after the failed read must also be usable, not just present.
    timing.Current()->Advance(1.0f);
}

// The time line read is reset once its fields are in: a random line's first shown time is
// drawn from the range read, not from the defaults it was created with.
TEST(SmartTiming, SectionResetsTheTimeLineItRead) {
    ArchiveWriter w;
    w.Header("KVI_SmartTiming", 1).Long(TimingRandom).Long(0).Long(0);
    w.Header("KVI_RandomTimeLine", 1).UInt(0).UInt(0).UInt(300).UInt(300).UInt(25).UInt(75);
    TimingSection(w);
    Reading r(w);
    KVI_SmartTiming timing;
    ASSERT_TRUE(timing.Load(*r));
    auto* random = dynamic_cast<KVI_RandomTimeLine*>(timing.Current());
    ASSERT_TRUE(random);
    // Equal bounds of 300 make the drawn shown time exactly 3 s, and the hidden time adds 0, so
    // the period is 4 s.
    EXPECT_FLOAT_EQ(random->GetPeriod(), 0.25f + 0.75f + 3.0f);
    EXPECT_EQ(random->GetState(), TimeLineHidden);
    // A reset line starts hidden with its switch already due, which is why a random line begins
    // fading in on its first steps.
    EXPECT_EQ(random->NextSwitch(), 0.0f);
}
