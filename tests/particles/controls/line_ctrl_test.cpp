// The growing and sliding lines: their records (with the old line section's exchanged
// blocks), the ribbon written between two path distances with its width and alpha rules, the
// growth and retraction with the time line's fade, the sliding segment and its direction, and
// a line drawn through the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "particles/controls/KVI_LineCtrl.h"
#include "player/VX_SimpleMesh.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/PixelFixture.h"
#include "tests/support/record_cuts.h"
#include "tests/support/spent_allowance.h"
#include "tools/scene_objects/particle_lines.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

// A time line of given fade, period, state and phase progress.
class SetTimeLine final : public KVI_Timing {
public:
    float GetFade() const override { return fade; }
    float GetPeriod() const override { return period; }
    int GetState() const override { return shownState; }
    float GetPhaseProgress() const override { return progress; }
    float fade = 1, period = 4, progress = 0;
    int shownState = 0;
};

class Lines : public ControlPixels {
protected:
    template <class T>
    T& Build(T& made, float x0 = 0, float x1 = 300) {
        made.path.points.clear();
        for (float x : {x0, x1}) {
            DX_BSplinePnt p;
            p.value = D3DXVECTOR3(x, 20, 0);
            made.path.points.push_back(VX_SafePtr<DX_BSplinePnt>(new DX_BSplinePnt(p)));
        }
        made.width.SetValue(6u);
        mech.reset(static_cast<KVI_ParticleSystemMech*>(made.CreateRenderObject()));
        T& c = static_cast<T&>(*mech->Control());
        line = new SetTimeLine();
        c.timing.SetTimeLine(line);
        return c;
    }
    // The x extent of the ribbon's quads.
    std::pair<float, float> Extent() {
        float lo = 1e9f, hi = -1e9f;
        DX_V::PCT* v = mech->LockLayer(0);
        for (std::uint32_t i = 0; v && i < 4 * mech->QuadCount(0); ++i) {
            lo = std::min(lo, v[i].x);
            hi = std::max(hi, v[i].x);
        }
        if (v) mech->UnlockLayer(0);
        return {lo, hi};
    }
    SetTimeLine* line = nullptr;
};

TEST_F(Lines, RecordsOfBothClassesAndBothLineVersions) {
    so::LineFields f;
    f.widthRaw = 14, f.showHead = 1, f.headSide = 2, f.headForward = 3;
    f.ribbon.size = 7;
    f.alphaEnvelope[1] = 80;
    so::ParticleBlockFields head;
    head.size = 33;
    for (int v : {1, 2}) {
        SCOPED_TRACE("line version " + std::to_string(v));
        f.lineVersion = v;
        so::GrovingLineFields g;
        g.tipWidthEnvelope[0] = 25, g.retractOnFadeOut = 1;
        auto grow = Read<KVI_GrovingLine>([&](ArchiveWriter& w) { so::GrovingLineSection(w, g, f, head); });
        ASSERT_TRUE(grow);
        EXPECT_EQ(grow->GetCategory(), 9);
        EXPECT_EQ(grow->path.points.size(), 2u);
        EXPECT_EQ(grow->retractOnFadeOut.value, 1);
        EXPECT_FLOAT_EQ(grow->tipWidthEnvelope[0].Derived(), 0.25f);
        EXPECT_FLOAT_EQ(grow->width.Derived(), 14.0f);
        EXPECT_FLOAT_EQ(grow->alphaEnvelope[1].Derived(), 0.8f);
        EXPECT_EQ(grow->showHead.value, 1);
        EXPECT_FLOAT_EQ(grow->headForward.value, 3.0f);
        // An old record keeps the ribbon's block first: the two are exchanged after loading.
        EXPECT_EQ(grow->ribbonParams.size.value, v == 1 ? 33u : 7u);
        EXPECT_EQ(grow->params.size.value, v == 1 ? 7u : 33u);
        auto slide = Read<KVI_SlidingLine>([&](ArchiveWriter& w) { so::SlidingLineSection(w, 90, 1, f, head); });
        ASSERT_TRUE(slide);
        EXPECT_EQ(slide->segmentLength.value, 90u);
        EXPECT_EQ(slide->alternateDirection.value, 1);
    }
    so::GrovingLineFields old;
    old.version = 1;
    old.retractOnFadeOut = 1;  // not stored in version 1
    auto grow = Read<KVI_GrovingLine>([&](ArchiveWriter& w) { so::GrovingLineSection(w, old, f, head); });
    ASSERT_TRUE(grow);
    EXPECT_EQ(grow->retractOnFadeOut.value, 0);
}

