/*
 * Drives a camera by hand with made-up clock times and checks its fields against values worked out
 * here. Most tests set the mode and view size, reset the camera, then alternate Update, which
 * moves the clock and picks the next segment, with Evaluate, which turns the clock and the current
 * segment into a position and scale. The wander test skips the clock and calls NextSegment
 * directly, with the random generator seeded to a known sequence. The archive tests write bytes by
 * hand and read a camera back from them.
 */
#include "player/VXM_Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

namespace {

// The zoom is a whole percent: 150 is met again below as a target zoom of 150 * 0.01 = 1.5. The
// duration is in seconds of camera time.
VX_SafePtr<DX_CamPathPnt> Point(float x, float y, float duration, unsigned int zoomPercent) {
    VX_SafePtr<DX_CamPathPnt> p(new DX_CamPathPnt());
    p->value = D3DXVECTOR3(x, y, 0.0f);
    p->travelTime.value = duration;
    p->scalePercent.value = zoomPercent;
    return p;
}

// A running camera of the mode over a 1000 x 500 picture, reset.
void Start(VXM_Camera& camera, int mode) {
    // Reset comes last so that it sees the finished settings. For the same reason a test that uses
    // a path fills path.points before it calls Start.
    camera.mode.value = mode;
    camera.running.value = 1;
    camera.viewWidth = 1000;
    camera.viewHeight = 500;
    camera.Reset();
}

// The eased position the Part's formula gives for camera time T.
D3DXVECTOR3 Eased(D3DXVECTOR3 from, D3DXVECTOR3 to, float start, float end, float T) {
    // Maps the segment's time span onto 0 to pi, so e runs from 0 to 1 with a slow start and end:
    // at a quarter of the time e is (1 - 0.7071) / 2 = 0.146, at half of it 0.5. It divides by end
    // - start, so the segment must have a length.
    const float u = (T - start) * 3.1415927f / (end - start);
    const float e = static_cast<float>((1.0 - std::cos(static_cast<double>(u))) * 0.5);
    return from + (to - from) * e;
}

}  // namespace

TEST(CameraClock, StepsAreClampedScaledAndNeverNegative) {
    struct Case {
        unsigned int speedRaw;
        std::vector<float> times;
        float expectedT;
    };
    // The raw speed counts in fiftieths, so 50 is speed 1. The limit of 0.2 s applies to the frame
    // before scaling, which is why speed 2 gives 0.4 and not 0.2. In the fourth row the steps add
    // 0.1, 0 and 0.1: the last one is measured from 0.05, whereas measuring from the highest time
    // seen would give 0.15 in total.
    const Case cases[] = {
        {50, {0.0f, 1.0f}, 0.2f},                // a 1 s frame counts 0.2 s at speed 1
        {100, {0.0f, 1.0f}, 0.4f},               // speed 2
        {50, {0.0f, 0.1f, 0.05f}, 0.1f},         // the clock went back: that frame adds 0
        {50, {0.0f, 0.1f, 0.05f, 0.15f}, 0.2f},  // and it runs on from the earlier time
        {25, {0.0f, 0.1f, 0.2f}, 0.1f},          // speed 0.5
    };
    for (const Case& c : cases) {
        VXM_Camera camera;
        camera.speed.SetValue(c.speedRaw);
        for (float t : c.times) camera.Update(t);
        EXPECT_NEAR(camera.speed.running, c.expectedT, 1e-6f) << "speed raw " << c.speedRaw;
    }
}

