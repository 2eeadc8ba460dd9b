// What the 3D objects in 2D draw through the real layer: copies of an .X mesh read by the
// project's reader, textured with a module image, both faces drawn, moving with the stream.
#include <gtest/gtest.h>

#include "tests/support/PixelFixture.h"
#include "tests/text3d/text_support.h"
#include "text3d/VX_3D_in_2D_array.h"

using namespace test_support;
using tools::ArchiveWriter;
namespace tx = tools::text3d;

namespace {

// A square of side 2 about the origin facing -z, with normals and texture coordinates.
const char* const Square = R"(xof 0303txt 0032
Mesh {
 4;
 -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;;
 2;
 3;0,1,2;, 3;0,2,3;;
 MeshNormals { 4; 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;; 2; 3;0,1,2;, 3;0,2,3;; }
 MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }
})";

class Objects3DPixels : public PixelFixture {
protected:
    void SetUp() override {
        PixelFixture::SetUp();
        StartLayer();
        GetCurrentDocView().sceneWidth = int(W);
        GetCurrentDocView().sceneHeight = int(H);
    }

    // The object as an archive holds it: the mesh's bytes embedded, the texture named in
    // common_res.dll (its fallback checkerboard, image 2).
    VX_3D_in_2D_array& Add(ObjectList& list, unsigned count, unsigned size, unsigned speed) {
        ArchiveWriter w;
        w.Header("VX_3D_in_2D_array_Constructor", 1).WString(u"leaves").UInt(count);
        const std::string x = Square;
        w.EmbeddedFile(0, u"", std::vector<std::uint8_t>(x.begin(), x.end()), u"square.x");
        w.EmbeddedFile(2, u"common_res.dll", {}, u"");
        w.UInt(size).UInt(speed).UInt(0).UInt(0).UInt(0).UInt(0);
        tx::WriteSceneObject(w, {});
        auto made = text_test::ReadAs<VX_3D_in_2D_array_Constructor>(w.Data());
        EXPECT_TRUE(made);
        KVI_RenderObj* object = made->CreateRenderObject();
        list.push_back(VX_SafePtr<KVI_RenderObj>(object));
        auto& array = static_cast<VX_3D_in_2D_array&>(*object);
        array.SyncCopies();  // the copies, as the first update makes them
        EXPECT_TRUE(array.part.mesh.vertices.buffer) << "the mesh did not load";
        EXPECT_TRUE(array.part.texture) << "the texture did not load";
        return array;
    }
    std::vector<D3DCOLOR> Frame(ObjectList& list, float t) {
        for (auto& o : list) o->Update(t);
        DrawFrame(list);
        return BackBuffer();
    }
    // How many pixels differ from the plain frame, and their mean x.
    static std::pair<int, float> Changed(const std::vector<D3DCOLOR>& px,
                                         const std::vector<D3DCOLOR>& plain) {
        int n = 0;
        float sx = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x)
                if (!ColorNear(At(px, x, y), At(plain, x, y), 8)) ++n, sx += float(x);
        return {n, n ? sx / float(n) : 0.0f};
    }
};

TEST_F(Objects3DPixels, CopiesAppearScaledToTheirSizeAndMoveAlongTheStream) {
    ObjectList none;
    const std::vector<D3DCOLOR> plain = Frame(none, 0.0f);
    ObjectList list;
    VX_3D_in_2D_array& array = Add(list, 1, 20, 5);
    ASSERT_EQ(array.part.mesh.children.size(), 1u);
    auto* anim = dynamic_cast<VX_LeafFallAnim*>(array.part.mesh.children.front()->Animation());
    ASSERT_NE(anim, nullptr);
    anim->x = 20, anim->y = 24;
    // No sway: the pendulum's arm of 50 would swing the copy sideways.
    for (int i = 0; i < 2; ++i) anim->swayAmplitude[i] = anim->swayAngle[i] = 0;
    const auto [first, x0] = Changed(Frame(list, 0.0f), plain);
    // The square's bounding radius (sqrt 2) scaled to 10: about 14 x 14 pixels, a little
    // turned by the copy's resting spin.
    EXPECT_GT(first, 120);
    EXPECT_LT(first, 260);
    EXPECT_NEAR(x0, 20.0f, 2.0f);
    // Along +x at 5 x k x 50 per second.
    const float k = anim->speedFactor;
    std::pair<int, float> later;
    for (int i = 1; i <= 4; ++i) later = Changed(Frame(list, 0.05f * float(i)), plain);
    EXPECT_NEAR(later.second, 20.0f + 5 * k * 0.2f * 50, 1.0f);
    EXPECT_NEAR(float(later.first), float(first), 40.0f);
}

TEST_F(Objects3DPixels, NoCopiesDrawNothing) {
    ObjectList none;
    const std::vector<D3DCOLOR> plain = Frame(none, 0.0f);
    ObjectList list;
    Add(list, 0, 20, 50);
    EXPECT_EQ(Frame(list, 0.1f), plain);
}

}  // namespace
