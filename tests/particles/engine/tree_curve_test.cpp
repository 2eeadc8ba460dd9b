// The curve leaf: the samples of a stripe (normals, distances, mitres, bend side), the width and
// alpha profiles over the start, middle and end parts, the band's vertices and indices read back
// from its counted mesh, its archive section, and a tree with a curve leaf drawn through the real
// backend.
#include <gtest/gtest.h>

#include <memory>

#include "engine_fixture.h"
#include "engine_support.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSTree_Curve.h"
#include "tests/scene/RecordingStream.h"

using namespace test_support;

namespace {

ParticleList Points(const std::vector<D3DXVECTOR3>& at) {
    ParticleList points;
    for (const D3DXVECTOR3& p : at) points.emplace_back(new TransformParticle(p));
    return points;
}

VX_SafePtr<KVI_VGraph> Line(std::vector<KVI_VGraph_Line::Point> points) {
    auto* line = new KVI_VGraph_Line();
    line->SetPoints(points);
    return VX_SafePtr<KVI_VGraph>(line);
}

// A red curve leaf 40 long and `width` wide over a straight line physics of four segments, its
// stripes at full scale and opacity, spawned through a point geometry.
KVI_PSTree_Curve* RedLineCurve(unsigned width) {
    auto* line = new KVI_PtclSysPhys_LineCurv();
    line->pointCount.AssignValue(4u);
    line->scaleGroup.value.SetValue(1u);
    line->opacityGroup.value.SetValue(1u);
    auto* curve = new KVI_PSTree_Curve();
    curve->physics = VX_SafePtr<KVI_PtclSys_Physics>(line);
    curve->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
    curve->middleLength.AssignValue(40u);
    curve->width.AssignValue(width);
    curve->colour.colours.value = {0x000000FFu, 0x000000FFu};  // red
    return curve;
}

// A stem of one particle of scale 1 at its parent, holding `child`.
KVI_PSTree_Stem* OneParticleStem(VX_SafePtr<KVI_PSTree_Node> child) {
    auto* stem = new KVI_PSTree_Stem();
    auto* point = new KVI_PSGeometry_Point();
    point->size.value.SetValue(100u);
    stem->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(point);
    stem->children.value.push_back(child);
    return stem;
}

// A curve leaf with a straight line physics of `segments` segments and one stripe for a parent
// at `at`, its root's shape values given (width factor, length scale, start trim, end trim).
struct OneStripe {
    OneStripe(unsigned segments, const D3DXVECTOR3& at, const float shape[4]) {
        auto* line = new KVI_PtclSysPhys_LineCurv();
        line->pointCount.AssignValue(segments);
        curve.physics = VX_SafePtr<KVI_PtclSys_Physics>(line);
        curve.selector.Select(0, curve.physics);
        parent = ParticleHolder(new TransformParticle(at));
        curve.SpawnFor({parent});
        root().color = D3DXVECTOR3(255, 0, 0);
        for (int i = 0; i < 4; ++i) root().shapeValues[i] = shape[i];
    }
    TransformParticle& root() { return *curve.Curves()->stripes.at(0).root; }
    ParticleList& points() { return curve.Curves()->stripes.at(0).points->particles; }

    KVI_PSTree_Curve curve;
    ParticleHolder parent;
};

class TreeCurve : public engine_test::EnginePixels {
protected:

