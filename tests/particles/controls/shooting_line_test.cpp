// The shooting line and its other name: the records (the old section's exchanged blocks, the
// other name over any version), the tails' quads against their rules (on the path, a constant
// or a swinging offset, width, alpha and repeat along the tail, square edges), a tail growing
// from the path's start and sliding off its end, the heads' course shared by their tails'
// fronts, the bounded pre-warm, and the heads and tails drawn through the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "particles/controls/KVI_ShootingLine.h"
#include "particles/controls/KVI_WavingLine.h"
#include "player/VX_SimpleMesh.h"
#include "scene/DX_SmartPnt.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/SolidPng.h"
#include "tests/support/record_cuts.h"
#include "tests/support/spent_allowance.h"
#include "tools/scene_objects/particle_lines.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

D3DXVECTOR3 Mid(const DX_V::PCT& a, const DX_V::PCT& b) {
    return D3DXVECTOR3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}
D3DXVECTOR3 Pos(const DX_V::PCT& a) { return D3DXVECTOR3(a.x, a.y, a.z); }
float Dist(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class ShootingLines : public ControlPixels {
protected:
    // A straight path at y from x0 to x1 with handles a third of the way along, so that its
    // samples lie at equal steps (3 units for 300).
    static void StraightPath(SplinePath& path, float x0, float x1, float y) {
        path.points.clear();
        for (float x : {x0, x1}) {
            DX_BSplinePnt p;
            p.value = D3DXVECTOR3(x, y, 0);
            p.outHandle.value = D3DXVECTOR3((x1 - x0) / 3, 0, 0);
            p.inHandle.value = D3DXVECTOR3((x0 - x1) / 3, 0, 0);
            path.points.push_back(VX_SafePtr<DX_BSplinePnt>(new DX_BSplinePnt(p)));
        }
    }
    // One shot a second along a straight path at y 24 from x 4 to 60, 8 wide, at speed 40 with
    // tails 26 long; no pre-warm (timing mode 1): the shot fires at the first update.
    static void OneShotAcross(KVI_ShootingLine& made) {
        made.shotCounter.minimum.value = 100;
        made.shotCounter.maximum.value = 100;
        StraightPath(made.path, 4, 60, 24);
        made.width.SetValue(8u);
        made.shotSpeed.SetValue(40u);
        made.tailLength.value = 26;
        made.timing.value = 1;
    }
    // A straight path at y 20 from x0 to x1, tails of width 6 (repeat length 6 without a
    // picture), a clock at speed 1; no pre-warm (timing mode 1) and no shots unless `shoot`.
    KVI_ShootingLine& Make(KVI_ShootingLine& made, float x0 = 0, float x1 = 300,
                           bool shoot = false) {
        StraightPath(made.path, x0, x1, 20);
        made.width.SetValue(6u);
        made.shotSpeed.SetValue(100u);
        made.tailLength.value = 100;
        made.timing.value = 1;
        KVI_ShootingLine& c = Build(made);
        if (!shoot) c.shotCounter.next = 1e9f;
        return c;
    }
    // A tail by hand, of a shot with this offset factor and phase.
    void Shoot(KVI_ShootingLine& c, float factor, float phase) {
        RoutineParticle shot(D3DXVECTOR3(0, 0, 0));
        shot.values[ValuePathOffset] = factor;
        c.MakeTail(phase, shot);
    }
    // Updates in steps of 0.1 s up to time t.
    void RunTo(KVI_ShootingLine& c, float t) {
        for (; clock + 0.05f < t;) {
            clock += 0.1f;
            c.Update(clock);
        }
    }
    std::vector<DX_V::PCT> Tails() { return Vertices(1); }
    // A 4 x 4 white picture under the link, as the document would hold it.
    void WhitePicture(ParticleSysParams& block, const char16_t* path, std::int64_t id) {
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(path, id);
        block.pictures.value = pictures;
        document.textureFramesByLink[LinkKey(pictures.links[0])] =
            OneColourFrames(0xFFFFFFFFu, 4, 4, 0.1f);
    }

    float clock = 0;
};

TEST_F(ShootingLines, RecordsOfBothNamesAndBothVersions) {
    so::ShootingLineFields f;
    f.points = {{0, 0, 0}, {50, 10, 0}, {90, 0, 0}};
    f.ribbon.size = 7;
    f.minimumInterval = 0.25f, f.maximumInterval = 2.5f;
    f.shotSpeedRaw = 120, f.swingWidth = 30, f.tailLength = 80, f.widthRaw = 5;
    f.widthEnvelope[1] = 60, f.swingFrequencyRaw = 50;
    f.showHead = 1, f.headSide = 1.5f, f.headForward = -2;
    so::ParticleBlockFields head;
    head.size = 33;
    struct Case {
        const char* name;
        std::function<void(ArchiveWriter&)> record;
        bool tears;
        int version;
    };
    std::vector<Case> cases;
    for (int v : {1, 2}) {
        cases.push_back({"shooting line",
                         [&f, &head, v](ArchiveWriter& w) {
                             so::ShootingLineFields g = f;
                             g.version = v;
                             so::ShootingLineSection(w, g, head);
                         },
                         false, v});
        // The other name reads whatever its own version says.
        for (int own : {1, 7})
            cases.push_back({"tears",
                             [&f, &head, v, own](ArchiveWriter& w) {
                                 so::ShootingLineFields g = f;
                                 g.version = v;
                                 so::TearsSection(w, g, head, own);
                             },
                             true, v});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " version " + std::to_string(k.version));
        auto line = Read<KVI_ShootingLine>(k.record);
        ASSERT_TRUE(line);
        EXPECT_EQ(dynamic_cast<KVI_Tears*>(line.get()) != nullptr, k.tears);
        EXPECT_EQ(line->GetCategory(), 8);
        ASSERT_EQ(line->path.points.size(), 3u);
        EXPECT_EQ(line->path.points[1]->value, D3DXVECTOR3(50, 10, 0));
        EXPECT_FLOAT_EQ(line->shotCounter.minimum.value, 0.25f);
        EXPECT_FLOAT_EQ(line->shotCounter.maximum.value, 2.5f);
        EXPECT_FLOAT_EQ(line->shotSpeed.Derived(), 120.0f);
        EXPECT_EQ(line->swingWidth.value, 30u);
        EXPECT_EQ(line->tailLength.value, 80u);
        EXPECT_FLOAT_EQ(line->width.Derived(), 5.0f);
        EXPECT_FLOAT_EQ(line->widthEnvelope[1].Derived(), 0.6f);
        EXPECT_FLOAT_EQ(line->swingFrequency.Derived(), 0.01f);
        EXPECT_EQ(line->showHead.value, 1);
        EXPECT_FLOAT_EQ(line->headSide.value, 1.5f);
        EXPECT_FLOAT_EQ(line->headForward.value, -2.0f);
        // An old record keeps the tails' block second: the two are exchanged after loading.
        EXPECT_EQ(line->ribbonParams.size.value, k.version == 1 ? 33u : 7u);
        EXPECT_EQ(line->params.size.value, k.version == 1 ? 7u : 33u);
        std::unique_ptr<KVI_ParticleSystemCtrl> copy(line->Clone());
        EXPECT_EQ(dynamic_cast<KVI_Tears*>(copy.get()) != nullptr, k.tears) << "the clone's class";
    }
}

