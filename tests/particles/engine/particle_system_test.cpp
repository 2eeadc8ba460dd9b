// The node-system scene object: its clock (clamped steps times the speed), the mesh vector that
// follows the picture nodes, its archive sections, and a whole system built as a slide builds it
// and drawn through the real backend.
#include "particles/engine/KVI_PtclSys_Constructor.h"

#include <gtest/gtest.h>

#include "engine_support.h"
#include "particles/engine/KVI_PtclSysNode_Picture.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "player/KVI_TextureSRC.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"
#include "tests/support/PixelFixture.h"
#include "tools/scene_objects/scene.h"

using namespace test_support;

namespace {

// A system whose root carries `pictures` picture nodes of one red particle each.
KVI_PtclSys_Constructor* System(int pictures) {
    // The system comes back as a raw pointer and the caller takes it over. With no pictures it
    // still has its root, which is enough for tests of the clock.
    auto* system = new KVI_PtclSys_Constructor();
    for (int i = 0; i < pictures; ++i) {
        auto* picture = new KVI_PtclSysNode_Picture();
        picture->size.SetValue(8u);
        // Red sits in the lowest byte of these colours, so this is pure red, unlike the D3DCOLOR
        // values compared on the pixels.
        picture->colour.colours.value = {0x000000FFu};
        // The link to the parent is set by hand, as adding to the children list does not do it.
        picture->parentNode = system->root.Get();
        system->root->children.value.push_back(NodeHolder(picture));
    }
    return system;
}

}  // namespace

