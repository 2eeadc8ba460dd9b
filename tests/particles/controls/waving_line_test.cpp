// The waving line and the ribbon quad writer: the record, the ribbon's nodes against the wave's
// formulas (straight, quarter-sine bend, the reach cut at the axis length), the mitre and its
// clamp, the head kept over a restart, and the ribbon drawn through the real layer in both
// blends.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/KVI_WavingLine.h"
#include "player/VX_SimpleMesh.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tools/scene_objects/particle_lines.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

D3DXVECTOR3 Mid(const DX_V::PCT& a, const DX_V::PCT& b) {
    return D3DXVECTOR3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}
float Dist(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class WavingLines : public ControlPixels {
protected:
    // The ribbon's node centres: node 0 from the first quad's back edge, then every quad's
    // front edge.
    std::vector<D3DXVECTOR3> Centres() {
        std::vector<D3DXVECTOR3> out;
        const std::uint32_t n = mech->QuadCount(0);
        DX_V::PCT* v = mech->LockLayer(0);
        if (!v || n == 0) return out;
        out.push_back(Mid(v[1], v[3]));
        for (std::uint32_t i = 0; i < n; ++i) out.push_back(Mid(v[4 * i], v[4 * i + 2]));
        mech->UnlockLayer(0);
        return out;
    }
    KVI_WavingLine Line(float x0, float y0, float x1, float y1, unsigned amplitude,
                        unsigned bendRaw) {
        KVI_WavingLine made;
        made.startPoint.value = D3DXVECTOR3(x0, y0, 0);
        made.endPoint.value = D3DXVECTOR3(x1, y1, 0);
        made.width.SetValue(8u);
        made.waveAmplitude.value = amplitude;
        made.bendFactor.SetValue(bendRaw);
        return made;
    }
};

TEST_F(WavingLines, ReadsItsSections) {
    so::WavingLineFields f;
    f.start[0] = 5, f.start[1] = 6, f.end[0] = 50, f.end[1] = 60;
    f.widthRaw = 12, f.widthEnvelope[0] = 20, f.waveAmplitude = 30, f.bendRaw = 40;
    f.showHead = 1, f.headSide = 2.5f, f.headForward = -3;
    f.ribbon.size = 9, f.ribbon.blendMode = 1;
    so::ParticleBlockFields head;
    head.size = 21;
    auto line = Read<KVI_WavingLine>([&](ArchiveWriter& w) { so::WavingLineSection(w, f, head); });
    ASSERT_TRUE(line);
    EXPECT_EQ(line->startPoint.value, D3DXVECTOR3(5, 6, 0));
    EXPECT_EQ(line->endPoint.value, D3DXVECTOR3(50, 60, 0));
    EXPECT_FLOAT_EQ(line->width.Derived(), 12.0f);
    EXPECT_FLOAT_EQ(line->widthEnvelope[0].Derived(), 0.2f);
    EXPECT_EQ(line->waveAmplitude.value, 30u);
    EXPECT_FLOAT_EQ(line->bendFactor.Derived(), 0.4f);
    EXPECT_EQ(line->showHead.value, 1);
    EXPECT_FLOAT_EQ(line->headSide.value, 2.5f);
    EXPECT_FLOAT_EQ(line->headForward.value, -3.0f);
    EXPECT_EQ(line->ribbonParams.size.value, 9u);
    EXPECT_EQ(line->ribbonParams.blendMode.value, 1);
    EXPECT_EQ(line->params.size.value, 21u);
    EXPECT_EQ(line->GetCategory(), 8);
}

TEST_F(WavingLines, WithoutWaveTheRibbonIsTheSegmentInEqualSteps) {
    KVI_WavingLine made = Line(10, 20, 110, 20, 0, 0);
    KVI_WavingLine& c = Build(made);
    c.Update(0.1f);
    ASSERT_EQ(mech->QuadCount(0), 100u);
    DX_V::PCT* v = mech->LockLayer(0);
    ASSERT_TRUE(v);
    for (int i = 0; i < 100; ++i) {
        const DX_V::PCT* q = v + 4 * i;
        // Left edge at +4 (normal (0, 1)), right at -4; u 1 on the left, 0 on the right; the
        // picture repeats every 8 units (no picture: aspect 1).
        EXPECT_NEAR(q[0].x, 10.0f + float(i + 1), 1e-3) << i;
        EXPECT_NEAR(q[0].y, 24.0f, 1e-4) << i;
        EXPECT_NEAR(q[2].y, 16.0f, 1e-4) << i;
        EXPECT_NEAR(q[1].x, 10.0f + float(i), 1e-3) << i;
        EXPECT_EQ(q[0].u, 1.0f);
        EXPECT_EQ(q[2].u, 0.0f);
        EXPECT_NEAR(q[0].v, float(i + 1) / 8.0f, 1e-4) << i;
        EXPECT_NEAR(q[1].v, float(i) / 8.0f, 1e-4) << i;
    }
    mech->UnlockLayer(0);
}

TEST_F(WavingLines, NodesFollowTheWaveAndReachNoFurtherThanTheAxis) {
    struct Case {
        unsigned amplitude, bendRaw;
        bool cutBeforeTheLastSegment;
    };
    for (const Case k : {Case{5, 0, false}, Case{60, 0, true}, Case{40, 60, true}}) {
        SCOPED_TRACE("amplitude " + std::to_string(k.amplitude) + " bend " +
                     std::to_string(k.bendRaw));
        KVI_WavingLine made = Line(0, 0, 0, 100, k.amplitude, k.bendRaw);
        KVI_WavingLine& c = Build(made);
        c.Update(0.1f);
        c.Update(0.3f);
        c.Update(0.5f);
        const double tau = c.WaveTime();
        ASSERT_NEAR(tau, 0.5, 1e-5);
        const std::vector<D3DXVECTOR3> nodes = Centres();
        ASSERT_GE(nodes.size(), 2u);
        // Axis (0, 1): the normal is (-1, 0), so the wave's offset is -x.
        const double W = k.amplitude, K = k.bendRaw / 100.0, pi = 3.1415927;
        float arc = 0;
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
            const double g = double(i) / 100;
            const double side = W * std::sin(g * pi / 2) * std::sin(tau) +
                                0.5 * W * K * (std::cos(g * pi) - std::cos(g * 2 * pi)) *
                                    std::cos(1.7 * tau);
            EXPECT_NEAR(nodes[i].x, -side, 1e-3) << "node " << i;
            EXPECT_NEAR(nodes[i].y, 100 * g, 1e-3) << "node " << i;
            arc += Dist(nodes[i], nodes[i + 1]);
        }
        // The wave's arc is longer than the axis: it is cut short at the axis length, its last
        // node pulled back along the tangent (a wide wave loses whole segments).
        if (k.cutBeforeTheLastSegment)
            EXPECT_LT(nodes.size(), 101u);
        else
            EXPECT_EQ(nodes.size(), 101u);
        EXPECT_NEAR(arc, 100.0f, 1e-2);
        // The head sits on the ribbon's last node.
        const D3DXVECTOR3 h = c.particles[0]->position;
        EXPECT_NEAR(Dist(h, nodes.back()), 0.0f, 1e-3);
    }
}