TEST_F(ShootingLines, CutRecordsOfEitherNameGiveNoObject) {
    so::ShootingLineFields f;
    so::ParticleBlockFields head;
    const std::vector<std::function<void(ArchiveWriter&)>> records = {
        [&](ArchiveWriter& w) { so::ShootingLineSection(w, f, head); },
        [&](ArchiveWriter& w) { so::TearsSection(w, f, head); },
    };
    for (const auto& record : records) {
        ArchiveWriter w;
        record(w);
        test_support::ExpectCutsGiveNoObject(w, test_support::CutsEvery(w.Size() - 1, 5, 0));
    }
}

TEST_F(ShootingLines, TailNodesFollowTheSwingAndCarryWidthAlphaAndRepeat) {
    struct Case {
        const char* name;
        float factor, phase;
        unsigned swingWidth, frequencyRaw;
    };
    const Case cases[] = {
        {"no offset: on the path", 0.0f, 0.7f, 40, 300},
        {"no frequency: a constant offset", 0.5f, 1.0f, 40, 0},
        {"a swing along the path", -0.8f, 0.3f, 30, 100},  // 0.02 radians per unit
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KVI_ShootingLine made;
        made.swingWidth.value = k.swingWidth;
        made.swingFrequency.SetValue(k.frequencyRaw);
        made.widthEnvelope[1].SetValue(50u);  // thinning from half way to nothing at the front
        made.ribbonParams.opacityEnvelope[0].SetValue(50u);  // fading in from the back end
        clock = 0;
        KVI_ShootingLine& c = Make(made);
        Shoot(c, k.factor, k.phase);
        RunTo(c, 2.0f);  // front at 200, back at 100
        ASSERT_EQ(c.tails.size(), 1u);
        const float front = c.tails[0].front->Age();
        ASSERT_NEAR(front, 200.0f, 0.1f);
        const float f = c.swingFrequency.Derived();
        auto offset = [&](float d) {
            return std::cos(d * f + k.phase) * k.factor * float(k.swingWidth);
        };
        const std::vector<DX_V::PCT> q = Tails();
        // Sample nodes every 3 units: the back's node 33 to the front's node 66, plus the end.
        ASSERT_EQ(q.size(), 4u * (66 - 33 + 1));
        for (std::size_t i = 0; i < q.size() / 4; ++i) {
            const DX_V::PCT* v = &q[4 * i];
            const D3DXVECTOR3 b = Mid(v[0], v[2]), a = Mid(v[1], v[3]);
            // Node distance d sits at x d, moved off the path (tangent (1, 0)) to y 20 - offset.
            EXPECT_NEAR(b.y, 20.0f - offset(b.x), 2e-3) << i;
            EXPECT_NEAR(a.y, 20.0f - offset(a.x), 2e-3) << i;
            const float H = 1 - (front - b.x) / 100;
            const float w = H > 0.5f ? (1 - H) / 0.5f * 6 : 6;
            EXPECT_NEAR(Dist(Pos(v[0]), Pos(v[2])), w, 2e-3) << i;
            const float alpha = H < 0.5f ? H / 0.5f : 1;
            EXPECT_NEAR(double(v[0].color >> 24), std::round(alpha * 255), 1.0) << i;
            EXPECT_EQ(v[0].color & 0xFFFFFFu, 0xFFFFFFu) << i;
            EXPECT_NEAR(v[0].v, b.x / 6, 1e-3) << i;
            EXPECT_NEAR(v[1].v, a.x / 6, 1e-3) << i;
            EXPECT_EQ(v[0].u, 1.0f);
            EXPECT_EQ(v[2].u, 0.0f);
            // Every edge but the end's stands square to the segment arriving at its node.
            if (i + 1 < q.size() / 4) {
                const D3DXVECTOR3 s = b - a, e = Pos(v[0]) - Pos(v[2]);
                EXPECT_NEAR((s.x * e.x + s.y * e.y) / (Dist(b, a) * std::max(w, 1e-3f)), 0.0f, 1e-3)
                    << i;
            }
        }
        // The first node is the back end at 100, the last the front at 200.
        EXPECT_NEAR(Mid(q[1], q[3]).x, 100.0f, 0.1f);
        EXPECT_NEAR(Mid(q[q.size() - 4], q[q.size() - 2]).x, 200.0f, 0.1f);
    }
}