// A segment takes its length from whichever of its two points has the lower index, in both
// directions: P2->P1 lasts the 4 s of P1. The 9 s of the last point therefore never show up in the
// expected lengths.
TEST(CameraPath, PingPongsWithTheDurationOfTheLowerPoint) {
    VXM_Camera camera;
    camera.path.points = {Point(100, 50, 3, 100), Point(600, 250, 4, 150), Point(900, 450, 9, 200)};
    Start(camera, 2);
    // Expected segments: P0->P1 3 s, P1->P2 4 s, P2->P1 4 s, P1->P0 3 s, then again.
    const struct {
        int from, to;
        float length;
    } expected[] = {{0, 1, 3}, {1, 2, 4}, {2, 1, 4}, {1, 0, 3}, {0, 1, 3}, {1, 2, 4}};
    std::vector<int> order;
    float t = 0.0f;
    // Lies below any time the clock can reach, so the first segment is noticed as new like the
    // later ones.
    float lastStart = -1.0f;
    std::size_t seen = 0;
    while (seen < std::size(expected)) {
        camera.Update(t);
        // A changed start time is the sign of a new segment. The shortest segment lasts 3 s, about
        // 30 steps of the loop, so none can pass between two looks.
        if (camera.segmentStart != lastStart) {
            lastStart = camera.segmentStart;
            const auto& e = expected[seen];
            const D3DXVECTOR3 from = camera.path.points[e.from]->value;
            const D3DXVECTOR3 to = camera.path.points[e.to]->value;
            EXPECT_EQ(camera.from, from) << "segment " << seen;
            EXPECT_EQ(camera.to, to) << "segment " << seen;
            EXPECT_NEAR(camera.segmentEnd - camera.segmentStart, e.length, 1e-4f);
            EXPECT_FLOAT_EQ(camera.toZoom, camera.path.points[e.to]->scalePercent.value * 0.01f);
            ++seen;
        }
        // Mid-segment the position and zoom follow the eased formula.
        const VXM_Camera::Step s = camera.Evaluate();
        // Computed from the camera's own segment fields and clock, so this checks only the easing.
        // The fields themselves were compared with the path when the segment began.
        const D3DXVECTOR3 p = Eased(camera.from, camera.to, camera.segmentStart, camera.segmentEnd,
                                    camera.speed.running);
        EXPECT_NEAR(s.position.x, p.x, 1e-3f);
        EXPECT_NEAR(s.position.y, p.y, 1e-3f);
        EXPECT_TRUE(s.on);
        // Stays under the 0.2 s limit on a frame, and the speed is the constructor's 1, so t and
        // the camera clock advance together.
        t += 0.1f;
        // Ends the test if the camera stops changing segments. The sixth segment begins after 3 +
        // 4 + 4 + 3 + 3 = 17 s, far below this bound.
        ASSERT_LT(t, 100.0f);
    }
}

TEST(CameraPath, FewerThanTwoPointsStandStill) {
    for (std::size_t n : {0u, 1u}) {
        VXM_Camera camera;
        // The lone point has a zoom of 150 percent, yet the scale is expected to stay 1: without a
        // second point there is no segment to take a zoom from.
        if (n == 1) camera.path.points = {Point(300, 200, 2, 150)};
        Start(camera, 2);
        const D3DXVECTOR3 start = camera.from;
        for (int i = 0; i < 20; ++i) {
            camera.Update(0.1f * i);
            const VXM_Camera::Step s = camera.Evaluate();
            EXPECT_EQ(s.position, start);
            EXPECT_FLOAT_EQ(s.scale, 1.0f);
            EXPECT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.position.y));
        }
    }
}

TEST(CameraPath, ZeroDurationPointGivesADefinedView) {
    VXM_Camera camera;
    // By the rule of the lower point both P0->P1 and P1->P0 take P0's duration of 0, so the 2 s of
    // P1 are not used and every segment is empty. The easing formula would compute 0 / 0 there;
    // the expected view is the segment's target instead.
    camera.path.points = {Point(100, 100, 0, 100), Point(500, 300, 2, 100)};
    Start(camera, 2);
    camera.Update(0.0f);  // first segment: P0 -> P1 with no length
    const VXM_Camera::Step s = camera.Evaluate();
    EXPECT_EQ(s.position, camera.path.points[1]->value);
    camera.Update(0.1f);
    EXPECT_TRUE(std::isfinite(camera.Evaluate().position.x));
}

