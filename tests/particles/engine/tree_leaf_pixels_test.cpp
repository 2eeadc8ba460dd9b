// The tree leaf's quads: pivot, stretch, grid proportions, mirrors and colours read back from its
// counted mesh, and a tree of one leaf drawn through the real backend by its render object.
#include "particles/engine/KVI_PSTree_Leaf.h"
#include "particles/engine/KVI_PSTree_Trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine_fixture.h"
#include "engine_support.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "tests/scene/RecordingStream.h"
#include "tools/scene_objects/particle_trees.h"

using namespace test_support;

namespace {

class TreeLeafPixels : public engine_test::EnginePixels {
protected:

    static VX_SafePtr<KVI_PSTree_Leaf> PointLeaf(unsigned size) {
        VX_SafePtr<KVI_PSTree_Leaf> leaf(new KVI_PSTree_Leaf());
        leaf->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
        leaf->size.AssignValue(size);
        return leaf;
    }
};

}  // namespace

TEST_F(TreeLeafPixels, QuadCornersFollowThePivotStretchGridAndMirrors) {
    struct Case {
        const char* what;
        unsigned pivotX, pivotY, stretch, columns, rows;
        int mirrorH;
        // Corners 0..3 as offsets from the particle.
        float xs[4], ys[4];
    } cases[] = {
        {"centred", 50, 50, 100, 1, 1, 0, {-5, -5, 5, 5}, {5, -5, 5, -5}},
        {"pivot at vertex 1", 0, 0, 100, 1, 1, 0, {0, 0, 10, 10}, {10, 0, 10, 0}},
        {"stretched twice along x", 50, 50, 200, 1, 1, 0, {-10, -10, 10, 10}, {5, -5, 5, -5}},
        {"grid of 4 by 2 doubles the height", 50, 50, 100, 4, 2, 0, {-5, -5, 5, 5}, {10, -10, 10, -10}},
        {"mirrored", 50, 50, 100, 1, 1, 1, {-5, -5, 5, 5}, {5, -5, 5, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VX_SafePtr<KVI_PSTree_Leaf> leaf = PointLeaf(10);
        auto* source = new KVI_ResIDTex();
        source->columns = c.columns;
        source->rows = c.rows;
        leaf->texture.SetValue(VX_SafePtr<KVI_TextureSRC>(source));
        GiveTexture(*leaf, 0xFFFFFFFF);
        // The picture covers 0.75 x 0.5 of its texture (its sides are not powers of two).
        leaf->texture.frameSets[0].uExtent = 0.75f;
        leaf->texture.frameSets[0].vExtent = 0.5f;
        leaf->pivotX.SetValue(c.pivotX);
        leaf->pivotY.SetValue(c.pivotY);
        leaf->stretch.value.SetValue(c.stretch);
        leaf->mirrorHorizontal.AssignValue(c.mirrorH);
        ParticleHolder parent(new TransformParticle(D3DXVECTOR3(20, 30, 0)));
        parent->Update(0.0f);
        leaf->SpawnForParticle(parent);
        ASSERT_EQ(leaf->geometry->particles.size(), 1u);
        TransformParticle& p = *leaf->geometry->particles[0];
        p.color = D3DXVECTOR3(300.0f, 128.0f, 16.0f);  // red above 255 saturates
        p.opacity = 0.5f;
        const float cell[4] = {1.0f / float(c.columns), 1.0f / float(c.rows),
                               float(c.columns - 1) / float(c.columns),
                               float(c.rows - 1) / float(c.rows)};
        std::copy(cell, cell + 4, p.spriteCell);
        const D3DXVECTOR3 at = p.WorldPosition();

        CountedMesh mesh;
        leaf->WriteQuads(mesh);
        ASSERT_EQ(mesh.primitives, 2);
        const std::vector<DX_V::PCT> v = QuadVertices(mesh);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(v[k].x - at.x, c.xs[k], 1e-3f) << k;
            EXPECT_NEAR(v[k].y - at.y, c.ys[k], 1e-3f) << k;
            EXPECT_EQ(v[k].color >> 24, 127u) << k;
            EXPECT_EQ(v[k].color & 0x00FFFFFFu, 0x00FF8010u) << k;
        }
        // The last cell of the grid, within the part of the texture the picture covers.
        const float left = c.mirrorH ? 0.75f : 0.0f;
        EXPECT_FLOAT_EQ(v[0].u, left * p.spriteCell[0] + p.spriteCell[2] * 0.75f);
        EXPECT_FLOAT_EQ(v[3].u, (0.75f - left) * p.spriteCell[0] + p.spriteCell[2] * 0.75f);
        EXPECT_FLOAT_EQ(v[1].v, p.spriteCell[3] * 0.5f);
        EXPECT_FLOAT_EQ(v[0].v, 0.5f * p.spriteCell[1] + p.spriteCell[3] * 0.5f);
    }
}

TEST_F(TreeLeafPixels, AnEmptyLeafKeepsItsElementWithNothingToDrawAndTheBlendModePicksTheTechnique) {
    VX_SafePtr<KVI_PSTree_Leaf> leaf = PointLeaf(10);
    KVI_PSTree_Root root;
    KVI_PtclSys_Mesh mesh(root.Clone());
    mesh.meshes.resize(2);
    int index = 1;
    leaf->UpdateParticles(&mesh, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(mesh.meshes[1].primitives, 0);
    GiveTexture(*leaf, 0x80808080);
    EXPECT_STREQ(leaf->Technique(), "BlendNormal");
    TagPremultiplied(leaf->texture.frameSets[0].textures[0].Get());
    EXPECT_STREQ(leaf->Technique(), "BlendNormal_AlphaPM");
    leaf->blendMode.AssignValue(1);
    EXPECT_STREQ(leaf->Technique(), "BlendSum");
    // A spread of 100 draws a new length in 0..value every frame; 0 keeps it constant.
    leaf->stretch.spread.SetValue(100u);
    ParticleHolder parent(new TransformParticle(D3DXVECTOR3(0, 0, 0)));
    parent->Update(0.0f);
    leaf->SpawnForParticle(parent);
    CountedMesh quads;
    float widest = 0.0f, narrowest = 1e9f;
    for (int frame = 0; frame < 20; ++frame) {
        leaf->WriteQuads(quads);
        const std::vector<DX_V::PCT> v = QuadVertices(quads);
        const float width = v[2].x - v[0].x;
        widest = std::max(widest, width);
        narrowest = std::min(narrowest, width);
    }
    EXPECT_LE(widest, 10.0f + 1e-3f);
    EXPECT_LT(narrowest, widest);
}

TEST_F(TreeLeafPixels, ATreeOfOneLeafDrawsItsQuadWhereTheRootIsAndFollowsIt) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF000000); });
    KVI_PSTree_Root root;
    root.keepGuid = true;
    root.position.value = D3DXVECTOR3(16, 24, 0);
    VX_SafePtr<KVI_PSTree_Node> held(new KVI_PSTree_Leaf());
    auto* leaf = static_cast<KVI_PSTree_Leaf*>(held.Get());
    auto* point = new KVI_PSGeometry_Point();
    point->size.value.SetValue(100u);  // particles of scale 1
    leaf->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(point);
    leaf->size.AssignValue(8u);
    leaf->colour.colours.value = {0x000000FFu, 0x000000FFu};  // red over the whole life
    GiveTexture(*leaf, 0xFFFFFFFF);
    root.children.value.push_back(held);
    KVI_PtclSys_Mesh mesh(root.Clone());
    root.Setup();
    ASSERT_NO_FATAL_FAILURE(Run(root, mesh, {leaf}));
    ASSERT_EQ(mesh.meshes.size(), 1u);
    ASSERT_EQ(mesh.meshes[0].primitives, 2);
    std::vector<D3DCOLOR> pixels = EnginePixels::DrawTree(root, mesh);
    EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, 0xFFFF0000, 4)) << "the quad";
    EXPECT_TRUE(ColorNear(At(pixels, 40, 24) | 0xFF000000u, 0xFF000000, 2)) << "away from it";

    root.position.value = D3DXVECTOR3(40, 24, 0);
    root.Update(1.1f, &mesh);
    pixels = EnginePixels::DrawTree(root, mesh);
    EXPECT_TRUE(ColorNear(At(pixels, 40, 24) | 0xFF000000u, 0xFFFF0000, 4));
    EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, 0xFF000000, 2));
}

