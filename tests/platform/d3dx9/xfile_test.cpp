// The .X reader on its own: the text and binary forms of one scene give the same mesh,
// and malformed or hostile files end in an error.
#include "platform/d3dx9/xfile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/d3dx9/xfile_compress.h"
#include "tests/platform/d3dx9/xfile_scenes.h"

using namespace platform::d3dx9;
using d3dx9_test::BinaryXWriter;
using d3dx9_test::SceneBinary;
using d3dx9_test::SceneText;

namespace {

// Feeds in-memory .X files to ReadXFile and checks either the mesh or the error text. Valid scenes
// in text, binary and compressed form all end in ExpectScene, whose byte overload reads the file
// and passes the mesh to the overload holding the expected values. The malformed cases are tables:
// each row pairs an input with a fragment its error must contain, and SCOPED_TRACE names the row
// that failed. Most rows start from a valid piece and spoil one thing, so that the intended check
// is the one that fires.
std::vector<BYTE> Bytes(const std::string& text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

void ExpectScene(const XFileMesh& m) {
    // The inner frame scales by 2 before the outer one moves by 10 along x: (1,0,0) becomes
    // (2,0,0), then (12,0,0), and (5,5,5) becomes (20,10,10). The opposite order would put the
    // first of these at x = 22.
    ASSERT_EQ(m.positions.size(), 6u);
    ExpectVector(m.positions[0], 10, 0, 0);
    ExpectVector(m.positions[1], 12, 0, 0);
    ExpectVector(m.positions[2], 12, 2, 0);
    ExpectVector(m.positions[3], 10, 2, 0);
    ExpectVector(m.positions[4], 20, 10, 10);
    ExpectVector(m.positions[5], 12, 0, 0);  // corner 1 of the triangle, split off
    ASSERT_EQ(m.normals.size(), 6u);
    // The normals stay at unit length although the frame scales by 2; a plain multiplication by
    // the matrix would give (0,0,-2).
    for (int v : {0, 1, 2, 3}) ExpectVector(m.normals[v], 0, 0, -1);
    for (int v : {4, 5}) ExpectVector(m.normals[v], 0, 1, 0);
    ASSERT_EQ(m.texCoords.size(), 6u);
    // Vertex 5 is a copy of vertex 1 made for its second normal, so it must carry vertex 1's
    // coordinates (1,1) as well.
    EXPECT_FLOAT_EQ(m.texCoords[3][1], 0.0f);
    EXPECT_FLOAT_EQ(m.texCoords[4][0], 0.5f);
    EXPECT_FLOAT_EQ(m.texCoords[5][0], 1.0f);
    EXPECT_FLOAT_EQ(m.texCoords[5][1], 1.0f);
    using Tri = std::array<DWORD, 3>;
    // The quad 0,3,2,1 fans out from its first corner into (0,3,2) and (0,2,1). The triangle 0,1,4
    // names the split vertex 5 in place of 1.
    EXPECT_EQ(m.triangles, (std::vector<Tri>{{0, 3, 2}, {0, 2, 1}, {0, 5, 4}}));
    // Attributes count per triangle, not per face: both halves of the quad repeat its material 0,
    // and the triangle has material 1.
    EXPECT_EQ(m.attributes, (std::vector<DWORD>{0, 0, 1}));
    ASSERT_EQ(m.materials.size(), 2u);
    // This material comes from the top of the file by the reference { Red }; the second one is
    // written inside the list.
    const D3DMATERIAL9& red = m.materials[0].material;
    EXPECT_EQ(red.Diffuse.r, 1.0f);
    EXPECT_EQ(red.Diffuse.g, 0.0f);
    EXPECT_EQ(red.Diffuse.a, 1.0f);
    EXPECT_EQ(red.Power, 8.0f);
    EXPECT_EQ(red.Specular.g, 0.5f);
    // The file's material block has diffuse, power, specular and emissive values but no ambient
    // one, so zero is what the reader must leave here.
    EXPECT_EQ(red.Ambient.r, 0.0f);
    EXPECT_EQ(m.materials[0].textureFilename, "");
    EXPECT_EQ(m.materials[1].material.Diffuse.g, 1.0f);
    EXPECT_EQ(m.materials[1].textureFilename, "green.png");
}

// Reading the bytes fails with an error holding the message; what was read is left in `out`.
// The error.
std::string ExpectError(const std::vector<BYTE>& bytes, const std::string& message, XFileMesh& out) {
    std::string error;
    EXPECT_FALSE(ReadXFile(bytes.data(), bytes.size(), &out, &error));
    // Only a part of the text has to match, which leaves room for details such as the offset.
    EXPECT_NE(error.find(message), std::string::npos) << error;
    return error;
}

// The bytes read as a file holding the scene.
void ExpectScene(const std::vector<BYTE>& bytes) {
    XFileMesh mesh;
    std::string error;
    // The assertion ends this function only, but that is enough to keep a failed read from being
    // compared value by value.
    ASSERT_TRUE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error)) << error;
    ExpectScene(mesh);
}