TEST_F(ShootingLines, ATailGrowsFromTheStartAndSlidesOffTheEnd) {
    struct Step {
        float time;
        float back, end;
        std::size_t quads;
    };
    // Front at 100 t; back 100 behind it but never before the start; the tail ends at the
    // front, or at the path's last node once the front has passed 300.
    const Step steps[] = {
        {0.5f, 0, 50, 16 - 0 + 1},
        {2.0f, 100, 200, 66 - 33 + 1},
        {3.5f, 250, 300, 99 - 83 + 1},
    };
    KVI_ShootingLine made;
    KVI_ShootingLine& c = Make(made);
    Shoot(c, 0, 0);
    for (const Step& s : steps) {
        SCOPED_TRACE("time " + std::to_string(s.time));
        RunTo(c, s.time);
        ASSERT_EQ(c.tails.size(), 1u);
        const std::vector<DX_V::PCT> q = Tails();
        ASSERT_EQ(q.size(), 4 * s.quads);
        EXPECT_NEAR(Mid(q[1], q[3]).x, s.back, 0.1f);
        EXPECT_NEAR(Mid(q[q.size() - 4], q[q.size() - 2]).x, s.end, 0.1f);
        for (const DX_V::PCT& v : q) EXPECT_NEAR(v.y, 20.0f, 3.0f + 1e-3f);
    }
    // Once the back end passes the end the tail is gone.
    RunTo(c, 4.2f);
    EXPECT_TRUE(c.tails.empty());
    EXPECT_EQ(mech->QuadCount(1), 0u);
}