TEST_F(Lines, CutRecordsOfEveryLineClassGiveNoObject) {
    so::LineFields f;
    so::WavingLineFields wave;
    so::ParticleBlockFields head;
    const std::vector<std::function<void(ArchiveWriter&)>> records = {
        [&](ArchiveWriter& w) { so::GrovingLineSection(w, so::GrovingLineFields{}, f, head); },
        [&](ArchiveWriter& w) { so::SlidingLineSection(w, 100, 1, f, head); },
        [&](ArchiveWriter& w) { so::WavingLineSection(w, wave, head); },
    };
    for (const auto& record : records) {
        ArchiveWriter w;
        record(w);
        test_support::ExpectCutsGiveNoObject(w, test_support::CutsEvery(w.Size() - 1, 7, 0));
    }
}

TEST_F(Lines, GrowsWithTheFadeAndRetractsOnFadeOut) {
    struct Case {
        float fade;
        int state, retract;
        float from, to;
    };
    const Case cases[] = {
        {0.5f, 0, 0, 0, 150}, {1.0f, 0, 0, 0, 300}, {0.5f, 3, 0, 0, 150}, {0.5f, 3, 1, 150, 300},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("fade " + std::to_string(k.fade) + " state " + std::to_string(k.state) +
                     " retract " + std::to_string(k.retract));
        KVI_GrovingLine made;
        made.retractOnFadeOut.value = k.retract;
        KVI_GrovingLine& c = Build(made);
        ASSERT_NEAR(c.PathLength(), 300.0f, 0.01f);
        line->fade = k.fade;
        line->shownState = k.state;
        c.Update(0.1f);
        const auto [lo, hi] = Extent();
        EXPECT_NEAR(lo, k.from, 0.05f);
        EXPECT_NEAR(hi, k.to, 0.05f);
        // The head at the ribbon's front end: the growth's end, or the path's end.
        EXPECT_NEAR(c.head[0]->position.x, k.retract ? 300.0f : k.to, 0.05f);
    }
}

TEST_F(Lines, RibbonQuadsCarryTheWidthAlphaAndRepeatRules) {
    KVI_GrovingLine made;
    made.widthEnvelope[1].SetValue(50u);  // falls from full width at half way to 0 at the back
    made.ribbonParams.colours.transparency.SetValue(50u);  // alpha byte 127
    KVI_GrovingLine& c = Build(made);
    line->fade = 1.0f;
    c.Update(0.1f);
    const std::uint32_t n = mech->QuadCount(0);
    ASSERT_GT(n, 10u);
    DX_V::PCT* v = mech->LockLayer(0);
    ASSERT_TRUE(v);
    // The first node lies at the back end (r = 300: width 0 there), the last at the front.
    EXPECT_NEAR(v[1].y - v[3].y, 0.0f, 1e-3);
    EXPECT_NEAR(v[4 * (n - 1)].y - v[4 * (n - 1) + 2].y, 6.0f, 1e-3);
    for (std::uint32_t i = 0; i < n; ++i) {
        const DX_V::PCT* q = v + 4 * i;
        const float r = 300.0f - q[0].x;
        const float expected = r > 150 ? (300 - r) / 150 * 6 : 6;
        EXPECT_NEAR(q[0].y - q[2].y, expected, 1e-2) << i;
        // Texture: r / T with T = width 6 (no picture: aspect 1).
        EXPECT_NEAR(q[0].v, r / 6.0f, 1e-2) << i;
        EXPECT_EQ(q[0].color >> 24, 127u) << i;
    }
    mech->UnlockLayer(0);
}

TEST_F(Lines, TheSlidingSegmentRunsAlongThePathAndAlternates) {
    KVI_SlidingLine made;
    made.segmentLength.value = 100;
    made.alternateDirection.value = 1;
    made.showHead.value = 1;
    KVI_SlidingLine& c = Build(made);
    struct Step {
        float progress;
        float from, to;
    };
    // Front at progress x (S + L) = x 400, back 100 behind it and never before the start.
    for (const Step s : {Step{0.125f, 0, 50}, Step{0.5f, 100, 200}, Step{0.875f, 250, 300}}) {
        line->progress = s.progress;
        c.Update(0.1f + s.progress);
        const auto [lo, hi] = Extent();
        EXPECT_NEAR(lo, s.from, 0.05f) << s.progress;
        EXPECT_NEAR(hi, s.to, 0.05f) << s.progress;
    }
    EXPECT_EQ(c.head[0]->values[ValueOpacity], 0.0f) << "the head has left the path";
    // A hidden frame, then the next period runs the other way.
    line->shownState = 1;
    c.Update(2.0f);
    line->shownState = 0;
    line->progress = 0.125f;
    c.Update(2.1f);
    EXPECT_TRUE(c.reverse);
    const auto [lo, hi] = Extent();
    EXPECT_NEAR(lo, 250.0f, 0.05f);
    EXPECT_NEAR(hi, 300.0f, 0.05f);
}