    // Over a black layer: `root` in the middle of the view with one stem carrying a red line
    // curve 16 wide whose inner glow is green at `quality`, set up with its effect, and the
    // mesh made of it. Returns the curve.
    KVI_PSTree_Curve* GlowingCurveTree(KVI_PSTree_Root& root,
                                       std::unique_ptr<KVI_PtclSys_Mesh>& mesh, unsigned quality) {
        StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF000000); });
        root.keepGuid = true;
        root.position.value = D3DXVECTOR3(32, 24, 0);
        KVI_PSTree_Curve* curve = RedLineCurve(16);
        curve->innerGlow.quality.AssignValue(quality);
        curve->innerGlow.glowColour.AssignValue(0x0000FF00);  // green, opaque
        root.children.value.push_back(
            VX_SafePtr<KVI_PSTree_Node>(OneParticleStem(VX_SafePtr<KVI_PSTree_Node>(curve))));
        mesh = std::make_unique<KVI_PtclSys_Mesh>(root.Clone());
        root.Setup();
        GiveTexture(*curve);
        if (!root.effect) document.GetEffect(root.effect, root.effectFile);
        return curve;
    }

    static std::vector<DX_V::PCT> Vertices(CountedMesh& mesh) {
        return EnginePixels::Vertices(mesh, mesh.vertices.vertexCount);
    }
    static std::vector<std::uint16_t> Indices(CountedMesh& mesh) {
        void* data = nullptr;
        EXPECT_EQ(mesh.indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
        const auto* i = static_cast<const std::uint16_t*>(data);
        std::vector<std::uint16_t> out(i, i + 3 * mesh.primitives);
        mesh.indexBuffer->Unlock();
        return out;
    }
};

}  // namespace

TEST(TreeCurveSamples, NormalsDistancesMitresAndBendSide) {
    // A straight stripe: the inner vector is minus the normal everywhere.
    std::vector<KVI_PSTree_Curve::Sample> s =
        KVI_PSTree_Curve::BuildSamples(Points({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}}), true);
    ASSERT_EQ(s.size(), 4u);
    const float us[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(s[i].u, us[i]);
        engine_test::ExpectNear(s[i].normalIn, D3DXVECTOR3(0, -1, 0));
        engine_test::ExpectNear(s[i].normalOut, D3DXVECTOR3(0, -1, 0));
        engine_test::ExpectNear(s[i].inner, D3DXVECTOR3(0, 1, 0));
        EXPECT_TRUE(s[i].flip);
    }
    // Not normalised: u is the length along the curve in curve units.
    s = KVI_PSTree_Curve::BuildSamples(Points({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}}), false);
    EXPECT_FLOAT_EQ(s[3].u, 4.0f);

    // A right-angle turn to the left (+y): the sample at the corner keeps its normals (the
    // turn's cross product is positive) and its inner vector points into the turn, the mitre
    // (-1, 1) of the two offset edges.
    s = KVI_PSTree_Curve::BuildSamples(Points({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}), false);
    ASSERT_EQ(s.size(), 3u);
    engine_test::ExpectNear(s[1].normalIn, D3DXVECTOR3(0, -1, 0));
    engine_test::ExpectNear(s[1].normalOut, D3DXVECTOR3(1, 0, 0));
    engine_test::ExpectNear(s[1].inner, D3DXVECTOR3(-1, 1, 0));
    EXPECT_TRUE(s[1].flip);
    engine_test::ExpectNear(s[2].inner, D3DXVECTOR3(-1, 0, 0));
    // The same turn to the right (-y) flips the corner's side.
    s = KVI_PSTree_Curve::BuildSamples(Points({{0, 0, 0}, {2, 0, 0}, {2, -2, 0}}), false);
    engine_test::ExpectNear(s[1].normalIn, D3DXVECTOR3(0, 1, 0));
    engine_test::ExpectNear(s[1].normalOut, D3DXVECTOR3(1, 0, 0));
    engine_test::ExpectNear(s[1].inner, D3DXVECTOR3(-1, -1, 0));
    EXPECT_FALSE(s[1].flip);
    // Fewer than two points make no samples; two points in one place make no NaN.
    EXPECT_TRUE(KVI_PSTree_Curve::BuildSamples(Points({{1, 1, 0}}), true).empty());
    s = KVI_PSTree_Curve::BuildSamples(Points({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}), true);
    for (const auto& x : s) EXPECT_TRUE(engine_test::Finite(x.inner) && std::isfinite(x.u));
}