TEST(ParticleSystemClock, StepsAreClampedScaledByTheSpeedAndNeverGoBack) {
    // Update takes the total time, not a step. From 0.15 back to 0.05 gives a step of 0, and the
    // jump to 1.15 is cut to 0.2. The clamp comes before the speed: at 50 the jump of 1.0 becomes
    // 0.2 and then 0.1, where scaling first would leave 0.2.
    struct Case {
        unsigned speedRaw;
        std::vector<float> totals;
        std::vector<float> steps;
    } cases[] = {
        {100, {0.1f, 0.15f, 0.05f, 1.15f}, {0.1f, 0.05f, 0.0f, 0.2f}},
        {50, {0.1f, 1.1f}, {0.05f, 0.1f}},
        {0, {0.1f, 0.2f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        KVI_PtclSys_Obj object(System(0));
        object.system->speed.SetValue(c.speedRaw);
        float running = 0.0f;
        for (std::size_t i = 0; i < c.totals.size(); ++i) {
            object.Update(c.totals[i]);
            EXPECT_NEAR(object.system->step, c.steps[i], 1e-5f) << c.speedRaw << " #" << i;
            running += c.steps[i];
        }
        // The running time adds up the clamped and scaled steps, so it falls behind the totals
        // passed in. The first row ends at 0.35, not at 1.15.
        EXPECT_NEAR(object.system->runningTime, running, 1e-5f);
    }
}

TEST(ParticleSystemClock, TheMeshVectorFollowsThePictureNodesAndASystemWithoutRootStillRuns) {
    std::unique_ptr<KVI_PtclSys_Constructor> system(System(3));
    std::unique_ptr<KVI_RenderObj> object(system->CreateRenderObject());
    auto& obj = static_cast<KVI_PtclSys_Obj&>(*object);
    // Since the tree is shared, the particles made through the render object can be checked on the
    // original system below.
    EXPECT_EQ(obj.system->root.Get(), system->root.Get()) << "the clone shares the tree";
    obj.Update(0.05f);
    EXPECT_EQ(obj.meshes.size(), 3u);
    for (const NodeHolder& child : system->root->children.value)
        EXPECT_EQ(static_cast<KVI_PtclSysNode_Picture&>(*child).physics->particles.size(), 1u);
    // One particle per picture afterwards rules out both mistakes: 0 would mean that nothing was
    // spawned again, 2 that the old ones were kept.
    obj.Restart();
    for (const NodeHolder& child : system->root->children.value)
        EXPECT_EQ(static_cast<KVI_PtclSysNode_Picture&>(*child).physics->particles.size(), 1u)
            << "cleared and spawned again";

    KVI_PtclSys_Constructor empty;
    // Without a root there is no tree to walk, so updating, restarting and drawing have to do
    // nothing. The null render below is not touched for the same reason.
    empty.root.Release();
    std::unique_ptr<KVI_RenderObj> none(empty.CreateRenderObject());
    none->Update(0.1f);
    none->Restart();
    int depth = 0;
    none->Render(nullptr, depth);
    EXPECT_TRUE(static_cast<KVI_PtclSys_Obj&>(*none).meshes.empty());
}

TEST(ParticleSystemArchive, TheBuilderReadsTheConstructorSectionAndAnOldSectionHasNoSpeed) {
    KVI_PtclSysNode_Root root;
    scene_test::Recording nodeBytes;
    root.Store(nodeBytes.archive);
    // A version 1 section carries no speed and keeps the default of 100; version 2 brings the
    // stored 50. The builder behaves the same, as its section merely wraps that of the
    // constructor.
    struct Case {
        bool builder;
        int version;
        unsigned expectSpeed;
    } cases[] = {{false, 2, 50}, {false, 1, 100}, {true, 1, 100}, {true, 2, 50}};
    for (const Case& c : cases) {
        tools::ArchiveWriter w;
        if (c.builder) {
            w.Header("KVI_PtclSys_Builder", 1).Header("KVI_PtclSys_Constructor", c.version);
        } else {
            w.Header("KVI_PtclSys_Constructor", c.version);
        }
        w.Append(nodeBytes.Bytes());
        // The speed stands between the node tree and the section of the scene object.
        if (c.version > 1) w.UInt(50);
        tools::scene_objects::ObjectSection(w, u"sparks");
        // A marker behind the object, which reads back intact if the reader took neither too many
        // bytes nor too few.
        w.Int(0x5A5A);
        scene_test::Reading r(w);
        std::unique_ptr<VX_IOF_Item> read(r->ReadObject());
        auto* system = dynamic_cast<KVI_PtclSys_Constructor*>(read.get());
        ASSERT_NE(system, nullptr) << r->Error();
        EXPECT_EQ(dynamic_cast<KVI_PtclSys_Builder*>(system) != nullptr, c.builder);
        EXPECT_EQ(system->speed.value, c.expectSpeed);
        EXPECT_NE(system->root.Get(), nullptr);
        EXPECT_EQ(system->name, u"sparks");
        EXPECT_EQ(r->ReadInt(), 0x5A5A);
        // The clone has to keep the exact class, so a builder may not come back as a plain
        // constructor.
        std::unique_ptr<KVI_PtclSys_Constructor> clone(system->Clone());
        EXPECT_EQ(typeid(*clone), typeid(*system));
    }
}

class ParticleSystemPixels : public PixelFixture {};

TEST_F(ParticleSystemPixels, ASystemBuiltAsTheSlideBuildsItDrawsItsParticleAndFollowsItsRoot) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF000000); });
    std::unique_ptr<KVI_PtclSys_Constructor> system(System(1));
    auto& picture = static_cast<KVI_PtclSysNode_Picture&>(*system->root->children.value[0]);
    auto* source = new KVI_SoftCircleTex();
    const VX_ImageFileLink link(u"sprite.png");
    // The link's path and value form the key under which the document's frames are entered below,
    // so both have to match for the texture to be found.
    source->links = {link};
    picture.texture.SetValue(VX_SafePtr<KVI_TextureSRC>(source));
    // The document's frames of the link: one 4 x 4 texture filled by its image.
    document.textureFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}] =
        OneColourFrames(0xFFFFFFFF);
    system->root->physics->position.SetValue(D3DXVECTOR3(16, 24, 0));

    ObjectList objects;
    // Creating the render object is also what gives the picture node its effect. The tree is
    // shared, so that shows on the node held here.
    objects.push_back(VX_SafePtr<KVI_RenderObj>(system->CreateRenderObject()));
    EXPECT_EQ(picture.size.value, 8u) << "the stored size stays";
    ASSERT_TRUE(picture.effect) << "resource 185";
    objects[0]->Update(0.05f);
    auto& obj = static_cast<KVI_PtclSys_Obj&>(*objects[0]);
    ASSERT_EQ(picture.texture.frameSets.size(), 1u);
    ASSERT_EQ(obj.meshes.size(), 1u);
    // One particle makes one quad of two triangles.
    EXPECT_EQ(obj.meshes[0].primitives, 2);
    DrawFrame(objects);
    std::vector<D3DCOLOR> pixels = BackBuffer();
    // The quad is 8 wide around (16, 24) and reaches from 12 to 20, so x = 40 lies well clear of
    // it. The alpha bits are forced on because the colour alone is compared.
    EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, 0xFFFF0000, 4));
    EXPECT_TRUE(ColorNear(At(pixels, 40, 24) | 0xFF000000u, 0xFF000000, 2));

    system->root->physics->position.SetValue(D3DXVECTOR3(40, 24, 0));
    // The new position takes effect with this update: the particle hangs on the root and the mesh
    // is filled anew.
    objects[0]->Update(0.1f);
    DrawFrame(objects);
    pixels = BackBuffer();
    EXPECT_TRUE(ColorNear(At(pixels, 40, 24) | 0xFF000000u, 0xFFFF0000, 4)) << "it moved";
    EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, 0xFF000000, 2));
}