// Trees set up and moved as the slide does: the root at (16, 24), two updates, then one frame
// over a plain background.
class TreeFramePixels : public TreeLeafPixels {
protected:
    static VX_SafePtr<KVI_PSTree_Node> RedLeaf(KVI_PSTree_Leaf** out) {
        VX_SafePtr<KVI_PSTree_Node> held(new KVI_PSTree_Leaf());
        auto* leaf = static_cast<KVI_PSTree_Leaf*>(held.Get());
        auto* point = new KVI_PSGeometry_Point();
        point->size.value.SetValue(100u);
        leaf->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(point);
        leaf->size.AssignValue(8u);
        leaf->colour.colours.value = {0x000000FFu, 0x000000FFu};
        *out = leaf;
        return held;
    }
    // The frame with the root's children; `texel` is each leaf's picture after the set-up.
    std::vector<D3DCOLOR> DrawTree(KVI_PSTree_Root& root, const std::vector<KVI_PSTree_Leaf*>& leaves,
                                   D3DCOLOR texel, D3DCOLOR background) {
        StartLayer(W, H, nullptr, [background](UINT, UINT) { return background; });
        root.keepGuid = true;
        root.position.value = D3DXVECTOR3(16, 24, 0);
        mesh = std::make_unique<KVI_PtclSys_Mesh>(root.Clone());
        root.Setup();
        Run(root, *mesh, leaves, texel);
        return EnginePixels::DrawTree(root, *mesh);
    }
    std::unique_ptr<KVI_PtclSys_Mesh> mesh;
};

