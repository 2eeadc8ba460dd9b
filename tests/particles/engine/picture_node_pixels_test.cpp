// The picture node's quads: the vertex maths, flips and colours of the quad writer read back from
// the mesh, the technique its frame asks for, and a small node tree drawn through the real
// backend with its quads checked on the pixels.
#include "particles/engine/KVI_PtclSysNode_Picture.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine_support.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "tests/scene/RecordingStream.h"

using namespace test_support;

namespace {

class PictureNodePixels : public engine_test::EnginePixels {
protected:

    // Particles of a constant group at the given points, one per parent.
    static void Place(KVI_PtclSysNode_Picture& node, std::vector<D3DXVECTOR3> at,
                      ParticleList& parents) {
        // The point is written once more after Update, so the parent stands exactly there whatever
        // the update did to it.
        for (const D3DXVECTOR3& p : at) {
            ParticleHolder parent(new TransformParticle(p));
            parent->Update(0.0f);
            parent->position = p;
            parents.push_back(parent);
        }
        node.SpawnFor(&parents);
        // A step of no length brings the new particles into place without letting time pass.
        node.physics->Advance(0.0f, 0.0f);
    }

};

}  // namespace

TEST_F(PictureNodePixels, QuadsSitOnTheirParticlesWithTheFlipsAndColoursOfTheNode) {
    // The last two columns are the texture coordinates expected at the top left corner. A flip
    // swaps the two ends of the used extent, so the left edge goes from 0 to 0.5 and the top from
    // 0 to 0.25.
    struct Case {
        int flipH, flipV;
        float uLeft, vTop;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0.5f, 0}, {0, 1, 0, 0.25f}, {1, 1, 0.5f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flipH * 10 + c.flipV);
        KVI_PtclSysNode_Picture node;
        node.size.SetValue(10u);
        node.flipHorizontal.AssignValue(c.flipH);
        node.flipVertical.AssignValue(c.flipV);
        GiveTexture(node, 0xFFFFFFFF);
        // Extents below 1 and different from each other show that a flip mirrors within the used
        // part of the texture, not across all of it.
        node.texture.frameSets[0].uExtent = 0.5f;
        node.texture.frameSets[0].vExtent = 0.25f;
        node.colour.colours.value = {0x00336699u};  // red 0x99, green 0x66, blue 0x33
        ParticleList parents;
        Place(node, {D3DXVECTOR3(20, 30, 0)}, parents);
        TransformParticle& p = *node.physics->particles[0];
        // The opacities of parent and particle multiply: 0.5 x 0.5 x 255 = 63.75, which is cut to
        // 63, or 0x3F.
        parents[0]->opacity = 0.5f;
        p.opacity = 0.5f;
        // Red is 0x99 x 2 = 306 and is held at 255, green stays 0x66, and blue is 51 x 0.5 = 25.5,
        // cut to 25, or 0x19. Without the limit, red would spill into the alpha bits.
        p.color = D3DXVECTOR3(2.0f, 1.0f, 0.5f);  // a factor above 1 saturates

        CountedMesh mesh;
        node.WriteQuads(mesh);
        ASSERT_EQ(mesh.primitives, 2);
        const std::vector<DX_V::PCT> v = QuadVertices(mesh);
        // Half the size of 10 on each side of (20, 30). The corners run bottom left, top left,
        // bottom right, top right, with y growing downwards.
        const float xs[4] = {15, 15, 25, 25}, ys[4] = {35, 25, 35, 25};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(v[k].x, xs[k], 1e-4f) << k;
            EXPECT_NEAR(v[k].y, ys[k], 1e-4f) << k;
            EXPECT_EQ(v[k].color, 0x3FFF6619u) << k << ": alpha a quarter of 255, red held at 255";
        }
        EXPECT_FLOAT_EQ(v[1].u, c.uLeft);
        // The right edge takes the other end of the extent: 0.5 unflipped, 0 flipped.
        EXPECT_FLOAT_EQ(v[2].u, 0.5f - c.uLeft);
        EXPECT_FLOAT_EQ(v[1].v, c.vTop);
        EXPECT_FLOAT_EQ(v[0].v, 0.25f - c.vTop);
    }
}

