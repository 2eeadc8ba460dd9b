// D3DX meshes on the offscreen device: .X loads in both forms, the texture cache's build
// sequence (clone, normals, optimisation, bounding sphere), drawing by subset.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/wstring.h"
#include "tests/platform/d3dx9/device_fixture.h"
#include "tests/platform/d3dx9/xfile_writer.h"

using namespace d3dx9_test;

namespace {

// Marks an edge without a neighbour in adjacency tables and an emptied slot in a face remap.
constexpr DWORD None = 0xFFFFFFFFu;

// Two quads side by side in scene pixels, x 8..32 and 32..56, y 8..56, u across both;
// the left one is material 0 (red), the right one material 1 (textured).
const char* const PanelsText = R"(xof 0303txt 0032
Mesh Panels {
 6;
 8;8;0;, 32;8;0;, 56;8;0;, 8;56;0;, 32;56;0;, 56;56;0;;
 2;
 4;0,1,4,3;,
 4;1,2,5,4;;
 MeshNormals { 1; 0;0;-1;; 2; 4;0,0,0,0;, 4;0,0,0,0;; }
 MeshTextureCoords { 6; 0;0;, 0.5;0;, 1;0;, 0;1;, 0.5;1;, 1;1;; }
 MeshMaterialList {
  2; 2; 0, 1;;
  Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }
  Material { 1;1;1;1;; 4; 1;1;1;; 0;0;0;; TextureFilename { "panel.png"; } }
 }
}
)";

// Builds the same mesh as PanelsText from binary tokens. Counts and indices run together in one
// integer list: 2 faces, then 4 corners 0 1 4 3, then 4 corners 1 2 5 4.
std::vector<BYTE> PanelsBinary() {
    BinaryXWriter w;
    w.Open("Mesh", "Panels").Ints({6});
    w.Floats({8, 8, 0, 32, 8, 0, 56, 8, 0, 8, 56, 0, 32, 56, 0, 56, 56, 0});
    w.Ints({2, 4, 0, 1, 4, 3, 4, 1, 2, 5, 4});
    w.Open("MeshNormals")
        .Ints({1})
        .Floats({0, 0, -1})
        .Ints({2, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0})
        .Close();
    w.Open("MeshTextureCoords").Ints({6}).Floats({0, 0, 0.5, 0, 1, 0, 0, 1, 0.5, 1, 1, 1}).Close();
    w.Open("MeshMaterialList").Ints({2, 2, 0, 1});
    w.Open("Material").Floats({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}).Close();
    // This material stays open because its TextureFilename is nested in it. The three closes at
    // the end finish the material, the material list and the mesh, in that order.
    w.Open("Material").Floats({1, 1, 1, 1, 4, 1, 1, 1, 0, 0, 0});
    w.Open("TextureFilename").StringToken("panel.png").Close();
    w.Close().Close().Close();
    return w.bytes;
}

// A cube of edge 2 around (5, 0, 0) with shared corners, each side a quad wound
// clockwise seen from outside, and a ninth vertex that no face uses.
const char* const CubeText = R"(xof 0303txt 0032
Frame { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; }
Mesh Cube {
 9;
 -1;-1;-1;, 1;-1;-1;, -1;1;-1;, 1;1;-1;, -1;-1;1;, 1;-1;1;, -1;1;1;, 1;1;1;, 100;100;100;;
 6;
 4;2,3,1,0;, 4;6,4,5,7;, 4;6,2,0,4;, 4;3,7,5,1;, 4;6,7,3,2;, 4;0,1,5,4;;
}
}
)";

// Memory layout of FVF 0x112, XYZ | NORMAL | TEX1: 12 + 12 + 8 = 32 bytes. Vertices copies mesh
// memory straight into an array of these, so field order and size must match the format.
struct Vertex112 {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
};
static_assert(sizeof(Vertex112) == 32);

// Fixture for the mesh tests. It sets up a device on which mesh positions can be read as back
// buffer pixels, and offers readers that copy a mesh's locked buffers into vectors, so a test can
// compare contents without holding a lock.
class MeshTest : public DeviceTest {
protected:
    void SetUp() override {
        // The base setup comes first, since the calls below use dev. Depth testing and lighting
        // are off by default here; a test that needs lights turns them on itself.
        DeviceTest::SetUp();
        SetPixelTransforms(dev.get(), Width, Height, -10, 10);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    }

    // A failed load is recorded but does not stop the test, so callers check the returned mesh
    // before they use it. Adjacency is requested only if the caller passes a place for it.
    Ref<ID3DXMesh> Load(const std::vector<BYTE>& bytes, Ref<ID3DXBuffer>* adjacency = nullptr) {
        Ref<ID3DXMesh> mesh;
        Ref<ID3DXBuffer> materials, effects;
        DWORD count = 0;
        EXPECT_EQ(D3DXLoadMeshFromXInMemory(bytes.data(), DWORD(bytes.size()), D3DXMESH_SYSTEMMEM,
                                            dev.get(), adjacency ? adjacency->out() : nullptr,
                                            materials.out(), effects.out(), &count, mesh.out()),
                  D3D_OK);
        return mesh;
    }

