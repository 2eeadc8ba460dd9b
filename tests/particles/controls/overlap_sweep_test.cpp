// The overlap sweep over sorted boxes: the pairs it offers, and their order, are those of the
// plain walk over every later box, for layouts sparse and dense, narrow and wide, with boxes of
// mixed sizes, with offers that decline, and with coordinates that are not numbers; and the
// merging of a particle list sorts it by the lower edge, stably.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "particles/controls/OverlapSweep.h"
#include "particles/controls/RoutineParticle.h"
#include "platform/win32/crt_random.h"

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// n boxes uniform over w x h with half sizes r0 .. r0 + dr, sorted by the lower edge.
std::vector<OverlapBox> Layout(std::size_t n, float w, float h, float r0, float dr) {
    std::vector<OverlapBox> boxes(n);
    for (OverlapBox& b : boxes) {
        b.x = float(platform::Rand()) / 32767.0f * w;
        b.y = float(platform::Rand()) / 32767.0f * h;
        b.r = r0 + float(platform::Rand()) / 32767.0f * dr;
    }
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const OverlapBox& a, const OverlapBox& b) { return a.Lower() < b.Lower(); });
    return boxes;
}

// Every pair offered, with a verdict that declines the k-th offer of each box (k < 0: never).
template <class Walk>
Pairs Offered(Walk walk, int declineAt) {
    Pairs out;
    std::vector<int> offers;
    walk([&](std::size_t i, std::size_t j) {
        out.emplace_back(i, j);
        if (offers.size() <= i) offers.resize(i + 1, 0);
        return ++offers[i] != declineAt;
    });
    return out;
}

// Brute force over every pair (i < j): the y and x extents meet.
std::size_t MeetingPairs(const std::vector<OverlapBox>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t j = i + 1; j < b.size(); ++j)
            n += b[j].Lower() <= b[i].Upper() && XExtentsMeet(b[i], b[j]);
    return n;
}

TEST(OverlapSweep, OffersThePairsOfThePlainWalkInItsOrder) {
    struct Case {
        const char* name;
        std::size_t n;
        float w, h, r0, dr;
    };
    const Case cases[] = {
        {"rain on a pane", 2000, 1280, 720, 4.5f, 1.35f},
        {"dense", 1000, 100, 100, 2.0f, 3.0f},
        {"one narrow column", 500, 5, 2000, 4.0f, 0.0f},
        {"one wide band", 500, 5000, 3, 2.0f, 1.0f},
        {"sizes of every kind", 800, 640, 400, 0.0f, 60.0f},
        {"all at one point", 100, 0, 0, 1.0f, 0.0f},
        {"boxes of no size", 300, 50, 50, 0.0f, 0.0f},
        {"just below the column threshold", 63, 100, 100, 5.0f, 5.0f},
        {"just at it", 64, 100, 100, 5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SeedRand(std::uint32_t(c.n) * 7 + 1);
        const std::vector<OverlapBox> boxes = Layout(c.n, c.w, c.h, c.r0, c.dr);
        for (int declineAt : {-1, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "declining offer " << declineAt);
            OverlapSweep sweep;
            const Pairs fast = Offered([&](auto&& offer) { sweep.Run(boxes, offer); }, declineAt);
            const Pairs plain = Offered([&](auto&& offer) { OverlapSweep::RunPlain(boxes, offer); }, declineAt);
            EXPECT_EQ(fast, plain);
            if (declineAt < 0) { EXPECT_EQ(fast.size(), MeetingPairs(boxes)); }
        }
    }
}

TEST(OverlapSweep, CoordinatesThatAreNotNumbersWalkPlainly) {
    platform::SeedRand(5);
    std::vector<OverlapBox> boxes = Layout(200, 100, 100, 3, 1);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float v : bad) {
        for (int field = 0; field < 3; ++field) {
            std::vector<OverlapBox> b = boxes;
            (field == 0 ? b[50].x : field == 1 ? b[50].y : b[50].r) = v;
            OverlapSweep sweep;
            const Pairs fast = Offered([&](auto&& offer) { sweep.Run(b, offer); }, -1);
            const Pairs plain = Offered([&](auto&& offer) { OverlapSweep::RunPlain(b, offer); }, -1);
            EXPECT_EQ(fast, plain) << "value " << v << " in field " << field;
        }
    }
    // Huge but finite coordinates: the columns stay within bounds.
    std::vector<OverlapBox> far = boxes;
    far[0].x = -3e38f;
    far[1].x = 3e38f;
    OverlapSweep sweep;
    const Pairs fast = Offered([&](auto&& offer) { sweep.Run(far, offer); }, -1);
    const Pairs plain = Offered([&](auto&& offer) { OverlapSweep::RunPlain(far, offer); }, -1);
    EXPECT_EQ(fast, plain);
}

TEST(OverlapSweep, MergingSortsTheListByTheLowerEdgeStably) {
    struct Recorder final : RoutineAction {
        bool Run(RoutineParticle& a, ParticleHolder& b) override {
            pairs.emplace_back(&a, b.Get());
            return true;
        }
        std::vector<std::pair<RoutineParticle*, RoutineParticle*>> pairs;
    };
    RoutineParticleList list;
    // (y, size): lower edges 10 - 2, 5 - 1, 8 - 0 (twice), and one that is not a number (far to
    // the right, so it meets nothing).
    const std::pair<float, float> drops[] = {{10, 2}, {5, 1}, {8, 0}, {8, 0},
                                             {std::numeric_limits<float>::quiet_NaN(), 1}};
    std::vector<RoutineParticle*> made;
    for (auto [y, r] : drops) {
        ParticleHolder& p = list.AddParticle(D3DXVECTOR3(std::isnan(y) ? 100.0f : 0.0f, y, 0));
        p->values[ValueSize] = r;
        made.push_back(p.Get());
    }
    Recorder recorder;
    list.MergeOverlapping(2.0f, recorder);  // half size = SizeValue
    ASSERT_EQ(list.Size(), 5u);
    const std::vector<RoutineParticle*> order = {made[1], made[0], made[2], made[3], made[4]};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(list[i].Get(), order[i]) << i;
    // Boxes [4, 6], [8, 12], [8, 8], [8, 8]: the three that touch at 8 meet.
    using P = std::pair<RoutineParticle*, RoutineParticle*>;
    const std::vector<P> expected = {P{made[0], made[2]}, P{made[0], made[3]}, P{made[2], made[3]}};
    EXPECT_EQ(recorder.pairs, expected);
    // Nothing to offer on empty and single lists.
    RoutineParticleList none, one;
    one.AddParticle(D3DXVECTOR3(0, 0, 0));
    none.MergeOverlapping(2.0f, recorder);
    one.MergeOverlapping(2.0f, recorder);
    EXPECT_EQ(recorder.pairs.size(), 3u);
}

}  // namespace