TEST_F(PictureNodePixels, QuadsCentreOnTheWorldPositionsOfNestedParents) {
    // Parents under chains of ancestors of several depths (scaled, turned, moved), two fills
    // with the ancestors moved between them: every quad is centred where the particle's own
    // ancestry puts it.
    struct Case {
        // Number of ancestors above the parents. At 0 the parents stand alone, and the second fill
        // repeats the first.
        int depth;
        std::vector<D3DXVECTOR3> parents;
    } cases[] = {{0, {D3DXVECTOR3(20, 30, 0)}},
                 {1, {D3DXVECTOR3(5, 5, 0), D3DXVECTOR3(-8, 12, 0)}},
                 {3, {D3DXVECTOR3(1, 2, 0), D3DXVECTOR3(3, -4, 0), D3DXVECTOR3(0, 0, 0)}},
                 {6, {D3DXVECTOR3(2, 0, 0)}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        KVI_PtclSysNode_Picture node;
        node.size.SetValue(6u);
        GiveTexture(node, 0xFFFFFFFF);
        ParticleList parents;
        Place(node, c.parents, parents);
        ParticleList chain;
        // Each ancestor hangs on the one before it and differs in place, scale and turn. The first
        // stands at x = 7 with scale 1 and a turn of 0.4, the second at x = 14 with 1.25 and 0.8.
        for (int l = 0; l < c.depth; ++l) {
            ParticleHolder a(new TransformParticle(D3DXVECTOR3(7.0f * float(l + 1), 3.0f, 0.0f)));
            a->scale = 1.0f + 0.25f * float(l);
            D3DXMatrixRotationZ(&a->orientation, 0.4f * float(l + 1));
            if (!chain.empty()) a->parent = chain.back();
            chain.push_back(a);
        }
        // The parents join the chain after their particles were spawned, so the quads have to
        // follow the ancestry as it is when they are written.
        for (const ParticleHolder& p : parents)
            if (!chain.empty()) p->parent = chain.back();
        // The second fill catches a position kept from the first one, as the ancestors have moved
        // in between.
        for (int fill = 0; fill < 2; ++fill) {
            CountedMesh mesh;
            node.WriteQuads(mesh);
            const std::vector<DX_V::PCT> v = QuadVertices(mesh);
            ASSERT_EQ(v.size(), 4 * node.physics->particles.size());
            for (std::size_t i = 0; i < node.physics->particles.size(); ++i) {
                // The bottom row of the world matrix holds the translation, so _41 and _42 are the
                // particle's place in the scene.
                const D3DXMATRIX w = node.physics->particles[i]->WorldMatrix();
                float x = 0, y = 0;
                // The mean of the four corners is the centre of the quad however it is turned or
                // scaled, so the check does not depend on the corner order.
                for (int k = 0; k < 4; ++k) {
                    x += v[4 * i + std::size_t(k)].x / 4.0f;
                    y += v[4 * i + std::size_t(k)].y / 4.0f;
                }
                EXPECT_NEAR(x, w._41, 1e-3f) << "particle " << i << ", fill " << fill;
                EXPECT_NEAR(y, w._42, 1e-3f) << "particle " << i << ", fill " << fill;
            }
            for (const ParticleHolder& a : chain) a->position.y += 5.0f;
        }
    }
}

TEST_F(PictureNodePixels, NoParticlesDrawNothingButKeepTheirMeshAndThePremultipliedTagPicksTheTechnique) {
    KVI_PtclSysNode_Picture node;
    std::vector<CountedMesh> meshes(2);
    // Starting at 1 shows that the node fills the mesh the counter points to. It moves the counter
    // on even with nothing to draw; otherwise the nodes after it would slip one mesh down and no
    // longer match the count from Emit.
    int counter = 1;
    node.FillMeshes(meshes, counter);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(meshes[1].primitives, 0);

    GiveTexture(node, 0x80808080);
    EXPECT_STREQ(node.Technique(), "BlendNormal");
    // The tag is on the texture, not on the node, so the technique has to be asked of the current
    // frame.
    TagPremultiplied(node.texture.frameSets[0].textures[0].Get());
    EXPECT_STREQ(node.Technique(), "BlendNormal_AlphaPM");
}

TEST_F(PictureNodePixels, ANodeTreeDrawsOneQuadPerParticleWhereItsParticlesAre) {
    StartLayer(W, H, nullptr, [](UINT, UINT) { return D3DCOLOR(0xFF000000); });
    KVI_PtclSysNode_Root root;
    auto* picture = new KVI_PtclSysNode_Picture();
    picture->size.SetValue(8u);
    picture->colour.colours.value = {0x000000FFu};  // red
    // The cast relies on a new picture node carrying a constant group as its default physics.
    auto* group = static_cast<KVI_PtclSysPhys_ConstPntGroup*>(picture->physics.Get());
    group->count.AssignValue(1u);
    picture->parentNode = &root;
    root.children.value.push_back(NodeHolder(picture));
    GiveTexture(*picture, 0xFFFFFFFF);
    // The render object does this for a whole system; a bare tree has to fetch its effect before
    // it can draw.
    document.GetEffect(picture->effect, picture->effectFile);
    ASSERT_TRUE(picture->effect);
    root.physics->position.SetValue(D3DXVECTOR3(16, 24, 0));

    root.SpawnFor(nullptr);
    // Emit has to run before the fill, because its return value is the number of meshes that the
    // walks will index.
    std::vector<CountedMesh> meshes(std::size_t(root.Emit(0.05f)));
    ASSERT_EQ(meshes.size(), 1u);
    int counter = 0;
    root.FillMeshes(meshes, counter);
    ObjectList objects;
    // Runs again for each frame drawn, so the mesh index and the depth start from 0 inside it. It
    // refers to the tree and the meshes outside, which is how the second frame gets the refilled
    // quads.
    Add(objects).draw = [&](VX_ABRender& layerRender) {
        int c = 0, depth = 0;
        root.Render(meshes, c, &layerRender, depth);
    };
    DrawFrame(objects);
    std::vector<D3DCOLOR> pixels = BackBuffer();
    EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, 0xFFFF0000, 4)) << "the quad";
    EXPECT_TRUE(ColorNear(At(pixels, 40, 24) | 0xFF000000u, 0xFF000000, 2)) << "away from it";

    // The particle moves with its root; the next frame draws it there.
    root.physics->position.SetValue(D3DXVECTOR3(40, 24, 0));
    root.Emit(0.05f);
    // Without this the walk would start at index 1, beyond the single mesh.
    counter = 0;
    root.FillMeshes(meshes, counter);
    DrawFrame(objects);
    pixels = BackBuffer();
    EXPECT_TRUE(ColorNear(At(pixels, 40, 24) | 0xFF000000u, 0xFFFF0000, 4));
    EXPECT_TRUE(ColorNear(At(pixels, 16, 24) | 0xFF000000u, 0xFF000000, 2));
}