TEST_F(ShootingLines, HeadsRunAlongThePathWithTheirTailsFronts) {
    for (int points : {2, 1}) {
        SCOPED_TRACE(std::to_string(points) + " path points");
        KVI_ShootingLine made;
        made.swingWidth.value = 40;
        made.swingFrequency.SetValue(200u);
        made.shotCounter.minimum.value = 0.3f;
        made.shotCounter.maximum.value = 0.3f;
        clock = 0;
        KVI_ShootingLine& c = Make(made, 0, 300, true);
        if (points == 1) {
            c.path.points.resize(1);
            c.path.Rebuild();
            c.RebuildSamples();
        }
        RunTo(c, 1.0f);
        if (points == 1) {
            EXPECT_TRUE(c.particles.Empty()) << "no shots without a path";
            EXPECT_TRUE(c.tails.empty());
            continue;
        }
        // A shot at once and one every 0.3 s: four, each with its tail.
        ASSERT_EQ(c.particles.Size(), 4u);
        ASSERT_EQ(c.tails.size(), 4u);
        EXPECT_EQ(mech->QuadCount(0), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const RoutineParticle& head = *c.particles[i];
            const RoutineParticle& front = *c.tails[i].front;
            EXPECT_NEAR(head.Age(), front.Age(), 1e-3) << i;
            EXPECT_NEAR(Dist(head.position, front.position), 0.0f, 1e-3) << i;
            EXPECT_NEAR(head.position.x, head.Age(), 0.01f) << i;
            EXPECT_LE(std::fabs(head.position.y - 20), 40.0f) << i;
        }
        // Heads end at the path's end; their tails run on.
        RunTo(c, 3.3f);
        for (const ParticleHolder& h : c.particles) EXPECT_LE(h->Age(), 300.0f);
        EXPECT_GT(c.tails.size(), c.particles.Size());
        EXPECT_GT(c.tails.front().front->Age(), 300.0f);
    }
}