TEST_F(WavingLines, RibbonQuadKeepsItsWidthAcrossBendsWithAClampedMitre) {
    auto node = [](float x, float y, float dx, float dy) {
        RibbonNode n;
        n.point = D3DXVECTOR3(x, y, 0);
        n.direction = D3DXVECTOR3(dx, dy, 0);
        n.r = 1, n.g = 0.5f, n.b = 0, n.a = 2;  // alpha clamped to 1
        n.SetEdges(4);
        return n;
    };
    struct Case {
        const char* name;
        RibbonNode b;
        float halfWidth;
    };
    const float s45 = std::sqrt(0.5f);
    const Case cases[] = {
        {"straight on", node(10, 0, 1, 0), 2.0f},
        // Arrives along (1, 0) with the node's direction at 45 degrees: the edge lies at
        // 2 / cos 45 from the point.
        {"bend of 45 degrees", node(10, 0, s45, s45), 2.0f / s45},
        // Arrives along the node's normal: the mitre would be unbounded; it is clamped.
        {"sharp turn", node(10, 0, 0, 1), 2.0f * MaxMitre},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RibbonNode a = node(0, 0, 1, 0), b = k.b;
        DX_V::PCT q[4];
        WriteRibbonQuad(a, 4, b, q);
        EXPECT_NEAR(Dist(b.left, b.point), k.halfWidth, 1e-4);
        EXPECT_NEAR(Dist(b.right, b.point), k.halfWidth, 1e-4);
        EXPECT_EQ(q[0].x, b.left.x);
        EXPECT_EQ(q[1].x, a.left.x);
        EXPECT_EQ(q[2].y, b.right.y);
        EXPECT_EQ(q[3].y, a.right.y);
        EXPECT_EQ(q[0].color, 0xFFFF8000u);
        EXPECT_EQ(q[0].u, 1.0f);
        EXPECT_EQ(q[3].u, 0.0f);
    }
    // A step of length 0 takes the previous node's edges.
    RibbonNode a = node(0, 0, 1, 0), b = node(0, 0, 0, 1);
    DX_V::PCT q[4];
    WriteRibbonQuad(a, 10, b, q);
    EXPECT_EQ(b.left, a.left);
    EXPECT_EQ(b.right, a.right);
}