    template <class T>
    static std::vector<T> Vertices(ID3DXBaseMesh* mesh) {
        // T must be exactly as large as one vertex of the mesh, because the copy is the vertex
        // count times sizeof(T) and the stride is not checked here.
        std::vector<T> out(mesh->GetNumVertices());
        void* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        if (data) std::memcpy(out.data(), data, out.size() * sizeof(T));
        mesh->UnlockVertexBuffer();
        return out;
    }
    static std::vector<WORD> Indices(ID3DXBaseMesh* mesh) {
        // Three 16-bit indices for each face, hence the factor of 2 bytes in the copy.
        std::vector<WORD> out(mesh->GetNumFaces() * 3);
        void* data = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        if (data) std::memcpy(out.data(), data, out.size() * 2);
        mesh->UnlockIndexBuffer();
        return out;
    }
    static std::vector<DWORD> Attributes(ID3DXMesh* mesh) {
        DWORD* data = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        // One subset id for each face. The ids are copied before the unlock, after which the
        // pointer must not be used.
        std::vector<DWORD> out(data, data + mesh->GetNumFaces());
        mesh->UnlockAttributeBuffer();
        return out;
    }
    // Each face as its corners' positions, with its subset id, sorted.
    static std::vector<std::vector<float>> Triangles(ID3DXMesh* mesh) {
        // Using positions instead of indices makes the result independent of vertex numbering, and
        // the sort makes it independent of face order. Corner order within a face is kept, so a
        // rotated or flipped triangle still shows as a difference. The stride comes from the mesh,
        // so this works for formats that start with a position.
        UINT stride = mesh->GetNumBytesPerVertex();
        std::vector<BYTE> bytes(std::size_t(mesh->GetNumVertices()) * stride);
        void* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        if (data) std::memcpy(bytes.data(), data, bytes.size());
        mesh->UnlockVertexBuffer();
        std::vector<WORD> indices = Indices(mesh);
        std::vector<DWORD> attributes = Attributes(mesh);
        std::vector<std::vector<float>> out;
        for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
            // The subset id leads, so faces sort by subset first and a face that moved to another
            // subset no longer compares equal.
            std::vector<float> t{float(attributes[f])};
            for (int k = 0; k < 3; ++k) {
                float p[3];
                std::memcpy(p, bytes.data() + std::size_t(indices[3 * f + k]) * stride, 12);
                t.insert(t.end(), p, p + 3);
            }
            out.push_back(t);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    void ExpectNear(const D3DXVECTOR3& v, float x, float y, float z) {
        EXPECT_NEAR(v.x, x, 1e-5f);
        EXPECT_NEAR(v.y, y, 1e-5f);
        EXPECT_NEAR(v.z, z, 1e-5f);
    }
};

TEST_F(MeshTest, LoadGivesTheMeshItsAdjacencyAndMaterials) {
    std::string text(PanelsText);
    std::vector<BYTE> bytes(text.begin(), text.end());
    Ref<ID3DXMesh> mesh;
    Ref<ID3DXBuffer> adjacency, materials, effects;
    DWORD count = 0;
    ASSERT_EQ(D3DXLoadMeshFromXInMemory(bytes.data(), DWORD(bytes.size()), D3DXMESH_SYSTEMMEM,
                                        dev.get(), adjacency.out(), materials.out(), effects.out(),
                                        &count, mesh.out()),
              D3D_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 4u);
    EXPECT_EQ(mesh->GetNumVertices(), 6u);
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(mesh->GetOptions(), D3DXMESH_SYSTEMMEM);
    // Each quad splits into two triangles, and both take the material of their quad.
    EXPECT_EQ(Attributes(mesh.get()), (std::vector<DWORD>{0, 0, 1, 1}));
    // Faces (0 1 4) (0 4 3) (1 2 5) (1 5 4): the diagonals join each quad's halves, and the
    // shared side x = 32 joins face 1 to face 3.
    ASSERT_EQ(adjacency->GetBufferSize(), 4u * 3 * 4);
    const DWORD* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    // Entry 3 * f + k names the face across the edge from corner k to corner k + 1. For face 0 (0
    // 1 4), edge 0-1 is open, edge 1-4 borders face 3 and edge 4-0 borders face 1, giving None, 3,
    // 1.
    EXPECT_EQ(std::vector<DWORD>(adj, adj + 12),
              (std::vector<DWORD>{None, 3, 1, 0, None, None, None, None, 3, 2, None, 0}));

    ASSERT_EQ(count, 2u);
    // The buffer may be larger than the array of materials, since it also holds the texture names
    // that the entries point to.
    ASSERT_GE(materials->GetBufferSize(), 2 * sizeof(D3DXMATERIAL));
    const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    EXPECT_EQ(m[0].MatD3D.Diffuse.r, 1.0f);
    EXPECT_EQ(m[0].MatD3D.Diffuse.g, 0.0f);
    EXPECT_EQ(m[0].pTextureFilename, nullptr);
    EXPECT_EQ(m[1].MatD3D.Power, 4.0f);
    ASSERT_NE(m[1].pTextureFilename, nullptr);
    EXPECT_STREQ(m[1].pTextureFilename, "panel.png");
    // The name must lie inside the buffer itself, so that it lives exactly as long as the buffer
    // and needs no release of its own.
    const BYTE* begin = static_cast<const BYTE*>(materials->GetBufferPointer());
    EXPECT_TRUE(reinterpret_cast<const BYTE*>(m[1].pTextureFilename) > begin &&
                reinterpret_cast<const BYTE*>(m[1].pTextureFilename) <
                    begin + materials->GetBufferSize());
    ASSERT_EQ(effects->GetBufferSize(), 2 * sizeof(D3DXEFFECTINSTANCE));
    const auto* e = static_cast<const D3DXEFFECTINSTANCE*>(effects->GetBufferPointer());
    EXPECT_EQ(e[1].pEffectFilename, nullptr);
    EXPECT_EQ(e[1].NumDefaults, 0u);
}

TEST_F(MeshTest, TextAndBinaryFilesDrawBySubset) {
    // A 2 x 1 texture: green on the left, blue on the right.
    Ref<IDirect3DTexture9> tex = MakeTexture(2, 1, {0xFF00FF00, 0xFF0000FF});
    dev->SetTexture(0, tex.get());
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // Only the texture decides the colour. The left quad therefore shows green although its
    // material is red, which also shows that DrawSubset leaves the choice of material to the
    // caller.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);

    // A folder of this process: the same tests of another build may run beside it.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("d3dx9_mesh_test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / "panels.x";
    std::vector<BYTE> binary = PanelsBinary();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader opens it. The file holds the binary form, while the mesh loaded from
    // memory uses the text form.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(binary.data()), std::streamsize(binary.size()));
    WString path = platform::Utf8ToUtf16(file.string());

    std::string text(PanelsText);
    Ref<ID3DXMesh> fromText = Load(std::vector<BYTE>(text.begin(), text.end()));
    Ref<ID3DXMesh> fromFile;
    // Adjacency, materials, effects and the count are optional outputs and may all be null.
    ASSERT_EQ(D3DXLoadMeshFromXW(path.c_str(), D3DXMESH_SYSTEMMEM, dev.get(), nullptr, nullptr,
                                 nullptr, nullptr, fromFile.out()),
              D3D_OK);
    for (ID3DXMesh* mesh : {fromText.get(), fromFile.get()}) {
        ASSERT_TRUE(mesh);
        // Expected colours at one pixel inside each quad for the subsets drawn. Subset 2 has no
        // faces; drawing it succeeds and leaves both pixels black.
        struct Case {
            std::vector<DWORD> subsets;
            D3DCOLOR left, right;
        } cases[] = {
            {{1}, 0xFF000000, 0xFF0000FF},
            {{0}, 0xFF00FF00, 0xFF000000},
            {{0, 1}, 0xFF00FF00, 0xFF0000FF},
            {{2}, 0xFF000000, 0xFF000000},
        };
        for (const Case& c : cases) {
            // Clearing for every case keeps the quads of the previous case from showing through.
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            for (DWORD s : c.subsets) EXPECT_EQ(mesh->DrawSubset(s), D3D_OK);
            dev->EndScene();
            std::vector<D3DCOLOR> px = ReadBackBuffer();
            // Pixel (20, 30) lies in the left quad and (44, 30) in the right one. The points (4,
            // 4) and (60, 30) lie outside both and must keep the clear colour exactly.
            EXPECT_TRUE(ColorNear(px[30 * Width + 20], c.left, 2));
            EXPECT_TRUE(ColorNear(px[30 * Width + 44], c.right, 2));
            EXPECT_TRUE(ColorNear(px[4 * Width + 4], 0xFF000000, 0));
            EXPECT_TRUE(ColorNear(px[30 * Width + 60], 0xFF000000, 0));
        }
    }

    Ref<ID3DXMesh> none;
    WString missing = platform::Utf8ToUtf16((dir / "missing.x").string());
    EXPECT_EQ(D3DXLoadMeshFromXW(missing.c_str(), D3DXMESH_SYSTEMMEM, dev.get(), nullptr, nullptr,
                                 nullptr, nullptr, none.out()),
              D3DERR_NOTFOUND);
    // The text announces three vertices and ends after two. It replaces the good file under the
    // same path.
    std::ofstream(file, std::ios::binary) << "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;";
    Ref<ID3DXBuffer> adjacency;
    // Starts at a non-zero value, so the check below shows that a failed load resets the count to
    // 0.
    DWORD count = 7;
    EXPECT_EQ(D3DXLoadMeshFromXW(path.c_str(), D3DXMESH_SYSTEMMEM, dev.get(), adjacency.out(),
                                 nullptr, nullptr, &count, none.out()),
              D3DXERR_INVALIDDATA);
    EXPECT_FALSE(none);
    EXPECT_FALSE(adjacency);
    EXPECT_EQ(count, 0u);
    std::filesystem::remove_all(dir);
}

// The texture cache's mesh build: load, clone to XYZ|NORMAL|TEX1, normals without
// adjacency, optimisation with the loaded adjacency, bounding sphere of the clone.
TEST_F(MeshTest, CacheBuildSequenceOnACube) {
    std::string text(CubeText);
    Ref<ID3DXBuffer> adjacency;
    Ref<ID3DXMesh> loaded = Load(std::vector<BYTE>(text.begin(), text.end()), &adjacency);
    ASSERT_TRUE(loaded && adjacency);
    // The file gives neither normals nor texture coordinates, so the loaded format holds positions
    // only; the clone adds the other fields.
    EXPECT_EQ(loaded->GetFVF(), DWORD(D3DFVF_XYZ));
    EXPECT_EQ(loaded->GetNumVertices(), 9u);
    // On a closed cube every edge has a neighbour.
    const DWORD* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    // Six quads make 12 triangles with 3 edges each, hence 36 entries.
    EXPECT_EQ(std::count(adj, adj + 36, None), 0);

    Ref<ID3DXMesh> clone;
    ASSERT_EQ(loaded->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x112, dev.get(), clone.out()), D3D_OK);
    EXPECT_EQ(D3DXGetFVFVertexSize(0x112), 32u);
    ASSERT_EQ(D3DXComputeNormals(clone.get(), nullptr), D3D_OK);
    // Taken before the optimisation, which may renumber vertices and reorder faces but must keep
    // the triangles themselves. The adjacency loaded with the original also fits the clone,
    // because cloning keeps the faces and their order.
    std::vector<std::vector<float>> before = Triangles(clone.get());
    ASSERT_EQ(
        clone->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                               adj, nullptr, nullptr, nullptr),
        D3D_OK);
    EXPECT_EQ(clone->GetNumFaces(), 12u);
    EXPECT_EQ(clone->GetNumVertices(), 8u);  // the unused vertex is gone
    EXPECT_EQ(Triangles(clone.get()), before);

    // Each corner takes a quarter turn from each of its three sides: its normal points
    // along the diagonal from the centre.
    std::vector<Vertex112> v = Vertices<Vertex112>(clone.get());
    // The cube is centred on x = 5, with corners at x = 4 and 6, so the sign of each normal
    // component follows from the side of the centre. A unit diagonal has components of 1 /
    // sqrt(3), about 0.577.
    const float d = 1.0f / std::sqrt(3.0f);
    for (const Vertex112& x : v) {
        SCOPED_TRACE(::testing::Message()
                     << x.position.x << "," << x.position.y << "," << x.position.z);
        ExpectNear(x.normal, (x.position.x > 5 ? d : -d), (x.position.y > 0 ? d : -d),
                   (x.position.z > 0 ? d : -d));
    }

    D3DXVECTOR3 centre;
    float radius = 0;
    // The stride of 32 steps over normals and texture coordinates. The unused vertex lies far
    // outside the cube, so the sphere has radius sqrt(3), half the cube's diagonal, only because
    // the optimisation removed that vertex first.
    ASSERT_EQ(D3DXComputeBoundingSphere(&v[0].position, clone->GetNumVertices(),
                                        D3DXGetFVFVertexSize(0x112), &centre, &radius),
              D3D_OK);
    ExpectNear(centre, 5, 0, 0);
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5f);
}