TEST_F(Lines, APathWithoutTwoNodesWritesNothing) {
    KVI_GrovingLine made;
    KVI_GrovingLine& c = Build(made, 50, 50);
    c.path.points.resize(1);
    c.RebuildSamples();
    c.Update(0.1f);
    EXPECT_EQ(mech->QuadCount(0), 0u);
    EXPECT_EQ(c.head[0]->position, D3DXVECTOR3(500, 500, 0)) << "the head stays where it was";
}

// A straight path along y 20 of `points` points `spacing` apart from x 0, its samples made.
void StraightPathOf(KVI_LineCtrl& c, int points, float spacing = 1) {
    c.path.points.clear();
    for (int i = 0; i < points; ++i) {
        DX_BSplinePnt p;
        p.value = D3DXVECTOR3(spacing * float(i), 20, 0);
        c.path.points.push_back(VX_SafePtr<DX_BSplinePnt>(new DX_BSplinePnt(p)));
    }
    c.RebuildSamples();
}

// A line samples its path at 100 steps a segment while its samples stay within their bound
// and the show has room; a longer path is sampled more coarsely and still runs from its first
// point to its last; without room each segment takes one step.
TEST_F(Lines, ALongPathIsSampledMoreCoarselyAndWithoutRoomOnceASegment) {
    KVI_GrovingLine made;
    KVI_GrovingLine& c = Build(made);
    const auto pathOf = [&c](int points) { StraightPathOf(c, points); };
    const struct {
        int points;
        std::size_t samples;
    } cases[] = {{2, 101}, {11, 1001}, {164, 16301}, {1001, 16001}, {16385, 16385}};
    for (const auto& k : cases) {
        pathOf(k.points);
        EXPECT_EQ(c.samples.size(), k.samples) << k.points;
        ASSERT_FALSE(c.samples.empty());
        EXPECT_NEAR(c.samples.front().position.x, 0.0f, 1e-3f);
        EXPECT_NEAR(c.samples.back().position.x, float(k.points - 1), 1e-2f) << k.points;
        EXPECT_NEAR(c.PathLength(), float(k.points - 1), 0.1f) << k.points;
    }
    {
        allowance_test::SpentAllowance others(ShowAllowance::ShowUnits);
        pathOf(11);
        EXPECT_EQ(c.samples.size(), 11u);
    }
    pathOf(11);
    EXPECT_EQ(c.samples.size(), 1001u) << "room again: the finest samples";
}

// A path of more points than the line may hold nodes keeps as many of them, spread evenly
// over its whole length by distance along it and never closer than about a pixel: its ribbon
// is written from its first point to its last.
TEST_F(Lines, TheNodesOfAPathOfMorePointsThanTheLineHoldsSpanItsWholeLength) {
    KVI_GrovingLine made;
    KVI_GrovingLine& c = Build(made);
    const struct {
        const char* what;
        int points;
        float spacing;
        std::size_t room;  // the nodes the line may hold
        float step;        // the distance between two nodes, about
    } cases[] = {
        {"points 1 apart, room for the line's most", 40001, 1.0f, MaxLineSamples, 40000.0f / 16382},
        {"points a fiftieth apart: a node a unit", 200000, 0.02f, MaxLineSamples, 1.0f},
        {"no room: the fewest a line keeps", 40001, 1.0f, MinLineSamples, 40000.0f / 1022},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const float length = k.spacing * float(k.points - 1);
        {
            std::optional<allowance_test::SpentAllowance> others;
            if (k.room < MaxLineSamples) others.emplace(ShowAllowance::ShowUnits);
            StraightPathOf(c, k.points, k.spacing);
        }
        const std::vector<KVI_CurveSample>& s = c.samples;
        ASSERT_GE(s.size(), 2u);
        EXPECT_LE(s.size(), k.room);
        EXPECT_GE(float(s.size()), 0.95f * length / k.step);
        EXPECT_NEAR(s.front().position.x, 0.0f, 1e-3f);
        EXPECT_NEAR(s.back().position.x, length, 1e-2f);
        EXPECT_NEAR(c.PathLength(), length, 0.1f);
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            const float gap = s[i + 1].position.x - s[i].position.x;
            ASSERT_GE(gap, MinRibbonNodeSpacing - 1e-3f) << i;
            ASSERT_LE(gap, 2.0f * k.step + k.spacing) << i;
            ASSERT_NEAR(s[i].segmentLength, gap, 1e-2f) << i;
        }
        // Grown in full, the ribbon runs from the path's start to its end.
        line->fade = 1.0f;
        c.Update(0.1f);
        EXPECT_NEAR(double(mech->QuadCount(0)), double(s.size() - 1), 1.0);
        const auto [lo, hi] = Extent();
        EXPECT_NEAR(lo, 0.0f, 0.05f);
        EXPECT_NEAR(hi, length, 0.05f);
        EXPECT_NEAR(c.head[0]->position.x, length, 0.05f);
    }
}

