// The tree leaf's glow and the party balloon drawn through the real backend: the blurred glow
// around a leaf's quad over the target and over the frame behind, the one target switch a tree
// takes per frame and the passes a glowing leaf draws, and the balloon's base picture lit by its
// light maps.
#include <gtest/gtest.h>

#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSTree_Curve.h"
#include "particles/engine/KVI_PartyBalloon.h"
#include "tests/scene/RecordingStream.h"
#include "tests/support/PixelFixture.h"
#include "tools/scene_objects/particle_trees.h"

using namespace test_support;

namespace {

// The layer's interface, counting the target switches and the screen-quad passes the tree asks
// for on the way through.
class CountingRender : public VX_ABRender {
public:
    // The wrapped layer is held by reference, so it has to outlive this object; CountingTree
    // creates one on the stack for a single Render call.
    explicit CountingRender(VX_ABRender& inner) : inner(inner) {}
    void PushView(unsigned w, unsigned h, int mode) override { inner.PushView(w, h, mode); }
    void PopView() override { inner.PopView(); }
    void DrawIndexedFx(TexturedGrid& g, ComHolder<ID3DXEffect>* e) override {
        inner.DrawIndexedFx(g, e);
    }
    // Screen passes are counted here alone. The mesh and sprite calls are forwarded uncounted, so
    // what the tree draws through them does not change the expected 3 or 5 passes.
    void DrawFx(LayerQuad& m, ComHolder<ID3DXEffect>* e) override {
        ++screenPasses;
        inner.DrawFx(m, e);
    }
    void DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>& m, ComHolder<ID3DXEffect>* e, unsigned f,
                           unsigned c) override {
        inner.DrawSpriteRangeFx(m, e, f, c);
    }
    void DrawColoredIndexedFx(VX_IndexedMesh<DX_V::PCT>& m, ComHolder<ID3DXEffect>* e) override {
        inner.DrawColoredIndexedFx(m, e);
    }
    void DrawParts(MeshPart& p) override { inner.DrawParts(p); }
    void DrawMeshObject(SpriteArrayDrawSource& o) override { inner.DrawMeshObject(o); }
    void DrawTwoSided(MeshPart& p) override { inner.DrawTwoSided(p); }
    void DrawTexturedMesh(TexturedGridObject& g, int a) override { inner.DrawTexturedMesh(g, a); }
    // The depth goes through by reference, so a change the inner layer makes to it reaches the
    // tree's caller just as it would without the counter.
    void SwapTarget(int& depth, bool keep) override {
        ++switches;
        inner.SwapTarget(depth, keep);
    }
    void DrawTechnique(VX_IndexedMesh<DX_V::PCT>& m, ComHolder<ID3DXEffect>* e, D3DXHANDLE t,
                       unsigned n) override {
        inner.DrawTechnique(m, e, t, n);
    }
    bool ProvidesTargetTexture() override { return inner.ProvidesTargetTexture(); }
    // The inner layer's own holder is handed on by reference, as is the screen quad, so the tree
    // works on the real objects and not on copies.
    ComHolder<IDirect3DTexture9>& GetTargetTexture() override { return inner.GetTargetTexture(); }
    LayerQuad& GetScreenQuad() override { return inner.GetScreenQuad(); }
    unsigned GetWidth() override { return inner.GetWidth(); }
    unsigned GetHeight() override { return inner.GetHeight(); }

    VX_ABRender& inner;
    int switches = 0;
    int screenPasses = 0;
};

// The tree's render object, drawing through a CountingRender.
class CountingTree : public KVI_PtclSys_Mesh {
public:
    using KVI_PtclSys_Mesh::KVI_PtclSys_Mesh;
    // A fresh counter starts at zero on each call, and its totals are added to the members because
    // it dies when the call returns. The qualified call runs the normal drawing without recursing
    // into this override.
    void Render(VX_ABRender* renderer, int& depth) override {
        CountingRender counting(*renderer);
        KVI_PtclSys_Mesh::Render(&counting, depth);
        switches += counting.switches;
        screenPasses += counting.screenPasses;
    }
    // Sums over all Render calls so far. A test that draws more than one frame has to zero the
    // counter itself to get a per-frame number.
    int switches = 0;
    int screenPasses = 0;
};