TEST_F(ShootingLines, PreWarmRunsOneCrossingAndAlwaysEnds) {
    struct Case {
        const char* name;
        unsigned speedRaw;
        float x1;
        int steps;
    };
    const Case cases[] = {
        {"300 units at 100 a second", 100, 300, 30},
        {"a standing shot", 0, 300, 1},
        {"a path of no length", 100, 0, 1},
        {"a crossing longer than the bound", 1, 300, 600},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KVI_ShootingLine made;
        StraightPath(made.path, 0, k.x1, 20);
        made.shotSpeed.SetValue(k.speedRaw);
        made.tailLength.value = 50;
        KVI_ShootingLine& c = Build(made);
        EXPECT_NEAR(c.preWarmSteps, k.steps, 1);
        // The pre-warm fired shots and moved their fronts along.
        if (k.speedRaw > 0 && k.x1 > 0) {
            ASSERT_FALSE(c.tails.empty());
            EXPECT_GT(c.tails.front().front->Age(), 0.0f);
        }
    }
    // Other timing modes clear the heads and leave the tails to run out.
    KVI_ShootingLine made;
    KVI_ShootingLine& c = Make(made, 0, 300, true);
    RunTo(c, 0.5f);
    ASSERT_FALSE(c.particles.Empty());
    const std::size_t tails = c.tails.size();
    c.Restart();
    EXPECT_TRUE(c.particles.Empty());
    EXPECT_EQ(c.tails.size(), tails);
}

TEST_F(ShootingLines, TailsAndWidthZeroStayNumbers) {
    KVI_ShootingLine made;
    made.tailLength.value = 0;
    KVI_ShootingLine& c = Make(made);
    c.width.SetValue(0u);
    Shoot(c, 0.5f, 0);
    RunTo(c, 1.0f);
    const std::vector<DX_V::PCT> q = Tails();
    ASSERT_FALSE(q.empty());
    for (const DX_V::PCT& v : q) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << v.x << " " << v.y;
        EXPECT_TRUE(std::isfinite(v.v));
    }
}

TEST_F(ShootingLines, ARunawayRateOfFireStaysWithinTheCeilings) {
    // Shots every microsecond that crawl along with tails longer than any path: the heads and
    // the tails are held to what the show's allowance gives (before a layer's population), a
    // shot costing its head and its tail's units; the tail quads to the mesh's ceiling.
    KVI_ShootingLine made;
    made.shotCounter.minimum.value = 1e-6f;
    made.shotCounter.maximum.value = 1e-6f;
    made.swingWidth.value = 0xFFFFFFFFu;
    made.swingFrequency.SetValue(0xFFFFFFFFu);
    KVI_ShootingLine& c = Make(made, 0, 300, true);
    c.shotSpeed.SetValue(1u);
    c.tailLength.value = 0xFFFFFFFFu;
    RunTo(c, 0.8f);
    const std::size_t shot = 1 + c.TailUnits();
    // The path's samples hold a sixteenth of a unit each; the shots have the rest.
    const std::size_t parts = 16 * ShowAllowance::Shared().Total() - c.sampleAccount.Held();
    EXPECT_EQ(c.tails.size(), parts / (16 * shot));
    EXPECT_EQ(c.particles.Size(), c.tails.size());
    EXPECT_EQ(c.liveAccount.Held(), c.LiveUnits());
    EXPECT_LE(mech->QuadCount(1), VX_IndexedMesh<DX_V::PCT>::MaxQuads);
    const std::vector<DX_V::PCT> q = Tails();
    ASSERT_FALSE(q.empty());
    for (std::size_t i = 0; i < q.size(); i += 97)
        EXPECT_TRUE(std::isfinite(q[i].x) && std::isfinite(q[i].y) && std::isfinite(q[i].v)) << i;
}