TEST(XFileTest, TextSceneReadsFramesNormalsCoordinatesAndMaterials) {
    ExpectScene(Bytes(SceneText));
}

TEST(XFileTest, BinarySceneReadsLikeTheText) {
    // The flag changes two things at once in the binary scene: the width of the floats and the
    // width of the token that ends the file name string.
    for (bool doubles : {false, true}) {
        SCOPED_TRACE(doubles ? "64-bit floats, DWORD string terminator" : "32-bit floats");
        ExpectScene(SceneBinary(doubles));
    }
}

TEST(XFileTest, PolygonsBecomeFansAndShortMaterialListsRepeatTheirLastEntry) {
    const char* text = R"(xof 0302txt 0064
Mesh {
 6;
 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;, 5;5;0;;
 3;
 5;0,1,2,3,4;,
 3;0,1,5;,
 3;1,2,5;;
 MeshMaterialList { 3; 2; 2, 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
   Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; } Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } }
}
Mesh { 3; 0;0;1;, 1;0;1;, 0;1;1;; 1; 3;0,1,2;; }
)";
    // The first mesh has 6 vertices and 3 materials, so the second mesh's indices 0,1,2 become
    // 6,7,8 and its material 0 becomes 3.
    std::vector<BYTE> bytes = Bytes(text);
    XFileMesh mesh;
    std::string error;
    ASSERT_TRUE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error)) << error;
    using Tri = std::array<DWORD, 3>;
    // The second mesh follows the first, with one white material of its own.
    EXPECT_EQ(mesh.triangles,
              (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 1, 5}, {1, 2, 5}, {6, 7, 8}}));
    // The list gives two indices, 2 and 1, for three faces. The five-corner face makes three
    // triangles with material 2, the next face takes 1, and the last face repeats that 1.
    EXPECT_EQ(mesh.attributes, (std::vector<DWORD>{2, 2, 2, 1, 1, 3}));
    ASSERT_EQ(mesh.materials.size(), 4u);
    EXPECT_EQ(mesh.materials[3].material.Diffuse.r, 1.0f);
    EXPECT_EQ(mesh.materials[3].material.Diffuse.a, 1.0f);
    // Neither mesh gives normals or coordinates, and the reader must not make up any.
    EXPECT_TRUE(mesh.normals.empty());
    EXPECT_TRUE(mesh.texCoords.empty());
}

// Nested("Frame", 2, "x") gives "Frame { Frame { x } }", so the braces balance and depth is the
// only thing that varies.
std::string Nested(const std::string& open, int depth, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open + " { ";
    text += inner;
    for (int i = 0; i < depth; ++i) text += " }";
    return text;
}