TEST(TreeCurveProfile, StartMiddleAndEndParts) {
    KVI_PSTree_Curve curve;
    curve.widthGraphs[0].SetValue(Line({{0, 2}, {1, 2}}));  // middle: 2
    curve.widthGraphs[1].SetValue(Line({{0, 1}, {1, 0}}));  // end: 1 - x
    curve.widthGraphs[2].SetValue(Line({{0, 0}, {1, 1}}));  // start: x
    TransformParticle R;
    struct Case {
        const char* what;
        unsigned start, end, middle;
        float scale, u, expected;
    } cases[] = {
        {"in the start part", 20, 20, 60, 1.0f, 0.1f, 0.5f},
        {"in the middle", 20, 20, 60, 1.0f, 0.5f, 2.0f},
        {"in the end part", 20, 20, 60, 1.0f, 0.9f, 0.5f},
        {"the length scale shortens the middle", 20, 20, 60, 0.5f, 0.9f, 0.25f},
        {"shorter than its ends: start times end", 50, 50, 0, 0.5f, 0.5f, 0.25f},
        {"no start part", 0, 20, 80, 1.0f, 0.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        curve.startLength.AssignValue(c.start);
        curve.endLength.AssignValue(c.end);
        curve.middleLength.AssignValue(c.middle);
        R.shapeValues[1] = c.scale;
        EXPECT_NEAR(curve.Profile(curve.widthGraphs, R, c.u), c.expected, 1e-5f);
    }
}

TEST_F(TreeCurve, TheBandsVerticesIndicesAndTrims) {
    struct Case {
        const char* what;
        float startTrim, endTrim;
        // x of the written samples (offsets from the stripe's root, band length 100).
        std::vector<float> xs;
    } cases[] = {
        {"whole", 0.0f, 1.0f, {-50, -25, 0, 25, 50}},
        {"the middle half, ends exactly at the trims", 0.25f, 0.75f, {-25, 0, 25, 25}},
        // The first sample at or past the start trim is moved back to it, the first past the
        // end trim back to that.
        {"trimmed between points", 0.3f, 0.7f, {-20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float shape[4] = {1.0f, 1.0f, c.startTrim, c.endTrim};
        OneStripe one(4, D3DXVECTOR3(100, 200, 0), shape);
        one.curve.middleLength.AssignValue(100u);
        one.curve.width.AssignValue(10u);
        one.curve.colour.transparency.SetValue(0u);
        CountedMesh mesh;
        one.curve.WriteBands(mesh);
        const std::size_t n = c.xs.size();
        ASSERT_EQ(mesh.primitives, int(5 * n - 5));
        ASSERT_EQ(mesh.vertices.vertexCount, UINT(4 * n));
        const std::vector<DX_V::PCT> v = Vertices(mesh);
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            // A straight band: vertex 0 on one edge, vertex 1 on the curve, 2 and 3 together on
            // the other edge, half the width (5) away.
            EXPECT_NEAR(v[4 * i + 1].x, 100 + c.xs[i], 1e-3f);
            EXPECT_NEAR(v[4 * i + 1].y, 200, 1e-3f);
            EXPECT_NEAR(v[4 * i + 0].y, 205, 1e-3f);
            EXPECT_NEAR(v[4 * i + 2].y, 195, 1e-3f);
            EXPECT_NEAR(v[4 * i + 3].y, 195, 1e-3f);
            EXPECT_NEAR(v[4 * i + 2].x, v[4 * i + 3].x, 1e-3f);
            EXPECT_EQ(v[4 * i].color, 0xFFFF0000u);
            // Across: left, middle, right of the cell; along: u x length / tile length (10).
            EXPECT_FLOAT_EQ(v[4 * i + 0].u, one.root().spriteCell[2]);
            EXPECT_FLOAT_EQ(v[4 * i + 1].u, one.root().spriteCell[2] + 0.5f);
            EXPECT_NEAR(v[4 * i + 2].v, (c.xs[i] + 50) / 10.0f, 1e-3f);
        }
        const std::vector<std::uint16_t> idx = Indices(mesh);
        for (std::size_t k = 0; k + 1 < n; ++k) {
            // The segment's five triangles over its vertices from 4 k on.
            std::vector<std::uint16_t> expected;
            for (int offset : {0, 4, 5, 0, 1, 5, 1, 5, 6, 1, 3, 6, 6, 5, 7})
                expected.push_back(std::uint16_t(4 * k + offset));
            EXPECT_EQ(std::vector<std::uint16_t>(idx.begin() + 15 * k, idx.begin() + 15 * k + 15),
                      expected)
                << "segment " << k;
        }
    }

    // The right cell of two, of a picture covering 0.75 of its texture's width: across the
    // band from 0.375 to 0.75, the middle at 0.5625.
    const float whole[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    OneStripe one(4, D3DXVECTOR3(100, 200, 0), whole);
    one.curve.middleLength.AssignValue(100u);
    one.curve.width.AssignValue(10u);
    GiveTexture(one.curve);
    one.curve.texture.frameSets[0].uExtent = 0.75f;
    const float cell[4] = {0.5f, 1.0f, 0.5f, 0.0f};
    std::copy(cell, cell + 4, one.root().spriteCell);
    CountedMesh mesh;
    one.curve.WriteBands(mesh);
    const std::vector<DX_V::PCT> v = Vertices(mesh);
    ASSERT_GE(v.size(), 4u);
    EXPECT_FLOAT_EQ(std::min(v[0].u, v[2].u), 0.375f);
    EXPECT_FLOAT_EQ(std::max(v[0].u, v[2].u), 0.75f);
    EXPECT_FLOAT_EQ(v[1].u, 0.5625f);
}

TEST_F(TreeCurve, ASecondStripeContinuesTheIndicesAndABendSwapsTheSides) {
    const float shape[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    OneStripe one(2, D3DXVECTOR3(0, 0, 0), shape);
    one.curve.middleLength.AssignValue(10u);
    one.curve.SpawnFor({ParticleHolder(new TransformParticle(D3DXVECTOR3(50, 0, 0)))});
    auto& stripes = one.curve.Curves()->stripes;
    ASSERT_EQ(stripes.size(), 2u);
    for (int i = 0; i < 4; ++i) stripes[1].root->shapeValues[i] = shape[i];
    // The second stripe bends at its middle point: that sample's flip is clear.
    stripes[1].points->particles[1]->position = D3DXVECTOR3(0.5f, 0.5f, 0);
    CountedMesh mesh;
    one.curve.WriteBands(mesh);
    ASSERT_EQ(mesh.primitives, 20);
    const std::vector<std::uint16_t> idx = Indices(mesh);
    // Second stripe, first segment: B = 12 (after the first stripe's 3 samples), flips differ.
    const std::vector<std::uint16_t> bent = {12, 18, 17, 12, 13, 17, 13, 17,
                                             16, 13, 15, 16, 18, 17, 19};
    EXPECT_EQ(std::vector<std::uint16_t>(idx.begin() + 30, idx.begin() + 45), bent);
    // A stripe under one point, or a leaf without stripes, draws nothing.
    one.curve.Curves()->stripes.resize(1);
    one.points().resize(1);
    one.curve.WriteBands(mesh);
    EXPECT_EQ(mesh.primitives, 0);
}

TEST_F(TreeCurve, UnderTheRootNoStripeUnderAStemOnePerStemParticleDrawnWhereTheStemIs) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF000000); });
    KVI_PSTree_Root root;
    root.keepGuid = true;
    root.position.value = D3DXVECTOR3(32, 24, 0);
    KVI_PSTree_Curve* curve = RedLineCurve(10);
    VX_SafePtr<KVI_PSTree_Node> direct(curve);

    // Directly under the root the curve spawns through its geometry: no stripe.
    root.children.value.push_back(direct);
    root.Setup();
    EXPECT_TRUE(curve->Curves()->stripes.empty());
    root.children.value.clear();

    root.children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(OneParticleStem(direct)));
    KVI_PtclSys_Mesh mesh(root.Clone());
    root.Setup();
    ASSERT_EQ(curve->Curves()->stripes.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(Run(root, mesh, {curve}));
    ASSERT_EQ(mesh.meshes.size(), 1u);
    ASSERT_EQ(mesh.meshes[0].primitives, 20);
    const std::vector<D3DCOLOR> pixels = DrawTree(root, mesh);
    // The band: 40 long across the stem's particle, 10 wide.
    for (UINT x : {16u, 32u, 48u}) {
        SCOPED_TRACE(x);
        EXPECT_GT((At(pixels, x, 24) >> 16) & 0xFF, 0xC0u) << "on the band";
        EXPECT_LT((At(pixels, x, 24) >> 8) & 0xFF, 0x10u);
    }
    EXPECT_LT((At(pixels, 32, 12) >> 16) & 0xFF, 0x10u) << "beside it";
    EXPECT_LT((At(pixels, 6, 24) >> 16) & 0xFF, 0x10u) << "past its start";
    EXPECT_LT((At(pixels, 58, 24) >> 16) & 0xFF, 0x10u) << "past its end";
}