TEST_F(ShootingLines, TailsCountInTheShowsAllowanceAndThePreWarmInTheSharedTime) {
    // A tail costs its two ends and, beyond them, its ribbon's fill and quads.
    {
        KVI_ShootingLine made;
        KVI_ShootingLine& c = Make(made);
        const struct {
            unsigned width, length;
            std::size_t units;
        } cases[] = {
            {6, 100, 2},    // 600 pixels and 34 quads: the two ends' upkeep
            {100, 300, 9},  // 30,000 pixels over the whole path: 1 + 7.3 + 0.4
            {0xFFFFFFFFu, 300, ShowAllowance::ShowUnits - 1},  // still one shot may fire
        };
        for (const auto& k : cases) {
            c.width.SetValue(k.width);
            c.tailLength.value = k.length;
            EXPECT_EQ(c.TailUnits(), k.units) << k.width << " x " << k.length;
        }
    }
    // Fifteen other objects hold the whole allowance: the shots and their tails, which never
    // leave the path here, grow to half an even share and stay there.
    {
        const allowance_test::SpentAllowance others(15);
        KVI_ShootingLine made;
        made.shotCounter.minimum.value = 1e-3f;
        made.shotCounter.maximum.value = 1e-3f;
        KVI_ShootingLine& c = Make(made, 0, 300, true);
        c.shotSpeed.SetValue(1u);
        c.tailLength.value = 0xFFFFFFFFu;
        RunTo(c, 1.0f);
        const std::size_t share = allowance_test::HalfShare(), shot = 1 + c.TailUnits();
        EXPECT_LE(c.LiveUnits(), share);
        EXPECT_GT(c.LiveUnits() + shot, share);
        EXPECT_EQ(c.tails.size(), c.LiveUnits() / shot);
        EXPECT_EQ(c.liveAccount.Held(), c.LiveUnits());
    }
    // A pre-warm once the controls' pre-warms have spent the shared time runs its first step
    // only; after a pause, all of its crossing.
    KVI_ShootingLine made;
    StraightPath(made.path, 0, 300, 20);
    made.shotSpeed.SetValue(1u);
    made.tailLength.value = 50;
    const auto now = PreWarmAllowance::Clock::now();
    PreWarmAllowance::Shared().Spend(
        now, now + std::chrono::duration_cast<PreWarmAllowance::Clock::duration>(
                       PreWarmAllowance::Burst * 2));
    EXPECT_EQ(Build(made).preWarmSteps, 1);
    std::this_thread::sleep_for(PreWarmAllowance::RefillGap * 1.2);
    EXPECT_NEAR(Build(made).preWarmSteps, 600, 1) << "a minute's steps of a tenth";
}

// A hundred lines of 1,000 path points: their paths' samples, sampled once, drawn along by
// the tails and walked by the shots, share the show's allowance with the shots, and every line
// still fires.
TEST_F(ShootingLines, ManyLongLinesAllStillShoot) {
    const std::size_t before = ShowAllowance::Shared().Live();
    std::vector<std::unique_ptr<KVI_ParticleSystemMech>> built;
    std::vector<KVI_ShootingLine*> lines;
    for (int i = 0; i < 100; ++i) {
        KVI_ShootingLine made;
        OneShotAcross(made);
        made.shotCounter.minimum.value = 10;
        made.shotCounter.maximum.value = 10;
        made.path.points.clear();
        for (int k = 0; k < 1000; ++k) {
            VX_SafePtr<DX_BSplinePnt> p(new DX_BSplinePnt());
            p->value = D3DXVECTOR3(0.3f * float(k), 20.0f + float(k % 2) * 4.0f + float(i % 10), 0);
            made.path.points.push_back(std::move(p));
        }
        built.emplace_back(static_cast<KVI_ParticleSystemMech*>(made.CreateRenderObject()));
        lines.push_back(&dynamic_cast<KVI_ShootingLine&>(*built.back()->Control()));
    }
    for (float t = 0.1f; t < 1.05f; t += 0.1f)
        for (KVI_ShootingLine* c : lines) c->Update(t);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_GT(lines[i]->tails.size(), 0u) << "line " << i;
        EXPECT_GE(lines[i]->samples.size(), 1000u) << "line " << i;
        EXPECT_TRUE(lines[i]->path.samples.empty()) << "line " << i << " sampled once";
    }
    EXPECT_EQ(lines[0]->samples.size(), 15985u) << "the first at 16 steps a segment";
    EXPECT_LE(ShowAllowance::Shared().Live() - before, ShowAllowance::ShowUnits * 3 / 2);
}