TEST(XFileTest, NestingIsBounded) {
    // The mesh is complete and comes before the unknown objects, so those rows cannot fail merely
    // for want of a mesh. Frames and skipped objects are tried separately, as both can nest.
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    struct Case {
        std::string body;
        bool ok;
    } cases[] = {
        {Nested("Frame", 20, mesh), true},
        {Nested("Frame", 200, mesh), false},
        {mesh + Nested("Unknown", 20, ""), true},
        {mesh + Nested("Unknown", 100000, ""), false},
        {mesh + "Unknown " + std::string(100000, '{'), false},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = Bytes("xof 0303txt 0032\n" + c.body);
        XFileMesh out;
        std::string error;
        // Only the outcome is fixed here, not the exact limit: 20 levels must pass and 200 frames
        // must fail.
        EXPECT_EQ(ReadXFile(bytes.data(), bytes.size(), &out, &error), c.ok)
            << c.body.substr(0, 60) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(XFileTest, MalformedTextIsAnError) {
    // The body of a valid mesh: three vertices, then one face with corners 0,1,2. Rows that append
    // to it are therefore correct up to the appended part.
    const std::string tri = "3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"no header", "Mesh { " + tri + " }", "not an .X file"},
        {"compressed, no size", "xof 0303tzip0032", "truncated compressed header"},
        {"float size", "xof 0303txt 0016", "float size"},
        {"no mesh", "xof 0303txt 0032\nHeader { 1; 0; 1; }", "no mesh"},
        {"truncated", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;", "expected a number"},
        {"unclosed", "xof 0303txt 0032\nMesh { " + tri, "unexpected end"},
        {"count beyond the file", "xof 0303txt 0032\nMesh { 4000000000; 0;0;0;; }", "count larger"},
        {"index out of range", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }",
         "out of range"},
        {"two-corner face", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }",
         "three corners"},
        {"float for a count",
         "xof 0303txt 0032\nMesh { 3.0; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
         "unsigned integer"},
        {"negative count", "xof 0303txt 0032\nMesh { -3; 0;0;0;; }", "unsigned integer"},
        {"huge number", "xof 0303txt 0032\nMesh { 3; 1e39;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
         "out of range"},
        {"unterminated string",
         "xof 0303txt 0032\nMesh { " + tri +
             " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
             "TextureFilename { \"a.png; } } } }",
         "unterminated string"},
        {"long file name",
         "xof 0303txt 0032\nMesh { " + tri +
             " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
             "TextureFilename { \"" +
             std::string(261, 'a') + "\"; } } } }",
         "name too long"},
        {"too many materials",
         "xof 0303txt 0032\nMesh { " + tri + " MeshMaterialList { 70000; 1; 0;; } }",
         "too many materials"},
        {"stray character", "xof 0303txt 0032\nMesh { " + tri + " * }", "unexpected character"},
        {"unknown material",
         "xof 0303txt 0032\nMesh { " + tri + " MeshMaterialList { 1; 1; 0;; { Missing } } }",
         "unknown material"},
        {"material index",
         "xof 0303txt 0032\nMesh { " + tri + " MeshMaterialList { 1; 1; 1;; { Missing } } }",
         "material index"},
        {"missing material",
         "xof 0303txt 0032\nMesh { " + tri + " MeshMaterialList { 2; 1; 0;; } }",
         "fewer materials"},
        {"normal faces",
         "xof 0303txt 0032\nMesh { " + tri + " MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }",
         "normal faces"},
        {"normal corners",
         "xof 0303txt 0032\nMesh { " + tri + " MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }",
         "normal faces"},
        {"few coordinates",
         "xof 0303txt 0032\nMesh { " + tri + " MeshTextureCoords { 2; 0;0;, 1;1;; } }",
         "fewer texture"},
        {"bad GUID", "xof 0303txt 0032\ntemplate T { <" + std::string(60, 'A') + "> }",
         "malformed GUID"},
        {"transform overflow",
         "xof 0303txt 0032\nFrame { FrameTransformMatrix { 1e30,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; "
         "} Mesh { 3; 1e30;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }",
         "out of range"},
    };
    // In the transform row 1e30 fits a float both as matrix entry and as coordinate, but their
    // product 1e60 does not. The range must therefore hold after the transform too, not just for
    // the numbers as read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes = Bytes(c.text);
        XFileMesh out;
        std::string error;
        EXPECT_FALSE(ReadXFile(bytes.data(), bytes.size(), &out, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A failed read must leave no partial geometry, even in rows such as the stray character,
        // where a whole mesh comes before the fault.
        EXPECT_TRUE(out.positions.empty() && out.triangles.empty());
    }
}

TEST(XFileTest, MalformedBinaryIsAnError) {
    using W = BinaryXWriter;
    // Ends right after the three vertices, where the reader expects the face count. Each row adds
    // its tokens there and copies out the bytes before the temporary writer is destroyed.
    auto meshStart = [] {
        W w;
        w.Open("Mesh").Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
        return w;
    };
    // One polygon whose fan is a triangle over the limit.
    std::vector<std::uint32_t> fan{1, std::uint32_t(xfile::MaxTriangles + 3)};
    // A fan has two triangles fewer than corners, so MaxTriangles + 3 corners give MaxTriangles +
    // 1 triangles. Taking i % 3 keeps the indices within the three vertices, so that only the
    // triangle count is wrong.
    for (std::size_t i = 0; i < xfile::MaxTriangles + 3; ++i) fan.push_back(std::uint32_t(i % 3));
    // The count 0x40000000 is chosen for its product: times 4 bytes it is 2^32, which wraps to 0
    // in 32-bit arithmetic and would slip past a careless length check.
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        const char* message;
    } cases[] = {
        {"list longer than the file", meshStart().U16(W::IntegerList).U32(0x40000000).U32(1).bytes,
         "list longer"},
        {"float list longer than the file", W().Open("Mesh").U16(W::FloatList).U32(1000).bytes,
         "list longer"},
        {"name longer than the file", W().U16(W::Name).U32(1000).bytes, "name longer"},
        {"unknown token", meshStart().U16(99).bytes, "unknown token 99"},
        {"truncated token", meshStart().Raw({1}).bytes, "truncated token"},
        {"truncated integer", meshStart().U16(W::Integer).Raw({1, 0}).bytes, "truncated integer"},
        {"floats for the face count", meshStart().Floats({1}).bytes, "unsigned integer"},
        {"ends inside the mesh", meshStart().Ints({1, 3, 0, 1, 2}).bytes, "unexpected end"},
        {"count beyond the file", W().Open("Mesh").Ints({100000}).Floats({0, 0, 0}).bytes,
         "count larger"},
        {"too many triangles", meshStart().Ints(fan).Close().bytes, "more than 1048576 triangles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XFileMesh out;
        const std::string error = ExpectError(c.bytes, c.message, out);
        // Errors in binary files must also say where in the data they arose.
        EXPECT_NE(error.find("offset "), std::string::npos) << error;
    }
}

TEST(XFileTest, CompressedFormsReadLikeThePlainOnes) {
    // Small blocks put back references across block boundaries: each block inflates only
    // with the window of the ones before it.
    struct Case {
        const char* what;
        std::vector<BYTE> plain;
    } cases[] = {{"text", Bytes(SceneText)}, {"binary", SceneBinary(false)},
                 {"binary, 64-bit floats", SceneBinary(true)}};
    for (const Case& c : cases)
        for (std::size_t block : {std::size_t(32768), std::size_t(97)}) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            std::vector<BYTE> bytes = d3dx9_test::CompressX(c.plain, block);
            // Bytes 8 to 11 hold the form's tag, "txt " or "bin " in the plain file. Checking it
            // proves that the input really is marked as compressed; a plain file would pass
            // ExpectScene just as well.
            ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12),
                      c.plain[8] == 't' ? "tzip" : "bzip");
            ExpectScene(bytes);
        }
}