// The tests start the layer first, then build trees into the shared object list, draw that list
// and compare the back buffer. Clearing the list before the next tree keeps the previous one out
// of the picture.
class TreeGlowBalloon : public PixelFixture {
protected:
    // One frame set per texel colour, each a 4 x 4 texture of that colour.
    void GiveFrames(KVI_PSTree_Leaf& leaf, const std::vector<D3DCOLOR>& texels) {
        // Whatever setup loaded is dropped first, so an empty texel list leaves the leaf with no
        // image at all.
        leaf.texture.frameSets.clear();
        // The order matters for a balloon: set 0 is its base picture, sets 1 and 2 are its light
        // maps.
        for (D3DCOLOR texel : texels) leaf.texture.frameSets.push_back(OneColourFrames(texel));
    }

    // A leaf of one `size`-wide quad per root particle, in one colour over its life.
    template <class Leaf>
    static Leaf* MakeLeaf(unsigned size, COLORREF colour) {
        // The pointer is unowned until Tree wraps it in a safe pointer under the root.
        auto* leaf = new Leaf();
        auto* point = new KVI_PSGeometry_Point();
        // At 100 the particle has scale 1, so the quad is exactly `size` wide: 8 gives x 28..36
        // around the root at 32.
        point->size.value.SetValue(100u);
        leaf->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(point);
        leaf->size.AssignValue(size);
        // Start and end colour are equal, so the particle's age cannot alter the result. A
        // COLORREF has red in its low byte, unlike the D3DCOLOR values of the texels and pixels.
        leaf->colour.colours.value = {colour, colour};
        return leaf;
    }

    // The tree at (32, 24) with the leaves as its first generation, as a slide builds it, and
    // its frames: textures given after the setup (which reloaded the sources' frames).
    CountingTree& Tree(const std::vector<KVI_PSTree_Leaf*>& leaves,
                       const std::vector<std::vector<D3DCOLOR>>& frames) {
        // This root is local and dies on return, while the tests go on using the leaf pointers.
        // That works only as long as the clone shares these children instead of copying them.
        KVI_PSTree_Root root;
        root.keepGuid = true;
        root.position.value = D3DXVECTOR3(32, 24, 0);
        for (KVI_PSTree_Leaf* leaf : leaves)
            root.children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(leaf));
        auto* tree = new CountingTree(root.Clone());
        tree->root->renderObject = tree;
        tree->root->Setup();
        for (std::size_t i = 0; i < leaves.size(); ++i) GiveFrames(*leaves[i], frames[i]);
        // The effect is fetched only when setup left none.
        if (!tree->root->effect) document.GetEffect(tree->root->effect, tree->root->effectFile);
        EXPECT_TRUE(tree->root->effect);
        // The list keeps the tree alive, so the returned reference and the leaf pointers must not
        // be used after `objects` is cleared.
        objects.push_back(VX_SafePtr<KVI_RenderObj>(tree));
        tree->Update(1.0f);
        tree->Update(1.05f);
        return *tree;
    }

    // The result is signed so that the difference of two pixels can go below zero; unsigned, a
    // darker pixel would wrap to a huge number and pass a "greater than" check.
    static int Green(D3DCOLOR c) { return int((c >> 8) & 0xFF); }

    ObjectList objects;
};

}  // namespace