TEST_F(WavingLines, AZeroAxisAndAZeroWidthStayNumbers) {
    KVI_WavingLine made = Line(30, 30, 30, 30, 10, 50);
    made.width.SetValue(0u);
    KVI_WavingLine& c = Build(made);
    c.Update(0.1f);
    c.Update(0.2f);
    DX_V::PCT* v = mech->LockLayer(0);
    ASSERT_TRUE(v);
    for (std::uint32_t i = 0; i < 4 * mech->QuadCount(0); ++i) {
        EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y)) << i;
        EXPECT_TRUE(std::isfinite(v[i].v)) << i;
    }
    mech->UnlockLayer(0);
}

TEST_F(WavingLines, KeepsItsHeadOverARestartThatClears) {
    KVI_WavingLine made = Line(0, 0, 100, 0, 0, 0);
    made.timing.value = 1;
    made.showHead.value = 1;
    made.headForward.value = 5;
    KVI_WavingLine& c = Build(made);
    c.Restart();
    c.Update(0.1f);
    ASSERT_EQ(c.particles.Size(), 1u);
    EXPECT_NEAR(c.particles[0]->position.x, 105.0f, 1e-3);
    EXPECT_EQ(mech->QuadCount(1), 1u);
}

// The head spins at the spin speed itself, one way or the other: its spin factor is exactly
// +1 or -1, whatever the jitter, and a direction other than 0 turns it backwards.
TEST_F(WavingLines, TheHeadsSpinFactorIsPlusOrMinusOne) {
    const struct {
        int direction;
        float factor;
    } cases[] = {{0, 1.0f}, {1, -1.0f}, {2, -1.0f}, {7, -1.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.direction);
        KVI_WavingLine made = Line(0, 0, 100, 0, 0, 0);
        made.showHead.value = 1;
        made.params.spinDirection.value = k.direction;
        made.params.spinJitter.SetValue(100u);  // a random factor anywhere in 0..1
        made.params.rotationMode.value = 2;
        KVI_WavingLine& c = Build(made);
        for (int i = 1; i <= 3; ++i) {
            c.Update(0.1f * float(i));
            ASSERT_EQ(c.particles.Size(), 1u);
            EXPECT_EQ(c.particles[0]->values[ValueSpin], k.factor);
        }
    }
}

TEST_F(WavingLines, DrawnThroughTheLayerInBothBlends) {
    for (int multiply : {0, 1}) {
        SCOPED_TRACE(multiply ? "multiply" : "normal");
        StartLayer();
        KVI_WavingLine made = Line(8, 24, 56, 24, 0, 0);
        made.ribbonParams.colours.colours.value = {0x00FF0000u};  // blue
        made.ribbonParams.blendMode.value = multiply;
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\\\ribbon.png", 4);
        made.ribbonParams.pictures.value = pictures;
        document.textureFramesByLink[LinkKey(pictures.links[0])] =
            OneColourFrames(0xFFFFFFFFu, 4, 4, 0.1f);
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        list[0]->Update(0.1f);
        DrawFrame(list);
        const std::vector<D3DCOLOR> px = BackBuffer();
        const D3DCOLOR on = At(px, 32, 24), g = test_support::GradientPixel(32, 24);
        if (multiply) {
            // The frame below times blue: its blue stays, red and green go.
            EXPECT_LT(d3d9_test::Channel(on, 16), 8u);
            EXPECT_LT(d3d9_test::Channel(on, 8), 8u);
            EXPECT_NEAR(double(d3d9_test::Channel(on, 0)), double(d3d9_test::Channel(g, 0)), 3);
        } else {
            EXPECT_TRUE(test_support::ColorNear(on, 0xFF0000FFu, 3)) << std::hex << on;
        }
        EXPECT_TRUE(test_support::ColorNear(At(px, 32, 8), test_support::GradientPixel(32, 8), 2))
            << "nothing off the ribbon";
        EXPECT_TRUE(test_support::ColorNear(At(px, 60, 24), test_support::GradientPixel(60, 24), 2))
            << "nothing past the line's end";
    }
}

}  // namespace