TEST_F(MeshTest, NormalsWeighFacesByTheirAngleAndJoinAcrossAdjacentEdges) {
    // Triangle A (0 1 2) lies in z = 0 with a right angle at the origin, normal +z;
    // triangle B (0 3 4) lies in x = 0 with 45 degrees at the origin, normal +x. Vertex 3
    // repeats vertex 2's position, so A's edge 2-0 and B's edge 0-3 are one edge.
    const D3DXVECTOR3 positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 1}};
    const WORD faces[6] = {0, 1, 2, 0, 3, 4};
    // Edge 2 of A (2-0) and edge 0 of B (0-3) name each other; the other edges are open.
    const DWORD adjacency[6] = {None, None, 1, 0, None, None};
    const float s5 = std::sqrt(5.0f);
    // At vertex 0, A weighs 90 degrees and B 45, so the sum is 2 parts +z and 1 part +x, or (1, 0,
    // 2) / sqrt(5). Both triangles have area 0.5, so weighting by area would give equal parts
    // instead. Vertex 0 is shared by index and needs no adjacency; vertices 2 and 3 are joined
    // only through it.
    struct Case {
        const DWORD* adjacency;
        D3DXVECTOR3 expected[4];
    } cases[] = {
        {nullptr, {{1 / s5, 0, 2 / s5}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}}},
        // Joined, vertices 2 and 3 take A's 45 degrees along +z and B's 90 along +x.
        {adjacency, {{1 / s5, 0, 2 / s5}, {0, 0, 1}, {2 / s5, 0, 1 / s5}, {2 / s5, 0, 1 / s5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adjacency ? "with adjacency" : "without adjacency");
        Ref<ID3DXMesh> mesh;
        ASSERT_EQ(D3DXCreateMeshFVF(2, 5, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL, dev.get(),
                                    mesh.out()),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(0, &data), D3D_OK);
        // Only the 12 position bytes of each 24-byte vertex are filled; D3DXComputeNormals writes
        // the rest.
        for (int i = 0; i < 5; ++i)
            std::memcpy(static_cast<BYTE*>(data) + 24 * i, &positions[i], 12);
        mesh->UnlockVertexBuffer();
        ASSERT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
        std::memcpy(data, faces, sizeof(faces));
        mesh->UnlockIndexBuffer();
        ASSERT_EQ(D3DXComputeNormals(mesh.get(), c.adjacency), D3D_OK);
        struct PN {
            D3DXVECTOR3 p, n;
        };
        std::vector<PN> v = Vertices<PN>(mesh.get());
        // Vertex 4 is left out, as it belongs to B alone.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            ExpectNear(v[i].n, c.expected[i].x, c.expected[i].y, c.expected[i].z);
        }
    }
    // A format without normals has nowhere to store the result, so the call is refused.
    Ref<ID3DXMesh> plain;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 5, D3DXMESH_MANAGED, D3DFVF_XYZ, dev.get(), plain.out()),
              D3D_OK);
    EXPECT_EQ(D3DXComputeNormals(plain.get(), nullptr), D3DERR_INVALIDCALL);
    // The mesh has two faces, so only 0, 1 and None are valid neighbours; the 2 is out of range.
    const DWORD bad[6] = {None, None, 2, 0, None, None};
    Ref<ID3DXMesh> normals;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 5, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL, dev.get(),
                                normals.out()),
              D3D_OK);
    EXPECT_EQ(D3DXComputeNormals(normals.get(), bad), D3DERR_INVALIDCALL);
}