// A segment begins with one draw. An even number holds the camera where it is for half a second;
// an odd one is followed by three more draws, for x, y and the duration in that order. The test
// has to consume its copy of the draws in exactly this order, or every later segment is compared
// with the wrong numbers.
TEST(CameraWander, TargetsFollowTheRandomDrawsAndZoom) {
    for (unsigned int zoomRaw : {120u, 100u, 0u}) {
        VXM_Camera camera;
        camera.zoom.SetValue(zoomRaw);
        Start(camera, 1);
        // Replays the draws of each segment from the same seed.
        platform::SeedRand(7);
        std::vector<int> draws;
        // Enough for the loop below, which uses at most 40 * 4 = 160 draws.
        for (int i = 0; i < 400; ++i) draws.push_back(platform::Rand());
        // Seeded again so that the camera meets the numbers just recorded. This comes after Start,
        // so nothing done there can shift the sequence.
        platform::SeedRand(7);
        const float x = zoomRaw ? zoomRaw * 0.01f : 1.0f;  // zoom 0 wanders as zoom 1
        std::size_t next = 0;
        float T = 0.0f;
        for (int segment = 0; segment < 40; ++segment) {
            const D3DXVECTOR3 before = camera.to;
            camera.NextSegment(T);
            EXPECT_EQ(camera.from, before);
            if (draws[next++] % 2 == 0) {
                EXPECT_EQ(camera.to, before);
                EXPECT_FLOAT_EQ(camera.segmentEnd, T + 0.5f);
            } else {
                const float r1 = draws[next++] / 32767.0f;
                const float r2 = draws[next++] / 32767.0f;
                const float r3 = draws[next++] / 32767.0f;
                // For zoom 1.2 the factor (1 - x) / x is -1/6, so r1 = 0 gives (1/6 + 1) * 500 =
                // 583.3, r1 = 0.5 gives the centre, 500, and r1 = 1 gives 416.7.
                EXPECT_FLOAT_EQ(camera.to.x, ((1 - x) * (2 * r1 - 1) / x + 1) * 1000 * 0.5f);
                EXPECT_FLOAT_EQ(camera.to.y, ((2 * r2 - 1) * (1 - x) / x + 1) * 500 * 0.5f);
                // Puts the length of a move between 5 and 7 s; r3 = 0.25 gives 5.5 s.
                EXPECT_FLOAT_EQ(camera.segmentEnd, 2 * r3 + 5 + T);
                if (x == 1.0f) {
                    EXPECT_EQ(camera.to, D3DXVECTOR3(500, 250, 0));
                }
                // Zoom 1.2 keeps every target within 1/6 of the half view around the centre
                // (zoom 1 at the centre itself).
                EXPECT_LE(std::fabs(camera.to.x - 500), 500 / 6.0f + 1e-3f);
                EXPECT_LE(std::fabs(camera.to.y - 250), 250 / 6.0f + 1e-3f);
            }
            T = camera.segmentEnd;
        }
    }
}

TEST(CameraLayout, NominalSizeByModeAndRunning) {
    struct Case {
        int mode;
        int running;
        unsigned int zoomRaw;
        int placementMode;
        unsigned int w, h;
    };
    const Case cases[] = {
        {0, 1, 120, 1, 1000, 500},  // static: the picture's size
        {1, 1, 120, 1, 833, 416},   // wander: the picture as if 1/1.2 of its size
        {1, 1, 0, 1, 1000, 500},    // zoom 0 wanders as zoom 1
        {1, 0, 120, 1, 1000, 500},  // not running
        {1, 1, 120, 3, 1000, 500},  // targets of their own are laid out at the picture size
        {2, 1, 120, 1, 800, 400},   // path: the extent
    };
    for (const Case& c : cases) {
        VXM_Camera camera;
        camera.mode.value = c.mode;
        camera.running.value = c.running;
        camera.zoom.SetValue(c.zoomRaw);
        // The path row expects 800 x 400 back, which matches four fifths of each side, 800.8 and
        // 400.8, with the fraction dropped. The wander row drops it too: 1000 / 1.2 = 833.3 and
        // 500 / 1.2 = 416.7 become 833 and 416.
        camera.SetTargetExtent(1001, 501);
        // Goes in as the picture's size and comes out as the nominal size, so a mode that has no
        // say must leave both numbers alone.
        unsigned int w = 1000, h = 500;
        camera.NominalSize(w, h, c.placementMode);
        EXPECT_EQ(w, c.w) << "mode " << c.mode;
        EXPECT_EQ(h, c.h) << "mode " << c.mode;
    }
}