TEST(TreeCurveArchive, AStoredCurveReadsBackAndAnOldOneTakesItsWidthFromThePhysics) {
    KVI_PSTree_Curve stored;
    stored.geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
    stored.texture.SetValue(VX_SafePtr<KVI_TextureSRC>(new KVI_SoftCircleTex()));
    auto* line = new KVI_PtclSysPhys_LineCurv();
    line->pointCount.AssignValue(7u);
    stored.physics = VX_SafePtr<KVI_PtclSys_Physics>(line);
    stored.selector.Select(3, stored.physics);
    stored.middleLength.AssignValue(120u);
    stored.endLength.AssignValue(15u);
    stored.startLength.AssignValue(25u);
    stored.widthGraphs[1].SetValue(Line({{0, 1}, {1, 0}}));
    stored.width.AssignValue(33u);
    stored.normalise.AssignValue(0);
    stored.innerGlow.quality.AssignValue(20u);
    stored.innerGlow.glowColour.AssignValue(0x00123456);
    stored.innerGlow.glowColour.transparency.SetValue(40u);
    stored.size.AssignValue(9u);
    const std::unique_ptr<KVI_PSTree_Curve> read =
        engine_test::StoredAndRead<KVI_PSTree_Curve>(stored, &VX_IOF_Archive::ReadTreeNode);
    ASSERT_TRUE(read);
    KVI_PSTree_Curve* back = read.get();
    EXPECT_EQ(back->selector.value, 3);
    auto* backLine = dynamic_cast<KVI_PtclSysPhys_LineCurv*>(back->physics.Get());
    ASSERT_NE(backLine, nullptr);
    EXPECT_EQ(backLine->pointCount.value, 7u);
    EXPECT_EQ(back->selector.objects.at(1).Get() != nullptr, true) << "the default fractal stays";
    EXPECT_EQ(back->middleLength.value, 120u);
    EXPECT_EQ(back->endLength.value, 15u);
    EXPECT_EQ(back->startLength.value, 25u);
    EXPECT_NEAR(back->widthGraphs[1].value->Evaluate(0.25f), 0.75f, 1e-5f);
    EXPECT_EQ(back->width.value, 33u);
    EXPECT_EQ(back->normalise.value, 0);
    EXPECT_EQ(back->innerGlow.quality.value, 20u);
    EXPECT_EQ(back->innerGlow.glowColour.value, 0x00123456u);
    EXPECT_EQ(back->innerGlow.glowColour.transparency.value, 40u);
    EXPECT_EQ(back->size.value, 9u);

    // Version 1: one physics object, selected under 2 when it is no fractal; the width comes
    // from the physics' width group, which goes back to 1.
    scene_test::Recording old;
    {
        VX_IOF_Virtual& out = *old.archive.Stream();
        auto header = [&](const char16_t* name, std::int32_t version) {
            const kvi_string n = name;
            out.WriteWString(&n);
            out.WriteInt(&version);
        };
        header(u"KVI_PSTree_Curve", 1);
        KVI_PtclSysPhys_LineCurv physics;
        physics.widthGroup.value.SetValue(17u);
        physics.Store(old.archive);
        for (std::uint32_t length : {10u, 20u, 30u}) out.WriteUInt(&length);
        KVI_VGraph_Const one;
        for (int i = 0; i < 6; ++i) one.Store(old.archive);
        stored.StoreLeafSection(old.archive);
    }
    scene_test::Reading r1(old.Bytes());
    std::unique_ptr<KVI_PSTree_Node> oldRead(r1->ReadTreeNode());
    back = dynamic_cast<KVI_PSTree_Curve*>(oldRead.get());
    ASSERT_NE(back, nullptr) << r1->Error();
    EXPECT_EQ(r1->Remaining(), 0u);
    EXPECT_EQ(back->selector.value, 2);
    ASSERT_NE(back->Curves(), nullptr);
    EXPECT_EQ(back->width.value, 17u);
    EXPECT_EQ(back->Curves()->widthGroup.value.value, 1u);
    EXPECT_EQ(back->normalise.value, 1) << "the default";
}