TEST_F(MeshTest, OptimisationFlagsCompactSortAndReportTheirRemaps) {
    // Six vertices, vertex 5 unused; face 2 repeats a corner.
    const D3DXVECTOR3 positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                      {1, 1, 0}, {2, 0, 0}, {9, 9, 9}};
    const WORD faces[12] = {0, 1, 2, 2, 1, 3, 0, 0, 1, 1, 4, 3};
    // Subset ids are out of order, so that sorting by attribute has to move faces.
    const DWORD subsets[4] = {1, 0, 0, 1};
    // Both remaps list, for each new position, the old index now stored there. Sorting keeps the
    // old order within a subset: faces 1 and 2 of subset 0 come first, then 0 and 3 of subset 1.
    // Compacting drops face 2 and vertex 5 and fills the freed face slot at the end with None. The
    // vertex remap is as long as the new vertex count.
    struct Case {
        DWORD flags;
        std::vector<DWORD> faceRemap;
        std::vector<DWORD> vertexRemap;
        std::vector<DWORD> attributes;
    } cases[] = {
        {D3DXMESHOPT_COMPACT, {0, 1, 3, None}, {0, 1, 2, 3, 4}, {1, 0, 1}},
        {D3DXMESHOPT_ATTRSORT, {1, 2, 0, 3}, {0, 1, 2, 3, 4, 5}, {0, 0, 1, 1}},
        {D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT, {1, 0, 3, None}, {0, 1, 2, 3, 4}, {0, 1, 1}},
        // Vertices numbered as the sorted faces first use them: 2 1 3 0 4.
        {D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE,
         {1, 0, 3, None},
         {2, 1, 3, 0, 4},
         {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags);
        Ref<ID3DXMesh> mesh;
        ASSERT_EQ(D3DXCreateMeshFVF(4, 6, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, dev.get(), mesh.out()),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(0, &data), D3D_OK);
        std::memcpy(data, positions, sizeof(positions));
        mesh->UnlockVertexBuffer();
        ASSERT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
        std::memcpy(data, faces, sizeof(faces));
        mesh->UnlockIndexBuffer();
        DWORD* ids = nullptr;
        ASSERT_EQ(mesh->LockAttributeBuffer(0, &ids), D3D_OK);
        std::memcpy(ids, subsets, sizeof(subsets));
        mesh->UnlockAttributeBuffer();
        std::vector<std::vector<float>> before = Triangles(mesh.get());

        // The arrays are sized for the face count before the optimisation, 4 faces and 12 edges.
        // The filler value makes a slot that was never written stand out.
        std::vector<DWORD> faceRemap(4, 12345), adjacencyOut(12, 12345);
        Ref<ID3DXBuffer> vertexRemap;
        ASSERT_EQ(mesh->OptimizeInplace(c.flags, nullptr, adjacencyOut.data(), faceRemap.data(),
                                        vertexRemap.out()),
                  D3D_OK);
        EXPECT_EQ(faceRemap, c.faceRemap);
        ASSERT_TRUE(vertexRemap);
        const DWORD* vr = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
        EXPECT_EQ(std::vector<DWORD>(vr, vr + vertexRemap->GetBufferSize() / 4), c.vertexRemap);
        EXPECT_EQ(Attributes(mesh.get()), c.attributes);
        EXPECT_EQ(mesh->GetNumVertices(), DWORD(c.vertexRemap.size()));
        // Every kept face is one of the old ones, corners in their order.
        std::vector<std::vector<float>> after = Triangles(mesh.get());
        // Face 2 is in subset 0 and starts at (0, 0, 0), while face 1, the other one in that
        // subset, starts at (0, 1, 0). The degenerate face is therefore the first entry.
        if (c.flags & D3DXMESHOPT_COMPACT)
            before.erase(before.begin());  // the degenerate face sorts first
        EXPECT_EQ(after, before);
        // Faces 0 (0 1 2) and 1 (2 1 3) share the edge 1-2 in the new numbering too.
        DWORD f0 =
            DWORD(std::find(c.faceRemap.begin(), c.faceRemap.end(), 0) - c.faceRemap.begin());
        DWORD f1 =
            DWORD(std::find(c.faceRemap.begin(), c.faceRemap.end(), 1) - c.faceRemap.begin());
        // Corners keep their order, so the shared edge is still edge 1 of old face 0 and edge 0 of
        // old face 1. With attribute sorting alone f0 is 2 and f1 is 0, so entry 7 must be 0 and
        // entry 0 must be 2.
        EXPECT_EQ(adjacencyOut[3 * f0 + 1], f1);
        EXPECT_EQ(adjacencyOut[3 * f1 + 0], f0);
    }
}