TEST(XFileTest, MalformedCompressedFilesAreErrors) {
    const std::vector<BYTE> good = d3dx9_test::CompressX(Bytes(SceneText), 97);
    // The first block's header is at 20: uncompressed size, compressed size, "CK".
    auto with = [&](std::size_t at, std::initializer_list<BYTE> bytes) {
        std::vector<BYTE> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    auto cut = [&](std::size_t size) { return std::vector<BYTE>(good.begin(), good.begin() + size); };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        const char* message;
    } cases[] = {
        {"size smaller than the header", with(16, {8, 0, 0, 0}), "smaller than the header"},
        {"size over the bound", with(16, {0, 0, 0, 0x7F}), "too large"},
        {"size past the blocks", with(16, {0, 0, 1, 0}), "truncated block header"},
        {"no signature", with(24, {'C', 'X'}), "signature"},
        {"empty block", with(20, {0, 0}), "block size"},
        {"block over 32 KB", with(20, {1, 0x80}), "block size"},
        {"block past the declared size", with(16, {50, 0, 0, 0}), "block size"},
        {"compressed size past the file", with(22, {0xFF, 0xFF}), "longer than the file"},
        {"truncated in a block", cut(good.size() - 5), "block longer than the file"},
        {"corrupt deflate data", with(26, {0xFF, 0xFF, 0xFF, 0xFF}), "corrupt"},
    };
    // The deflate data starts at 26, after the two signature bytes. A first byte of 0xFF selects
    // block type 3, which deflate reserves, so inflating fails at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XFileMesh out;
        ExpectError(c.bytes, c.message, out);
        EXPECT_TRUE(out.positions.empty());
    }
}