// A picture stored premultiplied draws as such: half-transparent red over white stays light,
// with no dark fringe from multiplying its colour by alpha a second time.
TEST_F(TreeFramePixels, ALeafWithAPictureStoredPremultipliedBlendsItAsPremultiplied) {
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored premultiplied" : "straight alpha");
        KVI_PSTree_Root root;
        KVI_PSTree_Leaf* leaf = nullptr;
        root.children.value.push_back(RedLeaf(&leaf));
        leaf->colour.colours.value = {0x00FFFFFFu, 0x00FFFFFFu};
        auto* source = new KVI_ResIDTex();
        source->flag = stored;
        leaf->texture.SetValue(VX_SafePtr<KVI_TextureSRC>(source));
        const std::vector<D3DCOLOR> pixels = DrawTree(root, {leaf}, 0x80800000, 0xFFFFFFFF);
        // Premultiplied: 0x80 + 0xFF x 0x7F/0xFF; straight: 0x80 x 0x80/0xFF + the same.
        const D3DCOLOR expected = stored ? 0xFFFF7F7F : 0xFFBF7F7F;
        EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, expected, 6))
            << std::hex << At(pixels, 16, 24);
    }
}

// A stem without a geometry carries no particles, but the leaves under it still own mesh
// elements: a sibling leaf drawn after them keeps its own.
TEST_F(TreeFramePixels, AStemWithoutGeometryStillCountsItsLeavesElements) {
    KVI_PSTree_Root root;
    KVI_PSTree_Leaf* drawn = nullptr;
    KVI_PSTree_Leaf* underStem = nullptr;
    root.children.value.push_back(RedLeaf(&drawn));
    VX_SafePtr<KVI_PSTree_Node> stem(new KVI_PSTree_Stem());
    stem->children.value.push_back(RedLeaf(&underStem));
    root.children.value.push_back(stem);
    const std::vector<D3DCOLOR> pixels = DrawTree(root, {drawn, underStem}, 0xFFFFFFFF, 0xFF000000);
    ASSERT_EQ(mesh->meshes.size(), 2u);
    EXPECT_EQ(mesh->meshes[0].primitives, 0) << "the leaf under the stem, which has no particles";
    EXPECT_EQ(mesh->meshes[1].primitives, 2);
    EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, 0xFFFF0000, 4))
        << std::hex << At(pixels, 16, 24);
}

