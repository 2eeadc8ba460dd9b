// The offscreen fixture of the particle-engine pixel tests: a node's picture of one colour, a
// tree's frame drawn through the layer, and the vertices a counted mesh holds.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "particles/engine/CountedMesh.h"
#include "particles/engine/KVI_PSTree_Leaf.h"
#include "particles/engine/KVI_PSTree_Root.h"
#include "tests/support/PixelFixture.h"

namespace engine_test {

class EnginePixels : public test_support::PixelFixture {
protected:
    // A frame set of one w x h texture of one colour, its image filling the texture, on the
    // node's (a picture node's, a leaf's) texture source.
    template <class Node>
    void GiveTexture(Node& node, D3DCOLOR texel = 0xFFFFFFFF, UINT w = 4, UINT h = 4) {
        node.texture.frameSets.clear();
        node.texture.frameSets.push_back(OneColourFrames(texel, w, h));
    }

    // A tree just set up, run as a slide runs it: its leaves given a picture of one colour (the
    // set-up reloads their sources), its effect loaded, then updates at 1 s and 1.05 s into the
    // mesh.
    void Run(KVI_PSTree_Root& root, KVI_PtclSys_Mesh& mesh,
             const std::vector<KVI_PSTree_Leaf*>& leaves, D3DCOLOR texel = 0xFFFFFFFF) {
        for (KVI_PSTree_Leaf* leaf : leaves) GiveTexture(*leaf, texel);
        if (!root.effect) document.GetEffect(root.effect, root.effectFile);
        ASSERT_TRUE(root.effect);
        root.Update(1.0f, &mesh);
        root.Update(1.05f, &mesh);
    }

    // One frame of the tree rendered through the layer; the back buffer.
    std::vector<D3DCOLOR> DrawTree(KVI_PSTree_Root& root, KVI_PtclSys_Mesh& mesh) {
        test_support::ObjectList objects;
        Add(objects).draw = [&](VX_ABRender& layer) {
            int depth = 0;
            root.Render(&mesh, layer, depth);
        };
        DrawFrame(objects);
        return BackBuffer();
    }

    // The first `count` vertices of the mesh.
    static std::vector<DX_V::PCT> Vertices(CountedMesh& mesh, std::size_t count) {
        void* data = nullptr;
        EXPECT_EQ(mesh.vertices.buffer->Lock(0, 0, &data, 0), D3D_OK);
        const auto* v = static_cast<const DX_V::PCT*>(data);
        std::vector<DX_V::PCT> out(v, v + count);
        mesh.vertices.buffer->Unlock();
        return out;
    }
    // The corners of the mesh's quads: four for each two triangles.
    static std::vector<DX_V::PCT> QuadVertices(CountedMesh& mesh) {
        return Vertices(mesh, 2 * std::size_t(mesh.primitives));
    }
};

}  // namespace engine_test