// Average cache misses per triangle of a 16-entry FIFO vertex cache.
double MissesPerTriangle(const std::vector<WORD>& indices) {
    std::vector<WORD> cache;
    int misses = 0;
    for (WORD i : indices) {
        // A hit does not move the entry, which makes this first in, first out rather than least
        // recently used.
        if (std::find(cache.begin(), cache.end(), i) != cache.end()) continue;
        ++misses;
        cache.push_back(i);
        // Drops the oldest entry once a seventeenth has been added.
        if (cache.size() > 16) cache.erase(cache.begin());
    }
    return double(misses) / double(indices.size() / 3);
}

TEST_F(MeshTest, VertexCacheOrderKeepsTheTrianglesAndCutsCacheMisses) {
    // A 24 x 24 grid of quads whose faces come in a scrambled order.
    constexpr int N = 24;
    // 25 * 25 = 625 vertices and 2 * 24 * 24 = 1152 faces, so the vertex numbers fit 16-bit
    // indices.
    constexpr DWORD vertices = (N + 1) * (N + 1), faces = 2 * N * N;
    Ref<ID3DXMesh> mesh;
    ASSERT_EQ(
        D3DXCreateMeshFVF(faces, vertices, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, dev.get(), mesh.out()),
        D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &data), D3D_OK);
    auto* p = static_cast<D3DXVECTOR3*>(data);
    for (int y = 0; y <= N; ++y)
        for (int x = 0; x <= N; ++x) p[y * (N + 1) + x] = D3DXVECTOR3(float(x), float(y), 0);
    mesh->UnlockVertexBuffer();
    std::vector<WORD> grid;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // a and b are neighbours in one row, c and d lie below them in the next. The quad
            // splits along b-c into (a c b) and (b c d).
            WORD a = WORD(y * (N + 1) + x), b = WORD(a + 1), c = WORD(a + N + 1), d = WORD(c + 1);
            grid.insert(grid.end(), {a, c, b, b, c, d});
        }
    std::vector<WORD> scrambled;
    for (DWORD i = 0; i < faces; ++i) {
        // The order runs 0, 577, 2, 579 and so on, jumping between two halves of the grid. As the
        // step shares no factor with the face count, each face appears exactly once and the
        // triangles stay comparable.
        DWORD f = (i * 577) % faces;  // 577 is prime to 1152
        scrambled.insert(scrambled.end(), grid.begin() + 3 * f, grid.begin() + 3 * f + 3);
    }
    ASSERT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
    std::memcpy(data, scrambled.data(), scrambled.size() * 2);
    mesh->UnlockIndexBuffer();
    std::vector<std::vector<float>> before = Triangles(mesh.get());
    double missesBefore = MissesPerTriangle(scrambled);

    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr),
              D3D_OK);
    EXPECT_EQ(Triangles(mesh.get()), before);
    double missesAfter = MissesPerTriangle(Indices(mesh.get()));
    // Each of the 625 vertices must miss at least once, so no order can go below 625 / 1152, about
    // 0.54. The second check confirms that the scrambled order was poor to begin with.
    EXPECT_LT(missesAfter, 0.8) << "before " << missesBefore;
    EXPECT_GT(missesBefore, 1.5);
}