TEST(TreeLeafArchive, AStoredLeafReadsBackWithItsSettings) {
    KVI_PSTree_Leaf stored;
    stored.geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
    stored.texture.SetValue(VX_SafePtr<KVI_TextureSRC>(new KVI_SoftCircleTex()));
    stored.size.AssignValue(12u);
    stored.blendMode.AssignValue(1);
    stored.glowMode.AssignValue(2);
    stored.glowColour.AssignValue(0x00336699ul);
    stored.pivotX.SetValue(10u);
    stored.direction.value = 90u;
    stored.name = u"leaf";
    const std::unique_ptr<KVI_PSTree_Leaf> read =
        engine_test::StoredAndRead<KVI_PSTree_Leaf>(stored, &VX_IOF_Archive::ReadTreeNode);
    ASSERT_TRUE(read);
    KVI_PSTree_Leaf* back = read.get();
    EXPECT_EQ(back->size.value, 12u);
    EXPECT_EQ(back->blendMode.value, 1);
    EXPECT_EQ(back->NeedsScreenCopy(), 1);
    EXPECT_EQ(back->glowColour.value, 0x00336699ul);
    EXPECT_EQ(back->pivotX.value, 10u);
    EXPECT_NEAR(back->direction.Rotation()._12, 1.0f, 1e-5f);
    EXPECT_EQ(back->name, u"leaf");
    EXPECT_NE(dynamic_cast<KVI_PSGeometry_Point*>(back->geometry.Get()), nullptr);
    EXPECT_NE(dynamic_cast<KVI_SoftCircleTex*>(back->texture.value.Get()), nullptr);
}

TEST_F(TreeLeafPixels, ATrailDropsAPointEveryFiveUnitsAndJoinsItsPointsIntoARibbon) {
    KVI_PSTree_Trace trace;
    trace.pointLife.value = 10.0f;
    trace.size.AssignValue(2u);
    ParticleHolder parent(new TransformParticle(D3DXVECTOR3(0, 0, 0)));
    parent->Update(0.0f);
    parent->velocity = D3DXVECTOR3(1, 0, 0);  // the points' direction follows their velocity
    // The parent moves 2 units along x per frame: the newest point slides with it until the
    // point before it is 5 or more behind.
    std::vector<std::size_t> counts;
    for (int frame = 0; frame < 8; ++frame) {
        parent->position = D3DXVECTOR3(2.0f * float(frame), 0, 0);
        trace.Advance(0.01f, {parent});
        counts.push_back(trace.trails.begin()->second.second.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 2, 3, 3, 4, 4, 5}));
    const ParticleList& points = trace.trails.begin()->second.second;
    const float xs[5] = {0, 4, 8, 12, 14};
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(points[i]->position.x, xs[i]) << i;

    CountedMesh mesh;
    trace.WriteRibbons(mesh);
    ASSERT_EQ(mesh.primitives, 8);
    const std::vector<DX_V::PCT> v = QuadVertices(mesh);
    // First segment, from (0,0) to (4,0): half width scale x size = 2 across the direction.
    EXPECT_NEAR(v[0].x, 4.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 2.0f, 1e-4f);
    EXPECT_NEAR(v[3].y, -2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v[1].v, 0.0f);
    EXPECT_FLOAT_EQ(v[4 + 1].v, v[0].v) << "each segment continues the texture";
    EXPECT_FLOAT_EQ(v[0].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].u, 0.0f);

    // A size of 0 has nothing to divide the texture step by: v stays 0.
    trace.size.AssignValue(0u);
    trace.WriteRibbons(mesh);
    for (const DX_V::PCT& q : QuadVertices(mesh)) EXPECT_EQ(q.v, 0.0f);

    // The trail outlives its dead parent until its last point has died.
    parent->flags |= ParticleDead;
    trace.Advance(0.01f, {});
    EXPECT_EQ(trace.trails.size(), 1u);
    trace.Advance(20.0f, {});
    EXPECT_TRUE(trace.trails.empty());
}

TEST(TreeLeafArchive, AStoredTrailLeafReadsBackWithItsPointLifeAndEnvelopes) {
    KVI_PSTree_Trace stored;
    stored.geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
    stored.texture.SetValue(VX_SafePtr<KVI_TextureSRC>(new KVI_SoftCircleTex()));
    stored.pointLife.value = 2.5f;
    stored.sizeEnvelope[1].SetValue(30u);
    stored.size.AssignValue(7u);
    const std::unique_ptr<KVI_PSTree_Trace> read =
        engine_test::StoredAndRead<KVI_PSTree_Trace>(stored, &VX_IOF_Archive::ReadTreeNode);
    ASSERT_TRUE(read);
    KVI_PSTree_Trace* back = read.get();
    EXPECT_EQ(back->pointLife.value, 2.5f);
    EXPECT_EQ(back->sizeEnvelope[1].value, 30u);
    EXPECT_EQ(back->size.value, 7u);
}

