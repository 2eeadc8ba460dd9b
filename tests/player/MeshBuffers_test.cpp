/*
 * Checks that X file meshes, as text or binary, become vertex and index buffers that draw where
 * they should, and that bad input leaves the result empty. Meshes are asked for through a
 * document, through a TextureCache, or built straight from bytes in memory; they come from a
 * module, a drive or the document's stored copy. The fixture maps mesh units to pixels, so that a
 * test can draw a mesh and look at single pixels of the back buffer. Drawing and reading vertices
 * assume a stride of 32.
 */
#include "player/MeshBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/TextureCache.h"
#include "player/VX_DocResManager.h"
#include "tests/platform/d3dx9/device_fixture.h"
#include "tests/platform/d3dx9/xfile_writer.h"
#include "tests/player/resources_support.h"

using namespace resources_test;

namespace {

// A square over pixels 16 to 48 of the target, as one quad face.
const char* const SquareText = R"(xof 0303txt 0032
Mesh Square {
 4;
 16;16;0;, 48;16;0;, 48;48;0;, 16;48;0;;
 1;
 4;0,1,2,3;;
}
)";

// Copies the characters without the terminating zero, so the parser has to stop at the size it is
// given.
std::vector<std::uint8_t> Text(const char* text) { return {text, text + std::strlen(text)}; }

// A triangle with its right angle at the top left, moved 8 pixels right by its frame, in
// the binary form with a stray vertex that no face uses.
std::vector<std::uint8_t> TriangleBinary() {
    d3dx9_test::BinaryXWriter w;
    w.Open("Frame", "Moved");
    // The translation stands in the last row of the matrix, as Direct3D multiplies row vectors: x
    // grows by 8, y and z stay.
    w.Open("FrameTransformMatrix").Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1}).Close();
    w.Open("Mesh", "Triangle").Ints({4});
    // The corners at x 8 and 40 land on 16 and 48 once the frame is applied. The fourth vertex, at
    // 500, is the stray one.
    w.Floats({8, 16, 0, 40, 16, 0, 8, 48, 0, 500, 500, 0});
    w.Ints({1, 3, 0, 1, 2});
    w.Close().Close();
    return w.bytes;
}

// Laid out like the vertex format used in Draw: 12 bytes position, 12 normal and 8 texture
// coordinates make the stride of 32.
struct Vertex {
    D3DXVECTOR3 position, normal;
    float u, v;
};

class MeshBuild : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        d3dx9_test::SetPixelTransforms(dev.get(), Width, Height, -10, 10);
        // The vertices carry no colour. With lighting off Direct3D then takes opaque white, which
        // Draw relies on.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    }

    // The mesh drawn unlit in white over black, read back.
    std::vector<D3DCOLOR> Draw(const MeshBuffers& mesh) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        dev->SetStreamSource(0, mesh.vertexBuffer.Get(), 0, 32);
        dev->SetIndices(mesh.indexBuffer.Get());
        EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, 0,
                                            mesh.faceCount),
                  D3D_OK);
        dev->EndScene();
        return d3d9_test::ReadBackBuffer(dev.get());
    }
    static D3DCOLOR At(const std::vector<D3DCOLOR>& p, int x, int y) { return p[y * Width + x]; }

    std::vector<Vertex> Vertices(const MeshBuffers& mesh) {
        // Offset and size 0 lock the whole buffer. The vertices are copied out before Unlock,
        // since the pointer is not valid after it.
        void* data = nullptr;
        EXPECT_EQ(mesh.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        const auto* v = static_cast<const Vertex*>(data);
        std::vector<Vertex> out(v, v + mesh.vertexCount);
        mesh.vertexBuffer->Unlock();
        return out;
    }
};