TEST_F(Lines, DrawnThroughTheLayer) {
    StartLayer();
    KVI_GrovingLine made;
    made.ribbonParams.colours.colours.value = {0x0000FF00u};  // green
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\\\line.png", 5);
    made.ribbonParams.pictures.value = pictures;
    document.textureFramesByLink[LinkKey(pictures.links[0])] = OneColourFrames(0xFFFFFFFFu, 4, 4, 0.1f);
    KVI_GrovingLine& c = Build(made, 4, 60);
    (void)c;
    line->fade = 0.5f;  // the first half: x 4 to 32
    test_support::ObjectList list;
    list.push_back(VX_SafePtr<KVI_RenderObj>(mech.release()));
    list[0]->Update(0.1f);
    DrawFrame(list);
    const std::vector<D3DCOLOR> px = BackBuffer();
    EXPECT_TRUE(test_support::ColorNear(At(px, 16, 20), 0xFF00FF00u, 3)) << std::hex << At(px, 16, 20);
    EXPECT_TRUE(test_support::ColorNear(At(px, 48, 20), test_support::GradientPixel(48, 20), 2))
        << "not grown that far yet";
    EXPECT_TRUE(test_support::ColorNear(At(px, 16, 40), test_support::GradientPixel(16, 40), 2));
}

TEST_F(Lines, OnlyAMultiplyingRibbonHoldsItsSurfaceAndOneSwitchedOnLaterLooksTheSame) {
    struct Case {
        const char* what;
        int modeAtLoad, modeAtDraw;
    } cases[] = {{"ordinary blend", 0, 0},
                 {"multiplied from the start", 1, 1},
                 {"multiplied after loading", 0, 1}};
    std::vector<D3DCOLOR> multiplied;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLayer();
        KVI_GrovingLine made;
        made.ribbonParams.colours.colours.value = {0x0000FF00u};  // green
        made.ribbonParams.blendMode.value = c.modeAtLoad;
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\\\line.png", 5);
        made.ribbonParams.pictures.value = pictures;
        document.textureFramesByLink[LinkKey(pictures.links[0])] =
            OneColourFrames(0xFFFFFFFFu, 4, 4, 0.1f);
        KVI_GrovingLine& line = Build(made, 4, 60);
        KVI_PrerenderSurface& surface = line.ribbonSurface;
        EXPECT_EQ(bool(surface.texture), c.modeAtLoad > 0) << "at loading";
        // Without a size nothing comes back on a device reset either.
        document.ReleaseDeviceResources();
        document.ResetDeviceResources();
        EXPECT_EQ(bool(surface.texture), c.modeAtLoad > 0) << "after a device reset";
        line.ribbonParams.blendMode.value = c.modeAtDraw;
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(mech.release()));
        list[0]->Update(0.1f);
        DrawFrame(list);
        EXPECT_EQ(bool(surface.texture), c.modeAtDraw > 0) << "after a draw";
        const std::vector<D3DCOLOR> px = BackBuffer();
        if (c.modeAtDraw == 0) {
            EXPECT_TRUE(test_support::ColorNear(At(px, 16, 20), 0xFF00FF00u, 3));
        } else if (multiplied.empty()) {
            multiplied = px;
            EXPECT_FALSE(
                test_support::ColorNear(At(px, 16, 20), test_support::GradientPixel(16, 20), 2))
                << "the ribbon multiplied into the frame";
        } else {
            EXPECT_EQ(px, multiplied);
        }
    }
}

}  // namespace