TEST_F(MeshTest, CreatedMeshDrawsLitSubsetsFromItsFilledBuffers) {
    // Two quads filled as a reader fills raw buffers: subset 1 on the left, 2 on the right.
    struct PN {
        D3DXVECTOR3 p, n;
    };
    PN v[8];
    const float xs[2][2] = {{8, 30}, {34, 56}};
    // Corners run left to right, then top to bottom. The normals point to -z, against the
    // direction of the light set up below.
    for (int q = 0; q < 2; ++q) {
        float x0 = xs[q][0], x1 = xs[q][1];
        v[4 * q + 0] = {{x0, 8, 0}, {0, 0, -1}};
        v[4 * q + 1] = {{x1, 8, 0}, {0, 0, -1}};
        v[4 * q + 2] = {{x0, 56, 0}, {0, 0, -1}};
        v[4 * q + 3] = {{x1, 56, 0}, {0, 0, -1}};
    }
    const WORD idx[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    const DWORD ids[4] = {1, 1, 2, 2};
    Ref<ID3DXMesh> mesh;
    ASSERT_EQ(D3DXCreateMeshFVF(4, 8, D3DXMESH_VB_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL, dev.get(),
                                mesh.out()),
              D3D_OK);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 24u);
    void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_DISCARD, &data), D3D_OK);
    std::memcpy(data, v, sizeof(v));
    mesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(0, &data), D3D_OK);
    std::memcpy(data, idx, sizeof(idx));
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
    std::memcpy(attributes, ids, sizeof(ids));
    // The lock is deliberately still held here; the same call succeeds once the ids are unlocked.
    EXPECT_EQ(mesh->DrawSubset(1), D3DERR_INVALIDCALL);  // not while the ids are locked
    mesh->UnlockAttributeBuffer();

    // The light travels along +z and meets the normals head on, so the diffuse colour arrives at
    // full strength: (1, 0.5, 0) becomes 0xFFFF8000 within the tolerance.
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Direction = {0, 0, 1};
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 0.5f, 0, 1};
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    dev->SetMaterial(&material);
    // Without a texture the lit vertex colour reaches the target unchanged.
    dev->SetTexture(0, nullptr);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    EXPECT_EQ(mesh->DrawSubset(1), D3D_OK);
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);  // no faces: draws nothing
    dev->EndScene();
    std::vector<D3DCOLOR> px = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(px[30 * Width + 20], 0xFFFF8000, 2));
    // Subset 2 was never drawn, so the right quad's area stays at the clear colour.
    EXPECT_TRUE(ColorNear(px[30 * Width + 44], 0xFF000000, 0));
}