TEST_F(MeshBuild, TextAndBinaryMeshesAreDrawnFromTheirBuffers) {
    WriteModule("meshmod.dll", {Dds(40, Text(SquareText))});
    SceneDrive drive;
    drive.Write("models/triangle.x", TriangleBinary());
    VX_DocResManager document;

    MeshBuffers& square = document.GetMesh(VX_FileLink3(40, u"meshmod.dll"), 32);
    ASSERT_TRUE(square.Loaded());
    EXPECT_EQ(square.vertexCount, 4u);
    EXPECT_EQ(square.faceCount, 2u) << "the quad as a fan of two triangles";
    EXPECT_FLOAT_EQ(square.center.x, 32.0f);
    EXPECT_FLOAT_EQ(square.center.y, 32.0f);
    // The distance from the centre (32, 32) to a corner such as (16, 16): the root of 16² + 16²,
    // about 22.6.
    EXPECT_NEAR(square.radius, 16.0f * std::sqrt(2.0f), 1e-4f);
    for (const Vertex& v : Vertices(square)) {
        // The file holds no normals. The sign depends on the winding of the face, so the test
        // takes the absolute value.
        EXPECT_FLOAT_EQ(std::fabs(v.normal.z), 1.0f) << "normals computed for the flat face";
        EXPECT_FLOAT_EQ(v.normal.x, 0.0f);
    }
    std::vector<D3DCOLOR> pixels = Draw(square);
    // Two pixels just within the square's edges at 16 and 48, then one beyond the left edge and
    // one below the bottom.
    EXPECT_EQ(At(pixels, 17, 17), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 46, 46), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 15, 30), 0xFF000000u);
    EXPECT_EQ(At(pixels, 30, 49), 0xFF000000u);
    // Asking again returns the same object, not an equal one, so the mesh is built once per link.
    EXPECT_EQ(&document.GetMesh(VX_FileLink3(40, u"meshmod.dll"), 32), &square);

    MeshBuffers& triangle = document.GetMesh(VX_FileLink3(u"Q:\\Models\\triangle.x"), 32);
    ASSERT_TRUE(triangle.Loaded());
    EXPECT_EQ(triangle.vertexCount, 3u) << "the unused vertex is compacted away";
    EXPECT_EQ(triangle.faceCount, 1u);
    pixels = Draw(triangle);
    // The right angle now lies at (16, 16). Without the frame it would lie at (8, 16) and the
    // triangle would cover (12, 18), which has to be black.
    EXPECT_EQ(At(pixels, 18, 18), 0xFFFFFFFFu) << "moved by its frame";
    EXPECT_EQ(At(pixels, 12, 18), 0xFF000000u);
    // The hypotenuse runs from (48, 16) to (16, 48), where x + y is 64; this point has 80.
    EXPECT_EQ(At(pixels, 40, 40), 0xFF000000u) << "outside the hypotenuse";
}

TEST_F(MeshBuild, MeshesComeFromTheirStoredBytesOrStayEmpty) {
    VX_DocResManager document;
    // The document's copy of a module mesh whose module is absent.
    VX_EmbeddedFile record(41, u"absent.dll");
    std::vector<std::uint8_t> square = Text(SquareText);
    record.SetData(square.data(), std::uint32_t(square.size()));
    // The key has the same module name and number as the link below; that is how the stored bytes
    // are found.
    document.linkData[ResourceKey{u"absent.dll", 41}].push_back(record);
    EXPECT_EQ(document.GetMesh(VX_FileLink3(41, u"absent.dll"), 32).faceCount, 2u);

    // In turn: a face index of 7 with three vertices, a vertex count far beyond the data present,
    // text without the X file header, and no bytes.
    const std::vector<std::uint8_t> hostile[] = {
        Text("xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n"),
        Text("xof 0303txt 0032\nMesh { 100000000; 0;0;0;;"),
        Text("not an X file at all"),
        {},
    };
    for (const auto& bytes : hostile) {
        MeshBuffers out;
        EXPECT_FALSE(BuildMeshFromMemory(bytes.data(), bytes.size(), 32, out));
        EXPECT_FALSE(out.Loaded());
        EXPECT_FALSE(out.vertexBuffer);
    }
    // Number 42 has no stored copy either. GetMesh still returns a reference, to a mesh that is
    // not loaded, so callers have to ask Loaded().
    EXPECT_FALSE(document.GetMesh(VX_FileLink3(42, u"absent.dll"), 32).Loaded());

    // A narrower stride keeps what both layouts hold: positions and normals.
    MeshBuffers narrow;
    ASSERT_TRUE(BuildMeshFromMemory(square.data(), square.size(), 24, narrow));
    void* data = nullptr;
    ASSERT_EQ(narrow.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    D3DVERTEXBUFFER_DESC desc{};
    narrow.vertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 24u * narrow.vertexCount);
    // Six floats are 24 bytes, so this is the x of the second vertex, which is 16 or 48 for any
    // corner of the square. With vertices still 32 bytes apart it would be a texture coordinate.
    const float* second = static_cast<const float*>(data) + 6;
    EXPECT_TRUE(second[0] == 16.0f || second[0] == 48.0f);
    narrow.vertexBuffer->Unlock();
}

TEST_F(MeshBuild, TheCacheKeepsModuleMeshesByModuleAndId) {
    WriteModule("meshmod2.dll", {Dds(40, Text(SquareText))});
    WriteModule("meshmod3.dll", {Dds(40, TriangleBinary())});
    TextureCache cache;
    MeshBuffers a, b, c;
    cache.GetMesh(a, VX_EmbeddedFile(40, u"meshmod2.dll"), 32);
    cache.GetMesh(b, VX_EmbeddedFile(40, u"meshmod2.dll"), 32);
    cache.GetMesh(c, VX_EmbeddedFile(40, u"meshmod3.dll"), 32);
    // Two separate MeshBuffers share one vertex buffer: the cache hands out its buffers and does
    // not build the mesh anew.
    EXPECT_EQ(a.vertexBuffer.Get(), b.vertexBuffer.Get());
    EXPECT_EQ(a.faceCount, 2u);
    EXPECT_EQ(c.faceCount, 1u) << "the same id in another module is another mesh";
}

}  // namespace