TEST_F(TreeCurve, TheInnerGlowTintsTheBandInsideItsEdges) {
    struct Case {
        const char* what;
        unsigned quality;
        bool tinted;
    } cases[] = {{"no inner glow", 0, false}, {"inner glow", 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVI_PSTree_Root root;
        std::unique_ptr<KVI_PtclSys_Mesh> made;
        KVI_PSTree_Curve* curve = GlowingCurveTree(root, made, c.quality);
        ASSERT_TRUE(root.effect);
        KVI_PtclSys_Mesh& mesh = *made;
        if (c.tinted) {
            ASSERT_TRUE(curve->innerGlow.maskTexture) << "sized by the view";
        }
        root.Update(1.0f, &mesh);
        root.Update(1.05f, &mesh);
        const std::vector<D3DCOLOR> pixels = DrawTree(root, mesh);
        // The band covers y 16..32; just inside its edge the glow shows, off the band nothing.
        const int inside = int((At(pixels, 32, 17) >> 8) & 0xFF);
        if (c.tinted) {
            EXPECT_GT(inside, 0x30) << std::hex << At(pixels, 32, 17);
        } else {
            EXPECT_LT(inside, 0x08) << std::hex << At(pixels, 32, 17);
        }
        EXPECT_GT((At(pixels, 32, 24) >> 16) & 0xFF, 0x80u) << "the band";
        EXPECT_LT((At(pixels, 32, 6) >> 8) & 0xFF, 0x08u) << "off the band";
    }
}

TEST_F(TreeCurve, TheInnerGlowsSurfacesAreMadeOnlyForACurveThatDrawsIt) {
    struct Case {
        const char* what;
        unsigned qualityAtSetup, qualityAtDraw;
    } cases[] = {{"never drawn", 0, 0}, {"switched on after setup", 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVI_PSTree_Root root;
        std::unique_ptr<KVI_PtclSys_Mesh> made;
        KVI_PSTree_Curve* curve = GlowingCurveTree(root, made, c.qualityAtSetup);
        ASSERT_TRUE(root.effect);
        KVI_PtclSys_Mesh& mesh = *made;
        const KVI_InnerGlowEffect& glow = curve->innerGlow;
        document.NotifyViewResize();
        document.ReleaseDeviceResources();
        document.ResetDeviceResources();
        EXPECT_FALSE(glow.maskTexture || glow.blurTextureA || glow.blurTextureB)
            << "nothing made at setup, a view layout or a device reset";
        curve->innerGlow.quality.AssignValue(c.qualityAtDraw);
        root.Update(1.0f, &mesh);
        root.Update(1.05f, &mesh);
        const std::vector<D3DCOLOR> pixels = DrawTree(root, mesh);
        const int inside = int((At(pixels, 32, 17) >> 8) & 0xFF);
        if (c.qualityAtDraw != 0) {
            EXPECT_TRUE(glow.maskTexture && glow.blurTextureA && glow.blurTextureB);
            EXPECT_GT(inside, 0x30) << "tinted as a curve glowing from setup";
        } else {
            EXPECT_FALSE(glow.maskTexture || glow.blurTextureA || glow.blurTextureB);
            EXPECT_LT(inside, 0x08);
        }
    }
}