TEST_F(MeshTest, ClonesCopyTheFieldsBothFormatsHave) {
    std::string text(PanelsText);
    Ref<ID3DXMesh> mesh = Load(std::vector<BYTE>(text.begin(), text.end()));
    ASSERT_TRUE(mesh);
    // Also 32 bytes, 12 + 4 + 8 + 8, the same as the source vertex, but the first texture
    // coordinates start at byte 16 instead of 24. A plain copy of the buffer would have the right
    // size and wrong fields.
    struct Colored {
        D3DXVECTOR3 p;
        D3DCOLOR diffuse;
        float uv0[2];
        float uv1[2];
    };
    Ref<ID3DXMesh> clone;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                                 dev.get(), clone.out()),
              D3D_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), sizeof(Colored));
    // The options come from the clone call, not from the source mesh, which was loaded with
    // D3DXMESH_SYSTEMMEM.
    EXPECT_EQ(clone->GetOptions(), D3DXMESH_MANAGED);
    EXPECT_EQ(Indices(clone.get()), Indices(mesh.get()));
    EXPECT_EQ(Attributes(clone.get()), Attributes(mesh.get()));
    std::vector<Vertex112> from = Vertices<Vertex112>(mesh.get());
    std::vector<Colored> to = Vertices<Colored>(clone.get());
    ASSERT_EQ(to.size(), from.size());
    for (std::size_t i = 0; i < to.size(); ++i) {
        EXPECT_EQ(to[i].p, from[i].position);
        // Fields that the source lacks, the diffuse colour and the second texture coordinates, are
        // filled with zero.
        EXPECT_EQ(to[i].diffuse, 0u);
        EXPECT_EQ(to[i].uv0[0], from[i].u);
        EXPECT_EQ(to[i].uv0[1], from[i].v);
        EXPECT_EQ(to[i].uv1[0], 0.0f);
    }
}

TEST_F(MeshTest, VertexColoursDrawAndTheCloneToThePlayersFormatDropsThem) {
    // The left quad red at every corner, the right one blue, drawn unlit with the diffuse
    // colour.
    const char* text = R"(xof 0303txt 0032
Mesh {
 8;
 8;8;0;, 30;8;0;, 30;56;0;, 8;56;0;, 34;8;0;, 56;8;0;, 56;56;0;, 34;56;0;;
 2; 4;0,1,2,3;, 4;4,5,6,7;;
 MeshNormals { 1; 0;0;-1;; 2; 4;0,0,0,0;, 4;0,0,0,0;; }
 MeshVertexColors { 8;
  0;1;0;0;1;;, 1;1;0;0;1;;, 2;1;0;0;1;;, 3;1;0;0;1;;,
  4;0;0;1;1;;, 5;0;0;1;1;;, 6;0;0;1;1;;, 7;0;0;1;1;;; }
}
)";
    Ref<ID3DXMesh> mesh = Load(std::vector<BYTE>(text, text + std::strlen(text)));
    ASSERT_TRUE(mesh);
    // The format follows the file: vertex colours add D3DFVF_DIFFUSE, and without texture
    // coordinates there is no D3DFVF_TEX1.
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE));
    struct PNC {
        D3DXVECTOR3 p, n;
        D3DCOLOR c;
    };
    // A fatal check, because the reads below copy whole vertices into PNC and depend on this size.
    ASSERT_EQ(mesh->GetNumBytesPerVertex(), sizeof(PNC));
    // The left quad ends at x = 30 and the right one starts at 34, so 32 tells them apart. The
    // file stores red, green, blue, alpha; 1;0;0;1 becomes 0xFFFF0000.
    for (const PNC& v : Vertices<PNC>(mesh.get()))
        EXPECT_EQ(v.c, v.p.x < 32 ? 0xFFFF0000u : 0xFF0000FFu) << v.p.x;

    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    // The file has no material list, so both quads belong to subset 0 and one call draws them.
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    dev->EndScene();
    std::vector<D3DCOLOR> px = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(px[30 * Width + 20], 0xFFFF0000, 2));
    EXPECT_TRUE(ColorNear(px[30 * Width + 44], 0xFF0000FF, 2));

    Ref<ID3DXMesh> clone;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                 dev.get(), clone.out()),
              D3D_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), sizeof(Vertex112));
    std::vector<Vertex112> cloned = Vertices<Vertex112>(clone.get());
    std::vector<PNC> original = Vertices<PNC>(mesh.get());
    ASSERT_EQ(cloned.size(), original.size());
    for (std::size_t i = 0; i < cloned.size(); ++i) {
        EXPECT_EQ(cloned[i].position, original[i].p);
        EXPECT_EQ(cloned[i].normal, original[i].n);
    }
}