TEST(CameraArchive, ReadsEveryVersion) {
    {
        tools::ArchiveWriter w;
        // A stored 7 is read as mode 1 here, just as the 3 in the version 2 case below. Version 3
        // keeps the stored mode 2.
        w.Header("VXM_Camera", 1).Int(7).UInt(150).UInt(100);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VXM_Camera> camera(ReadCamera(*archive));
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->mode.value, 1);
        EXPECT_FLOAT_EQ(camera->zoom.Derived(), 1.5f);
        EXPECT_FLOAT_EQ(camera->speed.Derived(), 2.0f);
        EXPECT_EQ(camera->imageLink.GetValue(), 6);
    }
    {
        tools::ArchiveWriter w;
        w.Header("VXM_Camera", 3).Int(2).UInt(640).UInt(480).Int(2);
        w.Long(1).Vector3(1, 2, 3).Float(4).UInt(150);  // tagged: a zoom follows
        w.Long(0).Vector3(5, 6, 7).Float(8);            // untagged: zoom stays 100
        // Zoom and speed other than the constructor's (120 and 50).
        w.UInt(135).UInt(70).WString("C:\\pictures\\sky.png").Int64(42);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VXM_Camera> camera(ReadCamera(*archive));
        ASSERT_TRUE(camera);
        EXPECT_FALSE(archive->Failed());
        // Proves that each point took exactly its own bytes. Had the reader looked for a zoom
        // after the untagged point, it would have swallowed the 135 and read 70 as the camera's
        // zoom.
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(camera->mode.value, 2);
        EXPECT_EQ(camera->extentWidth.value, 640u);
        EXPECT_EQ(camera->extentHeight.value, 480u);
        ASSERT_EQ(camera->path.points.size(), 2u);
        EXPECT_EQ(camera->path.points[0]->value, D3DXVECTOR3(1, 2, 3));
        EXPECT_FLOAT_EQ(camera->path.points[0]->travelTime.value, 4.0f);
        EXPECT_EQ(camera->path.points[0]->scalePercent.value, 150u);
        EXPECT_EQ(camera->path.points[1]->scalePercent.value, 100u);
        EXPECT_EQ(camera->zoom.value, 135u);
        EXPECT_FLOAT_EQ(camera->zoom.Derived(), 1.35f);
        EXPECT_EQ(camera->speed.value, 70u);
        EXPECT_EQ(camera->imageLink.GetValue(), 42);
    }
    {
        // Version 2: the mode as a switch, zoom, speed, then the picture link.
        tools::ArchiveWriter w;
        w.Header("VXM_Camera", 2).Int(3).UInt(140).UInt(80).WString("C:\\a.png").Int64(9);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VXM_Camera> camera(ReadCamera(*archive));
        ASSERT_TRUE(camera);
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(camera->mode.value, 1);
        EXPECT_EQ(camera->zoom.value, 140u);
        EXPECT_EQ(camera->speed.value, 80u);
        EXPECT_EQ(camera->imageLink.GetPath(), kvi_string(u"C:\\a.png"));
        EXPECT_EQ(camera->imageLink.GetValue(), 9);
    }
    {
        // A point count the bytes cannot hold fails the read without allocating for it.
        tools::ArchiveWriter w;
        w.Header("VXM_Camera", 3).Int(2).UInt(0).UInt(0).Int(0x7FFFFFFF);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        EXPECT_EQ(ReadCamera(*archive), nullptr);
        EXPECT_TRUE(archive->Failed());
    }
}

TEST(CameraArchive, CopyValuesTakesFieldsAndState) {
    VXM_Camera source;
    source.mode.value = 2;
    source.zoom.SetValue(150);
    source.path.points = {Point(1, 2, 3, 100), Point(4, 5, 6, 100)};
    source.viewWidth = 10;
    source.Reset();
    // Gives the source a clock and a segment besides its settings, so the copy has to carry both
    // to go on from the same place.
    source.Update(0.5f);
    VXM_Camera copy;
    copy.CopyValues(source);
    EXPECT_EQ(copy.mode.value, 2);
    EXPECT_FLOAT_EQ(copy.zoom.Derived(), 1.5f);
    EXPECT_EQ(copy.path.points.size(), 2u);
    EXPECT_EQ(copy.speed.running, source.speed.running);
    EXPECT_EQ(copy.viewWidth, 10u);
    EXPECT_EQ(copy.from, source.from);
}