TEST_F(TreeGlowBalloon, TheGlowSpreadsAroundTheQuadOverTheTargetOrOverTheFrameBehind) {
    StartLayer(W, H, nullptr, GradientPixel);
    // A frame without objects gives the reference that the later pixels are compared with,
    // position by position.
    DrawFrame();
    const std::vector<D3DCOLOR> plain = BackBuffer();
    struct Case {
        const char* what;
        int glowMode;
        int blurRounds;
        // The expected passes are 3 plus 2 for the extra blur round, hence 5. Only reading the
        // frame behind costs a target switch.
        int switches, screenPasses;  // per frame
    } cases[] = {
        {"over the target", 1, 0, 0, 3},
        {"over the frame behind", 2, 0, 1, 3},
        {"one more blur round", 1, 1, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's tree, so its glow cannot add to this one.
        objects.clear();
        auto* leaf = MakeLeaf<KVI_PSTree_Leaf>(8, 0x000000FF);
        leaf->glowMode.AssignValue(c.glowMode);
        leaf->blurRounds.AssignValue(c.blurRounds);
        leaf->glowColour.AssignValue(0x0000FF00ul);  // green
        leaf->glowBrightness.SetValue(50u);          // 1.0
        // A white frame leaves the leaf's red unchanged.
        CountingTree& tree = Tree({leaf}, {{0xFFFFFFFF}});
        ASSERT_TRUE(leaf->glowSurface.blurTextureA) << "the glow surface was sized by the view";
        DrawFrame(objects);
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        // The tree is new and has been drawn once, so the running totals are the counts of one
        // frame.
        EXPECT_EQ(tree.switches, c.switches);
        EXPECT_EQ(tree.screenPasses, c.screenPasses) << "the blur passes and the glow, once";
        // The quad (x 28..36) itself, red over its glow.
        EXPECT_TRUE(ColorNear(At(pixels, 32, 24) | 0xFF000000u, 0xFFFF0000, 8));
        // Just outside it the glow adds green to the picture; far away the picture is intact.
        EXPECT_GT(Green(At(pixels, 37, 24)) - Green(At(plain, 37, 24)), 20);
        EXPECT_GT(Green(At(pixels, 32, 19)) - Green(At(plain, 32, 19)), 20);
        // In the case that switches targets, these two points also show that the picture behind
        // was carried over to the new target.
        EXPECT_TRUE(ColorNear(At(pixels, 58, 6), At(plain, 58, 6), 3));
        EXPECT_TRUE(ColorNear(At(pixels, 4, 44), At(plain, 4, 44), 3));
    }
}

TEST_F(TreeGlowBalloon, TwoLeavesReadingTheFrameBehindShareTheTreesOneSwitch) {
    StartLayer(W, H, nullptr, GradientPixel);
    DrawFrame();
    const std::vector<D3DCOLOR> plain = BackBuffer();
    std::vector<KVI_PSTree_Leaf*> leaves;
    for (int i = 0; i < 2; ++i) {
        auto* leaf = MakeLeaf<KVI_PSTree_Leaf>(8, 0x000000FF);
        leaf->glowMode.AssignValue(2);
        leaf->glowColour.AssignValue(0x0000FF00ul);
        leaf->glowBrightness.SetValue(50u);
        leaves.push_back(leaf);
    }
    CountingTree& tree = Tree(leaves, {{0xFFFFFFFF}, {0xFFFFFFFF}});
    // The root counts the leaves that ask for the frame behind, here 2, while the render object
    // only answers yes or no; that is why the tree takes one switch and not two.
    EXPECT_EQ(tree.root->NeedsScreenCopy(), 2);
    EXPECT_TRUE(tree.NeedsScreenCopy());
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        // The counter runs on between frames; without the reset the second frame would report 2.
        tree.switches = 0;
        DrawFrame(objects);
        EXPECT_EQ(tree.switches, 1) << "the layer counted one switch for the tree";
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        EXPECT_TRUE(ColorNear(At(pixels, 58, 6), At(plain, 58, 6), 3))
            << "the frame reached the screen";
        EXPECT_GT(Green(At(pixels, 37, 24)) - Green(At(plain, 37, 24)), 20);
    }
}