TEST_F(MeshTest, EmptyDataIsInvalidDataFromMemoryAndFromAFile) {
    Ref<ID3DXMesh> mesh;
    // A valid pointer with size 0, so that the failure concerns the empty data and not the
    // argument.
    const char nothing[1] = {0};
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(nothing, 0, D3DXMESH_SYSTEMMEM, dev.get(), nullptr,
                                        nullptr, nullptr, nullptr, mesh.out()),
              D3DXERR_INVALIDDATA);
    std::filesystem::path file = std::filesystem::temp_directory_path() / "d3dx9_mesh_empty.x";
    std::ofstream(file, std::ios::binary | std::ios::trunc).close();
    WString path = platform::Utf8ToUtf16(file.string());
    EXPECT_EQ(D3DXLoadMeshFromXW(path.c_str(), D3DXMESH_SYSTEMMEM, dev.get(), nullptr, nullptr,
                                 nullptr, nullptr, mesh.out()),
              D3DXERR_INVALIDDATA);
    std::filesystem::remove(file);
    EXPECT_FALSE(mesh);
    // A null pointer is a wrong call, whatever the size.
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(nullptr, 0, D3DXMESH_SYSTEMMEM, dev.get(), nullptr,
                                        nullptr, nullptr, nullptr, mesh.out()),
              D3DERR_INVALIDCALL);
}

TEST_F(MeshTest, RefusedArguments) {
    Ref<ID3DXMesh> mesh;
    // Each row breaks one rule: no faces, no vertices, 32-bit indices, two memory pools at once,
    // an unsupported option bit, a format without position, two unsupported format values, more
    // vertices than 16-bit indices can address, and a face count whose triple overflows 32 bits.
    struct Case {
        DWORD faces, vertices, options, fvf;
    } cases[] = {
        {0, 3, D3DXMESH_MANAGED, D3DFVF_XYZ},
        {1, 0, D3DXMESH_MANAGED, D3DFVF_XYZ},
        {1, 3, D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DFVF_XYZ},
        {1, 3, D3DXMESH_MANAGED | D3DXMESH_SYSTEMMEM, D3DFVF_XYZ},
        {1, 3, 0x80000000u, D3DFVF_XYZ},
        {1, 3, D3DXMESH_MANAGED, D3DFVF_NORMAL},
        {1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ | 0x2000},
        {1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ | 0x900},
        {1, 70000, D3DXMESH_MANAGED, D3DFVF_XYZ},
        {0x7FFFFFFF, 3, D3DXMESH_MANAGED, D3DFVF_XYZ},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(FAILED(
            D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, dev.get(), mesh.out())));
        EXPECT_FALSE(mesh);
    }
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ, nullptr, mesh.out()),
              D3DERR_INVALIDCALL);
    // 16 bytes of position with w, 4 of colour and 12 for three texture coordinates make 32.
    EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 |
                                   D3DFVF_TEXCOORDSIZE3(0)),
              32u);
    // 12 + 12 + 4 bytes, then 8 for texture set 0 with its default of two floats and 4 for set 1
    // with one, make 40.
    EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                                   D3DFVF_TEXCOORDSIZE1(1)),
              40u);

    std::string bad = "not a mesh at all";
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(bad.data(), DWORD(bad.size()), D3DXMESH_SYSTEMMEM,
                                        dev.get(), nullptr, nullptr, nullptr, nullptr, mesh.out()),
              D3DXERR_INVALIDDATA);
    std::string text(PanelsText);
    // The text itself is valid and loads in other tests; here the 32-bit index option alone causes
    // the refusal.
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(text.data(), DWORD(text.size()), D3DXMESH_32BIT, dev.get(),
                                        nullptr, nullptr, nullptr, nullptr, mesh.out()),
              D3DERR_INVALIDCALL);
    EXPECT_FALSE(mesh);
    D3DXVECTOR3 c;
    float r;
    // A stride of 8 bytes is too short to hold a 12-byte position.
    EXPECT_EQ(D3DXComputeBoundingSphere(&c, 1, 8, &c, &r), D3DERR_INVALIDCALL);
}

}  // namespace