TEST(XFileTest, VertexColoursAreReadClampedAndWhiteWhereAMeshHasNone) {
    const char* text = R"(xof 0303txt 0032
Mesh coloured {
  4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
  1; 4; 0,1,2,3;;
  MeshVertexColors {
    3;
    0; 1.0; 0.0; 0.0; 1.0;;,
    2; 0.5; 1.5; -0.2; 0.25;;,
    3; 0.0; 0.0; 1.0; 0.0;;;
  }
}
Mesh plain {
  3; 5;0;0;, 6;0;0;, 5;1;0;;
  1; 3; 0,1,2;;
}
)";
    std::vector<BYTE> bytes = Bytes(text);
    XFileMesh mesh;
    std::string error;
    // Components are clamped to 0..1, then scaled to 255 and rounded. Vertex 2 has red 0.5 = 0x80,
    // green 1.5 = 0xFF, blue -0.2 = 0 and alpha 0.25 = 0x40, which gives 0x4080FF00.
    ASSERT_TRUE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error)) << error;
    // ARGB; vertex 1 is not listed, and the second mesh has no colours: both white.
    EXPECT_EQ(mesh.colors, (std::vector<D3DCOLOR>{0xFFFF0000u, 0xFFFFFFFFu, 0x4080FF00u,
                                                  0x000000FFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                  0xFFFFFFFFu}));

    std::string outOfRange = std::string(text);
    // Turns the last listed index from 3 into 4, one past the end of a mesh with four vertices.
    outOfRange.replace(outOfRange.find("3; 0.0; 0.0; 1.0"), 1, "4");
    bytes = Bytes(outOfRange);
    EXPECT_FALSE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error));
    EXPECT_NE(error.find("vertex colour index out of range"), std::string::npos) << error;

    // Without any colours the list stays empty.
    bytes = Bytes(SceneText);
    // The same mesh object held seven colours after the first read, so this also shows that a new
    // read does not keep old ones.
    ASSERT_TRUE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error)) << error;
    EXPECT_TRUE(mesh.colors.empty());
}

}  // namespace