TEST_F(TreeGlowBalloon, OnlyALeafThatGlowsHoldsAGlowSurfaceAndOneThatStartsGlowingLooksTheSame) {
    StartLayer(W, H, nullptr, GradientPixel);
    // The leaves differ in glow mode alone, so their pictures can be compared directly.
    auto glowingLeaf = [](int glowMode) {
        auto* leaf = MakeLeaf<KVI_PSTree_Leaf>(8, 0x000000FF);
        leaf->glowMode.AssignValue(glowMode);
        leaf->glowColour.AssignValue(0x0000FF00ul);
        leaf->glowBrightness.SetValue(50u);
        return leaf;
    };
    // Either texture counts as held, so a false result proves that both are absent. The checks for
    // a complete surface test the two textures themselves.
    auto held = [](const KVI_PSTree_Leaf& leaf) {
        return bool(leaf.glowSurface.blurTextureA) || bool(leaf.glowSurface.blurTextureB);
    };
    KVI_PSTree_Leaf* fromTheStart = glowingLeaf(1);
    Tree({fromTheStart}, {{0xFFFFFFFF}});
    DrawFrame(objects);
    const std::vector<D3DCOLOR> glowing = BackBuffer();

    // No glow, and a balloon whatever glow mode it stored: nothing made at setup, at a new view
    // layout, after a device reset or at a draw.
    objects.clear();
    KVI_PSTree_Leaf* plain = glowingLeaf(0);
    auto* balloon = MakeLeaf<KVI_PartyBalloon>(8, 0x00FFFFFF);
    balloon->glowMode.AssignValue(1);
    CountingTree& tree = Tree({plain, balloon}, {{0xFFFFFFFF}, {0xFFFFFFFF}});
    EXPECT_FALSE(held(*plain) || held(*balloon)) << "after setup";
    document.NotifyViewResize();
    document.ReleaseDeviceResources();
    document.ResetDeviceResources();
    // A quality set directly on the unused surface must not create its textures either.
    plain->glowSurface.quality.SetValue(30u);
    EXPECT_FALSE(held(*plain) || held(*balloon)) << "after a view layout, a reset, a quality";
    DrawFrame(objects);
    EXPECT_FALSE(held(*plain) || held(*balloon)) << "after a draw";
    EXPECT_EQ(tree.screenPasses, 0) << "no glow passes";

    // A glow switched on after setup makes the surface at its first glow and draws as one
    // glowing from the start; the surface then follows device resets.
    objects.clear();
    KVI_PSTree_Leaf* late = glowingLeaf(0);
    Tree({late}, {{0xFFFFFFFF}});
    ASSERT_FALSE(held(*late));
    // No setup or view layout follows this change, so the draw itself has to create the surface.
    late->glowMode.AssignValue(1);
    DrawFrame(objects);
    EXPECT_TRUE(late->glowSurface.blurTextureA && late->glowSurface.blurTextureB);
    // Exact equality is possible because both trees have the same settings and the same two update
    // times.
    EXPECT_EQ(BackBuffer(), glowing);
    document.ReleaseDeviceResources();
    EXPECT_FALSE(held(*late));
    // The textures must return with the reset itself, as no draw comes between it and the check.
    document.ResetDeviceResources();
    EXPECT_TRUE(late->glowSurface.blurTextureA && late->glowSurface.blurTextureB);
}

