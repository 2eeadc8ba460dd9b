/*
 * Pins the arithmetic of percent-like parameters, which hold a raw unsigned value and a float
 * derived from it as raw * scale + offset. SetValue recomputes the float and then tells the linked
 * controls, whereas a direct write to the raw value leaves the float stale. The group readers, the
 * colour's alpha byte, the clock step and the random pick from a range build on the same rule.
 * Floats are mostly compared for exact equality, so a change of precision or of the order of
 * operations shows up as a failure.
 */
#include "scene/UINTSclaleTo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"
#include "scene/ParamPair.h"
#include "scene/SmartCOLORREF.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

namespace {

// Records the derived value an owner control sees when it is told of a change.
class SeesDerived : public MediaControlLink {
public:
    explicit SeesDerived(UINTSclaleTo<float>& p) : p(p) { Link(&p); }
    // Derived is read during the call, so a parameter that announced before recomputing would log
    // its old value here.
    void OnChange(MediaControl*) override { seen.push_back(p.Derived()); }
    UINTSclaleTo<float>& p;
    std::vector<float> seen;
};

}  // namespace

TEST(NumericConvert, RoundsTiesToEvenAndConvertsOutOfRangeToIntMin) {
    // 0.49999997f is the float just below one half. Adding 0.5f and truncating would round the sum
    // up to 1, so that shortcut fails this row.
    const struct {
        float in;
        int out;
    } rounding[] = {{2.5f, 2},
                    {3.5f, 4},
                    {-1.5f, -2},
                    {-2.5f, -2},
                    {0.49999997f, 0},
                    {1e10f, INT_MIN},
                    {-2147483648.0f, INT_MIN},
                    {std::numeric_limits<float>::quiet_NaN(), INT_MIN}};
    for (const auto& c : rounding) EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;

    EXPECT_EQ(TruncToInt(-2.9f), -2);
    // 2147483520 is 2^31 - 128, the largest float that still fits an int.
    EXPECT_EQ(TruncToInt(2147483520.0f), 2147483520);
    EXPECT_EQ(TruncToInt(2147483648.0f), INT_MIN);
    EXPECT_EQ(TruncToInt(-std::numeric_limits<float>::infinity()), INT_MIN);
    // Here INT_MIN is the true result: the fraction is dropped first and -2147483648 fits. The
    // next line does the same at the upper end, so the range must be judged after truncation.
    EXPECT_EQ(TruncToInt(-2147483648.9), INT_MIN + 0);
    EXPECT_EQ(TruncToInt(2147483647.9), INT_MAX);
    EXPECT_EQ(TruncToInt(std::nan("")), INT_MIN);
}

TEST(UINTSclaleTo, DefaultsOfTheFamily) {
    EXPECT_EQ(UINTSclaleTo<float>().Derived(), 0.0f);
    EXPECT_EQ(TimeParam().Derived(), 0.0f);
    // The raw value counts transparency, so raw 0 means fully opaque, 1 - 0 * 0.01.
    EXPECT_EQ(KVI_SmartAlpha().Derived(), 1.0f);
    EXPECT_EQ(KVI_JitterMediaPrm().Derived(), 1.0f);
    MediaSpeedParam speed;
    EXPECT_EQ(speed.value, 1u);
    EXPECT_EQ(speed.Derived(), 1.0f);
    KVI_JitterParam jitter;
    EXPECT_EQ(jitter.Derived(), 0.0f);
    EXPECT_EQ(jitter.jitter.Derived(), 1.0f);
    ValueSpreadPair pair;
    EXPECT_EQ(pair.value.Derived(), 0.0f);
    EXPECT_EQ(pair.spread.Derived(), 1.0f);

    PercentParams4 four;
    const float fourDerived[] = {0.0f, 1.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(four[i].Derived(), fourDerived[i]) << i;
    PercentParams7 seven;
    const float sevenDerived[] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.01f};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(seven[i].Derived(), sevenDerived[i]) << i;
    EXPECT_EQ(seven.version, 1);
}

TEST(UINTSclaleTo, SinglePrecisionScales) {
    KVI_Angle angle;
    angle.SetValue(180);
    EXPECT_EQ(angle.Derived(), 3.14159274f);
    TimeParam time;
    time.SetValue(250);
    EXPECT_EQ(time.Derived(), 250.0f * 0.01f);
    EXPECT_EQ(time.Derived(), 2.5f);
    KVI_SmartAlpha alpha;
    alpha.SetValue(25);
    EXPECT_EQ(alpha.Derived(), 0.75f);
    alpha.SetValue(150);  // no range limit: a negative opacity
    EXPECT_EQ(alpha.Derived(), -0.5f);
    // Raw values of 2^31 and above convert as unsigned.
    UINTSclaleTo<float> big;
    big.SetValue(0x80000000u);
    EXPECT_EQ(big.Derived(), 2147483648.0f);
}

TEST(UINTSclaleTo, TransparencyByte) {
    // Raw 101 gives 255 - 257.55 = -2.55, which truncates to -2 and leaves 254 in the low byte.
    // Rounding instead would give -3 and 253.
    const struct {
        unsigned int raw;
        int alpha;
    } cases[] = {{0, 255}, {100, 0}, {50, 127}, {101, 254}, {200, 1}, {0xFFFFFFFFu, 0}};
    // 200 gives 255 - 510 = -255, whose low byte is 1; the last one leaves the int range.
    for (const auto& c : cases) {
        SmartCOLORREF colour;
        colour.transparency.SetValue(c.raw);
        EXPECT_EQ(colour.Alpha(), c.alpha) << c.raw;
    }
    SmartCOLORREF colour(RGB(0x10, 0x20, 0x30));
    colour.transparency.SetValue(100);
    // A COLORREF keeps red in its low byte, while the D3D colour has it above green and blue, so
    // red and blue trade places. The top byte is the alpha, 0 at transparency 100.
    EXPECT_EQ(colour.ToD3DColor(), 0x00102030u);
    EXPECT_EQ(SmartCOLORREF().ToD3DColor(), 0xFFFFFFFFu);
}

