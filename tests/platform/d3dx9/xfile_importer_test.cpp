// The .X reader beside an independent importer (assimp, installed for the tests only) over
// real files: every triangle the importer finds, the reader finds, corner by corner
// (position, normal, texture coordinates). The importer turns .X data into its own
// right-handed convention, mirroring z, reversing the winding and flipping v; the
// comparison undoes all three.
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/d3dx9/xfile.h"
#include "tests/platform/d3dx9/xfile_real_files.h"

using namespace platform::d3dx9;

namespace {

// A corner rounded so that the two sides' float work compares: position, unit normal, uv.
using Corner = std::array<long, 8>;
using Triangle = std::array<Corner, 3>;

// Turns a float into a whole number of 1/scale steps, so values can be compared and sorted
// exactly: 0.1234 at 1e3 is 123. Negative zero, which mirroring z can produce, becomes plain 0.
long Round(float f, float scale) { return std::lround(double(f) * scale); }

Corner MakeCorner(const float p[3], const float n[3], const float uv[2]) {
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float un[3] = {0, 0, 0};
    // A missing or degenerate normal stays zero instead of being divided by its length.
    if (len > 1e-6f)
        for (int i = 0; i < 3; ++i) un[i] = n[i] / len;
    // Normals are kept to hundredths, coarser than the thousandths of positions and texture
    // coordinates, as they pass through more arithmetic.
    return {Round(p[0], 1e3f), Round(p[1], 1e3f), Round(p[2], 1e3f), Round(un[0], 1e2f),
            Round(un[1], 1e2f), Round(un[2], 1e2f), Round(uv[0], 1e3f), Round(uv[1], 1e3f)};
}

// The same triangle whatever corner it starts at, keeping its winding.
Triangle Canonical(Triangle t) {
    // Rotating, unlike sorting, keeps the winding: C A B becomes A B C, while A C B remains a
    // different triangle.
    auto first = std::min_element(t.begin(), t.end());
    std::rotate(t.begin(), first, t.end());
    return t;
}

// One index serves positions, normals and texture coordinates alike. Absent normals or coordinates
// become zeros, as they do in CollectNode.
std::vector<Triangle> FromReader(const XFileMesh& m) {
    std::vector<Triangle> out;
    for (const auto& tri : m.triangles) {
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            DWORD v = tri[k];
            float n[3] = {0, 0, 0}, uv[2] = {0, 0};
            if (!m.normals.empty()) n[0] = m.normals[v].x, n[1] = m.normals[v].y, n[2] = m.normals[v].z;
            if (!m.texCoords.empty()) uv[0] = m.texCoords[v][0], uv[1] = m.texCoords[v][1];
            const float p[3] = {m.positions[v].x, m.positions[v].y, m.positions[v].z};
            t[k] = MakeCorner(p, n, uv);
        }
        out.push_back(Canonical(t));
    }
    // Sorted so that the order of triangles in the file does not matter.
    std::sort(out.begin(), out.end());
    return out;
}

void CollectNode(const aiScene* scene, const aiNode* node, aiMatrix4x4 parent,
                 std::vector<Triangle>* out) {
    // Parent first, so that a vertex passes through its own node's transformation before those of
    // its ancestors.
    aiMatrix4x4 world = parent * node->mTransformation;
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling;
    // MakeCorner restores their length.
    aiMatrix3x3 normalMatrix = aiMatrix3x3(world);
    normalMatrix.Inverse().Transpose();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // Triangulation splits polygons but leaves points and lines, which have fewer corners.
            if (face.mNumIndices != 3) continue;
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                // Reversed winding, mirrored z, flipped v.
                unsigned v = face.mIndices[2 - k];
                aiVector3D p = world * mesh->mVertices[v];
                aiVector3D n = mesh->mNormals ? normalMatrix * mesh->mNormals[v] : aiVector3D();
                aiVector3D uv = mesh->mTextureCoords[0] ? mesh->mTextureCoords[0][v] : aiVector3D();
                const float pp[3] = {p.x, p.y, -p.z}, nn[3] = {n.x, n.y, -n.z};
                // Without coordinates v must stay 0; flipping it would give 1 and disagree with
                // the reader's side.
                const float tt[2] = {uv.x, mesh->mTextureCoords[0] ? 1 - uv.y : 0};
                t[k] = MakeCorner(pp, nn, tt);
            }
            out->push_back(Canonical(t));
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) CollectNode(scene, node->mChildren[c], world, out);
}

TEST(XFileImporterTest, EveryTriangleAgreesWithTheImporterCornerByCorner) {
    std::size_t total = 0;
    for (const d3dx9_test::RealFile& file : d3dx9_test::RealFiles) {
        SCOPED_TRACE(file.name);
        std::string path = d3dx9_test::RealFilesFolder + file.name;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "missing " << path << " (package assimp-testmodels)";
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        XFileMesh mesh;
        std::string error;
        ASSERT_TRUE(ReadXFile(bytes.data(), bytes.size(), &mesh, &error)) << error;
        std::vector<Triangle> ours = FromReader(mesh);

        // Apart from splitting polygons, no post-processing is asked for, so the importer's data
        // stays close to the file.
        const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
        ASSERT_TRUE(scene) << aiGetErrorString();
        std::vector<Triangle> theirs;
        CollectNode(scene, scene->mRootNode, aiMatrix4x4(), &theirs);
        // The triangles are copies, so the scene can go before they are compared.
        aiReleaseImport(scene);
        std::sort(theirs.begin(), theirs.end());

        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(ours.size(), theirs.size());
        std::size_t differ = 0;
        // Counting gives one failure per file instead of one per triangle.
        for (std::size_t i = 0; i < ours.size(); ++i) differ += ours[i] != theirs[i];
        EXPECT_EQ(differ, 0u);
        total += ours.size();
    }
    // Keeps the test from passing when there was nothing to compare.
    EXPECT_GT(total, 0u);
}

}  // namespace
