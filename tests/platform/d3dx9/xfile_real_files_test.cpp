// The .X reader over real files that other exporters wrote (Debian's importer test models):
// each loads with the figures of its table; the compressed cube gives its text and binary
// twins' mesh; the empty file is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/d3dx9/xfile.h"
#include "tests/platform/d3dx9/xfile_real_files.h"

using namespace platform::d3dx9;
using d3dx9_test::RealFiles;
using d3dx9_test::RealFilesFolder;

namespace {

// Loads installed .X files through ReadXFile and compares the meshes with recorded figures and
// with one another. Read turns a path into a mesh for the first three tests; its checks are
// EXPECTs, so after a failure it still returns whatever the mesh holds, and the tests assert sizes
// before they index. The empty-file test calls ReadXFile itself, because Read would count the
// refusal as a failure.
XFileMesh Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "missing " << path << " (package assimp-testmodels)";
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XFileMesh mesh;
    std::string error;
    EXPECT_TRUE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error)) << error;
    return mesh;
}

TEST(XFileRealFilesTest, EachFileHasItsTrianglesMaterialsBoundsAndColours) {
    for (const d3dx9_test::RealFile& file : RealFiles) {
        SCOPED_TRACE(file.name);
        XFileMesh mesh = Read(RealFilesFolder + file.name);
        EXPECT_EQ(mesh.triangles.size(), file.triangles);
        EXPECT_EQ(mesh.materials.size(), file.materials);
        EXPECT_EQ(mesh.colors.size(), file.colours);
        // Without positions the bounds below would keep their starting values of 1e30 and -1e30.
        ASSERT_FALSE(mesh.positions.empty());
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const D3DXVECTOR3& p : mesh.positions) {
            const float v[3] = {p.x, p.y, p.z};
            for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
        }
        for (int i = 0; i < 3; ++i) {
            // The table holds rounded decimals: -1.02434 may be off by up to 0.000005, which the
            // tolerance of 0.00001 still covers.
            EXPECT_NEAR(lo[i], file.min[i], 1e-5f) << "axis " << i;
            EXPECT_NEAR(hi[i], file.max[i], 1e-5f) << "axis " << i;
        }
    }
}

TEST(XFileRealFilesTest, CompressedCubeIsItsPlainTwins) {
    XFileMesh compressed = Read(RealFilesFolder + "test_cube_compressed.x");
    for (const char* twin : {"test_cube_text.x", "test_cube_binary.x"}) {
        SCOPED_TRACE(twin);
        XFileMesh plain = Read(RealFilesFolder + twin);
        // Indices must match exactly; the positions below get a small tolerance, because decimals
        // in text and stored floats can round differently.
        EXPECT_EQ(compressed.triangles, plain.triangles);
        // Stops on unequal sizes, since the loop indexes both lists by the plain file's count.
        ASSERT_EQ(compressed.positions.size(), plain.positions.size());
        for (std::size_t i = 0; i < plain.positions.size(); ++i) {
            EXPECT_NEAR(compressed.positions[i].x, plain.positions[i].x, 1e-6f);
            EXPECT_NEAR(compressed.positions[i].y, plain.positions[i].y, 1e-6f);
            EXPECT_NEAR(compressed.positions[i].z, plain.positions[i].z, 1e-6f);
        }
    }
}

TEST(XFileRealFilesTest, ColouredCubeHasItsColoursInPlace) {
    XFileMesh mesh = Read(RealFilesFolder + "kwxport_test_cubewithvcolors.x");
    ASSERT_EQ(mesh.colors.size(), 24u);
    // The file's first two entries: red, then white, both opaque.
    EXPECT_EQ(mesh.colors[0], 0xFFFF0000u);
    EXPECT_EQ(mesh.colors[1], 0xFFFFFFFFu);
    std::size_t white = std::count(mesh.colors.begin(), mesh.colors.end(), 0xFFFFFFFFu);
    EXPECT_EQ(white, 12u);
}

TEST(XFileRealFilesTest, EmptyFileIsAnError) {
    std::ifstream in(RealFilesFolder + "../invalid/empty.x", std::ios::binary);
    // A file that cannot be opened also gives no bytes, so without this check the test would pass
    // with the file missing.
    ASSERT_TRUE(in);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XFileMesh mesh;
    std::string error;
    EXPECT_FALSE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error));
    EXPECT_EQ(error, "not an .X file");
}

}  // namespace