TEST_F(TreeGlowBalloon, TheBalloonLightsItsBasePictureWithItsLightMaps) {
    // Over black, the centre shows the balloon's own light, and a balloon that draws nothing
    // leaves black.
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF000000); });
    // Each picture uses a colour channel of its own, so a result shows every weight separately:
    // half of the green map and all of the blue one over the base give 0xFF8080FF.
    const D3DCOLOR base = 0xFF800000, map1 = 0xFF00FF00, map2 = 0xFF0000FF;
    struct Case {
        const char* what;
        unsigned lightMap1, lightMap2;
        std::vector<D3DCOLOR> frames;
        // Weight 0 belongs to the base and stays 1; the others are the light map settings divided
        // by 100, or 0 when the texture has no such images.
        float weights[3];
        D3DCOLOR centre;
    } cases[] = {
        {"both maps off: the base picture", 0, 0, {base, map1, map2}, {1, 0, 0}, 0xFF800000},
        {"the first map full", 100, 0, {base, map1, map2}, {1, 1, 0}, 0xFF80FF00},
        {"half the first, all the second", 50, 100, {base, map1, map2}, {1, 0.5f, 1}, 0xFF8080FF},
        {"a texture of one image lights nothing", 100, 100, {base}, {1, 0, 0}, 0xFF800000},
        {"no image, nothing drawn", 100, 100, {}, {1, 0, 0}, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        objects.clear();
        auto* balloon = MakeLeaf<KVI_PartyBalloon>(8, 0x00FFFFFF);
        balloon->lightMap1.SetValue(c.lightMap1);
        balloon->lightMap2.SetValue(c.lightMap2);
        // Its stored glow mode 2 asks for no frame behind: the balloon never reads it.
        balloon->glowMode.AssignValue(2);
        CountingTree& tree = Tree({balloon}, {c.frames});
        float weights[3];
        // This has to follow Tree, which supplies the frames: settings of 100 and 100 give no
        // light with a single image.
        balloon->LightMapsOpacity(weights);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(weights[i], c.weights[i]) << i;
        EXPECT_EQ(tree.root->NeedsScreenCopy(), 0);
        DrawFrame(objects);
        EXPECT_EQ(tree.switches, 0);
        EXPECT_EQ(tree.screenPasses, 0) << "no glow";
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        EXPECT_TRUE(ColorNear(At(pixels, 32, 24) | 0xFF000000u, c.centre, 4))
            << std::hex << At(pixels, 32, 24);
        EXPECT_TRUE(ColorNear(At(pixels, 44, 24) | 0xFF000000u, 0xFF000000, 2)) << "beside it";
    }
}

TEST(TreeSceneWriter, EachDrawingLeafReadsBackWholeAsItsClass) {
    namespace so = tools::scene_objects;
    struct Case {
        so::TreeLeafKind kind;
        // Whether the leaf is written under an emitting stem or on its own, so both layouts are
        // read back.
        bool stem;
    } cases[] = {{so::TreeLeafKind::Quad, false},
                 {so::TreeLeafKind::Balloon, true},
                 {so::TreeLeafKind::Curve, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        so::ParticleTreeFields f;
        f.kind = c.kind;
        f.imagePath = u"a.png";
        f.lightMap1Path = u"b.png";
        f.lightMap2Path = u"c.png";
        f.lightMap1Raw = 30;
        f.glowMode = 2;
        tools::ArchiveWriter w;
        if (c.stem)
            so::EmittingStem(w, f);
        else
            so::DrawingLeaf(w, f);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PSTree_Node> node(r->ReadTreeNode());
        ASSERT_NE(node, nullptr) << r->Error();
        // Nothing may be left over: a field written but not read would show up here even if the
        // values checked below were right.
        EXPECT_EQ(r->Remaining(), 0u);
        // A borrowed pointer that steps down to the leaf when there is a stem; `node` keeps owning
        // the whole branch.
        KVI_PSTree_Node* drawing = node.get();
        if (c.stem) {
            ASSERT_NE(dynamic_cast<KVI_PSTree_Stem*>(drawing), nullptr);
            ASSERT_EQ(drawing->children.value.size(), 1u);
            drawing = drawing->children.value[0].Get();
        }
        // Balloons and curves pass this cast too, being leaves themselves, so their own classes
        // are checked separately below.
        auto* leaf = dynamic_cast<KVI_PSTree_Leaf*>(drawing);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->glowMode.value, 2);
        if (c.kind == so::TreeLeafKind::Balloon) {
            auto* balloon = dynamic_cast<KVI_PartyBalloon*>(leaf);
            ASSERT_NE(balloon, nullptr);
            EXPECT_EQ(balloon->lightMap1.value, 30u);
            ASSERT_TRUE(balloon->texture.value);
            // The three image paths end up as links of one texture, the base picture and its two
            // light maps.
            EXPECT_EQ(balloon->texture.value->links.size(), 3u);
        }
        if (c.kind == so::TreeLeafKind::Curve) {
            EXPECT_NE(dynamic_cast<KVI_PSTree_Curve*>(leaf), nullptr);
        }
    }
}