TEST_F(ShootingLines, HeadsShowOnlyWhenAskedTheTailsAlways) {
    for (int showHead : {0, 1}) {
        SCOPED_TRACE(showHead ? "heads shown" : "heads hidden");
        StartLayer();
        KVI_ShootingLine made;
        made.showHead.value = showHead;
        made.ribbonParams.colours.colours.value = {0x0000FF00u};  // green tails
        made.params.colours.colours.value = {0x000000FFu};        // red heads
        made.params.size.value = 10;
        WhitePicture(made.ribbonParams, u"Q:\\\\tail.png", 6);
        WhitePicture(made.params, u"Q:\\\\head.png", 7);
        OneShotAcross(made);
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        for (int i = 1; i <= 10; ++i) list[0]->Update(0.1f * float(i));
        // Front at 40 along (x 44), back at 14 along (x 18).
        DrawFrame(list);
        const std::vector<D3DCOLOR> px = BackBuffer();
        EXPECT_TRUE(test_support::ColorNear(At(px, 30, 24), 0xFF00FF00u, 3))
            << std::hex << At(px, 30, 24);
        EXPECT_TRUE(test_support::ColorNear(At(px, 10, 24), test_support::GradientPixel(10, 24), 2))
            << "nothing behind the back end";
        EXPECT_TRUE(test_support::ColorNear(At(px, 30, 10), test_support::GradientPixel(30, 10), 2))
            << "nothing beside the tail";
        const D3DCOLOR ahead = At(px, 47, 24);
        if (showHead)
            EXPECT_TRUE(test_support::ColorNear(ahead, 0xFFFF0000u, 3)) << std::hex << ahead;
        else
            EXPECT_TRUE(test_support::ColorNear(ahead, test_support::GradientPixel(47, 24), 2))
                << std::hex << ahead;
    }
}

// A head that glows over the frame drawn so far (with no glow to add) blends over it: the
// transparent border of its picture leaves the frame below as it was, for the shooting line's
// heads and the waving line's head alike.
// A copy of a line with shots in flight runs on after its source is gone: its shots walk its
// own path.
TEST_F(ShootingLines, ACopyWithShotsInFlightOutlivesItsSource) {
    KVI_ShootingLine made;
    made.shotCounter.minimum.value = 0.2f;
    made.shotCounter.maximum.value = 0.2f;
    KVI_ShootingLine& c = Make(made, 0, 300, true);
    RunTo(c, 1.0f);
    ASSERT_FALSE(c.particles.Empty());
    std::unique_ptr<KVI_ParticleSystemCtrl> copy(c.Clone());
    mech.reset();
    auto& line = static_cast<KVI_ShootingLine&>(*copy);
    for (int i = 1; i <= 10; ++i) line.Step(0.1f);
    ASSERT_FALSE(line.particles.Empty());
    for (const auto& p : line.particles) {
        EXPECT_NEAR(p->position.y, 20.0f, 1e-3f) << "on the copy's path";
        EXPECT_GE(p->position.x, 0.0f);
        EXPECT_LE(p->position.x, 300.0f);
    }
}