TEST(PictureNodeArchive, AStoredPictureNodeReadsBackAndTheFirstVersionKeepsItsPhysicsInItsOwnSection) {
    KVI_PtclSysNode_Picture stored;
    stored.texture.SetValue(VX_SafePtr<KVI_TextureSRC>(new KVI_SoftCircleTex()));
    stored.size.SetValue(12u);
    stored.flipVertical.AssignValue(1);
    // The values stored here are chosen to be recognised after reading, among them the resource
    // number 7 and the count of 4 in the nested physics.
    stored.effectFile.Assign(u"effects.dll", 7);
    static_cast<KVI_PtclSysPhys_ConstPntGroup&>(*stored.physics).count.AssignValue(4u);
    scene_test::Recording rec;
    stored.Store(rec.archive);
    const std::unique_ptr<KVI_PtclSysNode_Picture> read =
        engine_test::ReadWhole<KVI_PtclSysNode_Picture>(rec.Bytes(), &VX_IOF_Archive::ReadNode);
    ASSERT_TRUE(read);
    KVI_PtclSysNode_Picture* back = read.get();
    EXPECT_EQ(back->size.value, 12u);
    EXPECT_EQ(back->flipVertical.value, 1);
    EXPECT_EQ(back->effectFile.GetValue(), 7);
    EXPECT_NE(dynamic_cast<KVI_SoftCircleTex*>(back->texture.value.Get()), nullptr);
    auto* group = dynamic_cast<KVI_PtclSysPhys_ConstPntGroup*>(back->physics.Get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->count.value, 4u);

    // Version 1: the physics and then the node section, with no emitter section between.
    const std::vector<std::uint8_t>& all = rec.Bytes();
    scene_test::Recording head;
    // The header of the same class with version 1 replaces the stored one. Its length also tells
    // where the stored fields begin, as the two headers differ just in the version number.
    WriteSectionHeader(head.archive, u"KVI_PtclSysNode_Picture", 1);
    const std::size_t headerBytes = head.Bytes().size();
    scene_test::Recording emitterHeader;
    WriteSectionHeader(emitterHeader.archive, u"KVI_PtclSysNode_Emitter", 1);
    // The stored bytes: [picture header][picture fields][emitter header][physics][node].
    const std::string bytes(all.begin(), all.end());
    const std::string marker(emitterHeader.Bytes().begin(), emitterHeader.Bytes().end());
    // The first match of the emitter's header marks the end of the picture's own fields. The
    // search includes its version, so the emitter section has to be stored as version 1 for the
    // marker to be found.
    const std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::vector<std::uint8_t> v1(head.Bytes());
    // The picture's fields are copied up to the emitter header, then all that follows it. Dropping
    // those bytes puts the physics straight behind the fields, as the first version has it.
    v1.insert(v1.end(), all.begin() + long(headerBytes), all.begin() + long(at));
    v1.insert(v1.end(), all.begin() + long(at + marker.size()), all.end());
    scene_test::Reading r1(v1);
    std::unique_ptr<KVI_PtclSys_Node> old(r1->ReadNode());
    auto* oldPicture = dynamic_cast<KVI_PtclSysNode_Picture*>(old.get());
    ASSERT_NE(oldPicture, nullptr) << r1->Error();
    // With no bytes left and the count still 4, the physics and the node section were both read
    // from their older places.
    EXPECT_EQ(r1->Remaining(), 0u);
    EXPECT_EQ(static_cast<KVI_PtclSysPhys_ConstPntGroup&>(*oldPicture->physics).count.value, 4u);
}