// A tree as the scene writer stores it: a leaf under a stem over an emitter sending its
// particles from the root's point (a figure of no size, no speed, relative to the root). Every
// leaf quad is drawn where the root is, in the leaf's colour, and nowhere else.
TEST_F(TreeLeafPixels, LeavesUnderAnEmittingStemDrawAtTheRootInTheLeafsColour) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF000000); });
    namespace so = tools::scene_objects;
    so::EmitterFields still;
    still.count = 20;
    still.lifetime = 4.0f;
    still.speedRaw = 0;
    still.relative = 1;
    still.geometry.sizeEnvelope = {0, 100, 100, 100, 1};
    still.geometry.opacityEnvelope = {0, 100, 100, 100, 1};
    const struct {
        const char* name;
        std::function<void(tools::ArchiveWriter&)> stem;
    } emitters[] = {
        {"point", [still](tools::ArchiveWriter& w) { so::PointEmitter(w, still); }},
        {"sector", [still](tools::ArchiveWriter& w) { so::SectorEmitter(w, 90, 60, still); }},
        {"rectangle", [still](tools::ArchiveWriter& w) { so::RectEmitter(w, 90, 30, still); }},
    };
    for (const auto& e : emitters) {
        SCOPED_TRACE(e.name);
        so::ParticleTreeFields f;
        f.x = 40.0f;
        f.y = 20.0f;
        f.size = 8;
        f.colour = 0x000000FF;  // red
        f.imagePath = u"dot.png";
        f.stem = e.stem;
        tools::ArchiveWriter w;
        so::ParticleTree(f)(w);
        scene_test::Reading r(w);
        std::unique_ptr<VX_IOF_Item> object(r->ReadObject());
        auto* root = dynamic_cast<KVI_PSTree_Root*>(object.get());
        ASSERT_NE(root, nullptr) << r->Error();
        ASSERT_EQ(root->children.value.size(), 1u);
        KVI_PSTree_Node* stem = root->children.value[0].Get();
        ASSERT_EQ(stem->children.value.size(), 1u);
        auto* leaf = dynamic_cast<KVI_PSTree_Leaf*>(stem->children.value[0].Get());
        ASSERT_NE(leaf, nullptr);
        KVI_PtclSys_Mesh mesh(root->Clone());
        root->Setup();
        GiveTexture(*leaf, 0xFFFFFFFF);  // the scene's picture is not in this document
        if (!root->effect) document.GetEffect(root->effect, root->effectFile);
        ASSERT_TRUE(root->effect);
        for (float t : {1.0f, 1.05f, 1.1f, 1.15f}) root->Update(t, &mesh);
        ASSERT_EQ(mesh.meshes.size(), 1u);
        ASSERT_GE(mesh.meshes[0].primitives, 4) << "a leaf quad per stem particle";
        EXPECT_EQ(std::size_t(mesh.meshes[0].primitives), 2 * stem->geometry->particles.size());
        for (const DX_V::PCT& v : QuadVertices(mesh.meshes[0])) {
            EXPECT_NEAR(std::abs(v.x - 40.0f), 4.0f, 1e-3f);
            EXPECT_NEAR(std::abs(v.y - 20.0f), 4.0f, 1e-3f);
            EXPECT_EQ(v.color, 0xFFFF0000u);
        }
        ObjectList objects;
        Add(objects).draw = [&](VX_ABRender& layer) {
            int depth = 0;
            root->Render(&mesh, layer, depth);
        };
        DrawFrame(objects);
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        EXPECT_TRUE(ColorNear(At(pixels, 40, 20) | 0xFF000000u, 0xFFFF0000, 4)) << "at the root";
        EXPECT_TRUE(ColorNear(At(pixels, 40, 30) | 0xFF000000u, 0xFF000000, 2)) << "below it";
        EXPECT_TRUE(ColorNear(At(pixels, 20, 20) | 0xFF000000u, 0xFF000000, 2)) << "beside it";
    }
}