// A ribbon repeats its picture along its length and spans it across its width: a picture whose
// sides are not powers of two covers the ribbon all over, with no stripe of its texture's
// padding, on the shooting line's tails and the waving line alike.
TEST_F(ShootingLines, RibbonsOfAPictureOfAnySizeCoverTheirWholeArea) {
    const std::vector<std::uint32_t> white(48 * 20, 0xFFFFFFFFu);
    const std::vector<std::uint8_t> png = test_support::PixelsPng(48, 20, white);
    auto picture = [&](ParticleSysParams& block) {
        block.colours.colours.value = {0x00FF0000u};  // blue
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\band.png", 11);
        block.pictures.value = pictures;
        ImageData image;
        image.Assign(png.data(), png.size());
        document.imageDataByLink[LinkKey(pictures.links[0])] = {image};
    };
    const struct {
        const char* what;
        std::function<KVI_RenderObj*()> make;
        UINT from, to;  // the ribbon's stretch along y 24
    } lines[] = {
        {"shooting",
         [&] {
             KVI_ShootingLine made;
             picture(made.ribbonParams);
             OneShotAcross(made);
             return made.CreateRenderObject();
         },
         20, 42},
        {"waving",
         [&] {
             KVI_WavingLine made;
             made.startPoint.value = D3DXVECTOR3(8, 24, 0);
             made.endPoint.value = D3DXVECTOR3(56, 24, 0);
             made.width.SetValue(8u);
             picture(made.ribbonParams);
             return made.CreateRenderObject();
         },
         10, 54},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        StartLayer();
        document.textureFramesByLink.clear();
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(line.make()));
        for (int i = 1; i <= 10; ++i) list[0]->Update(0.1f * float(i));
        DrawFrame(list);
        const std::vector<D3DCOLOR> px = BackBuffer();
        for (UINT x = line.from; x <= line.to; ++x)
            for (UINT y : {22u, 24u, 26u})
                EXPECT_TRUE(test_support::ColorNear(At(px, x, y), 0xFF0000FFu, 3))
                    << x << ", " << y << ": " << std::hex << At(px, x, y);
    }
}

TEST_F(ShootingLines, HeadsGlowingOverTheScreenLeaveTheFrameAroundThem) {
    // 8 x 8 head picture: an opaque white centre of 4 x 4 in a transparent border.
    std::vector<D3DCOLOR> dot(64, 0x00000000u);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) dot[std::size_t(y * 8 + x)] = 0xFFFFFFFFu;
    auto head = [&](ParticleSysParams& block) {
        block.colours.colours.value = {0x000000FFu};  // red
        block.size.value = 16;
        block.glowMode.value = 2;
        block.glowBrightness.SetValue(0u);
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\dot.png", 9);
        block.pictures.value = pictures;
        document.textureFramesByLink[LinkKey(pictures.links[0])] = OneTextureFrames(8, 8, dot);
    };
    const struct {
        const char* what;
        std::function<KVI_RenderObj*()> make;
    } lines[] = {
        {"shooting",
         [&] {
             KVI_ShootingLine made;
             made.showHead.value = 1;
             head(made.params);
             WhitePicture(made.ribbonParams, u"Q:\\tail.png", 6);
             made.ribbonParams.colours.transparency.SetValue(100u);  // an unseen tail
             OneShotAcross(made);
             return made.CreateRenderObject();
         }},
        {"waving",
         [&] {
             KVI_WavingLine made;
             made.startPoint.value = D3DXVECTOR3(8, 24, 0);
             made.endPoint.value = D3DXVECTOR3(32, 24, 0);
             made.width.SetValue(0u);  // no ribbon
             made.showHead.value = 1;
             head(made.params);
             WhitePicture(made.ribbonParams, u"Q:\\tail.png", 6);
             return made.CreateRenderObject();
         }},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        StartLayer();
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(line.make()));
        for (int i = 1; i <= 10; ++i) list[0]->Update(0.1f * float(i));
        auto* control = static_cast<KVI_ParticleSystemMech*>(list[0].Get())->Control();
        ASSERT_FALSE(control->particles.Empty());
        const D3DXVECTOR3 at = control->particles[0]->position;
        const UINT x = UINT(std::lround(at.x)), y = UINT(std::lround(at.y));
        ASSERT_TRUE(x >= 8 && x + 8 < W && y >= 8 && y + 8 < H) << at.x << ", " << at.y;
        DrawFrame(list);
        const std::vector<D3DCOLOR> px = BackBuffer();
        EXPECT_TRUE(test_support::ColorNear(At(px, x, y), 0xFFFF0000u, 3))
            << std::hex << At(px, x, y);
        for (UINT cx : {x - 6, x + 6})
            for (UINT cy : {y - 6, y + 6})
                EXPECT_TRUE(
                    test_support::ColorNear(At(px, cx, cy), test_support::GradientPixel(cx, cy), 3))
                    << "inside the head's quad, off its picture: " << std::hex << At(px, cx, cy);
    }
}

}  // namespace