TEST(UINTSclaleTo, OwnersSeeTheNewDerivedValue) {
    TimeParam time;
    SeesDerived owner(time);
    time.SetValue(100);
    EXPECT_EQ(owner.seen, (std::vector<float>{1.0f}));
    EXPECT_EQ(time.UndoControl().Current(), 100u);

    // Stored directly, the derived value waits for the next announcement or copy.
    time.value = 300;
    EXPECT_EQ(time.Derived(), 1.0f);
    TimeParam copy(time);
    // The copy recomputes from the raw value, 300 * 0.01, and does not take over the stale 1.0.
    EXPECT_EQ(copy.Derived(), 3.0f);
    EXPECT_EQ(copy.Scale(), 0.01f);
    copy.SetValue(400);
    EXPECT_EQ(owner.seen.size(), 1u) << "the copy has none of the original's controls";

    // Assignment copies raw, scale and offset, then announces.
    UINTSclaleTo<float> plain;
    SeesDerived plainOwner(plain);
    plain = copy;
    EXPECT_EQ(plain.Scale(), 0.01f);
    EXPECT_EQ(plainOwner.seen, (std::vector<float>{4.0f}));
}

TEST(UINTSclaleTo, ReadingPercentGroups) {
    PercentParams4 four;
    SeesDerived watcher(four[1]);
    tools::ArchiveWriter same;
    // These are the defaults of the group, whose second value starts at 100.
    same.UInt(0).UInt(100).UInt(0).UInt(0);
    Reading r(same);
    ReadPercentParams4(*r, four);
    EXPECT_TRUE(watcher.seen.empty()) << "equal values announce nothing";

    tools::ArchiveWriter changed;
    changed.UInt(10).UInt(80).UInt(20).UInt(30);
    Reading r2(changed);
    ReadPercentParams4(*r2, four);
    EXPECT_EQ(watcher.seen, (std::vector<float>{80.0f * 0.01f}));
    EXPECT_EQ(four[3].Derived(), 30.0f * 0.01f);

    PercentParams4 other;
    SeesDerived otherWatcher(other[0]);
    other.Assign(four);
    EXPECT_EQ(other[2].value, 20u);
    EXPECT_EQ(otherWatcher.seen, (std::vector<float>{10.0f * 0.01f}));

    PercentParams7 seven;
    tools::ArchiveWriter w;
    // The leading 99 sits where the version is stored. The reader steps over it, and the version
    // stays 1.
    w.Long(99).UInt(1).UInt(2).UInt(3).UInt(4).UInt(5).UInt(6).UInt(7);
    Reading r3(w);
    ReadPercentParams7(*r3, seven);
    EXPECT_EQ(seven.version, 1);
    EXPECT_EQ(seven[6].Derived(), 7.0f * 0.01f);
    EXPECT_FALSE((*r3).Failed());
}

TEST(MediaSpeedParam, ClockStepIsClampedAndScaled) {
    MediaSpeedParam speed;
    // Scale 0.01, offset 0 and raw 200 make a speed factor of 2.
    speed.Configure(0.01f, 0.0f, 200);
    speed.Advance(0.5f);
    EXPECT_EQ(speed.elapsed, 0.5f);
    // The half second is cut to 0.2 before scaling, so the step is 0.4, though elapsed keeps the
    // full 0.5.
    EXPECT_EQ(speed.step, 0.2f * 2.0f);
    speed.Advance(0.1f);
    // 0.1 lies under the limit and adds 0.2 to the 0.4 already run.
    EXPECT_EQ(speed.running, 0.4f + 0.1f * 2.0f);
    MediaSpeedParam copy(speed);
    EXPECT_EQ(copy.running, speed.running);
    EXPECT_EQ(copy.Derived(), 2.0f);
}

TEST(ParamPair, RandomValueDrawsOnlyForARealRange) {
    const std::uint32_t before = platform::RandState();
    // Equal or reversed bounds return the low value times 0.01 and leave the generator's state
    // alone, so later random values do not shift.
    EXPECT_EQ(ParamPair(100, 100).RandomValue(), 1.0f);
    EXPECT_EQ(ParamPair(200, 100).RandomValue(), 2.0f);
    EXPECT_EQ(platform::RandState(), before);

    const struct { unsigned int low, high; } ranges[] = {{5, 9}, {0, 0xFFFFFFFFu}, {100, 40000}};
    for (const auto& c : ranges) {
        platform::SeedRand(77);
        // Taking one draw and seeding again lets RandomValue meet the same number.
        const int draw = platform::Rand();
        platform::SeedRand(77);
        // The span needs 64 bits: for 0 to 0xFFFFFFFF it is 2^32, which would wrap to 0 in 32 bits
        // and make the modulo below divide by zero.
        const std::uint64_t span = std::uint64_t(c.high) - c.low + 1;
        const float expected =
            static_cast<float>(c.low + static_cast<unsigned int>(draw % span)) * 0.01f;
        EXPECT_EQ(ParamPair(c.low, c.high).RandomValue(), expected) << c.low << ".." << c.high;
    }
}
