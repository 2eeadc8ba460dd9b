// The built-in meshes of common_res.dll (the butterfly's body and wing, the clock's plane),
// made procedurally and written as text .X files, so every mesh the resources carry is made
// here. vximagegen writes them beside its images.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tools::meshes {

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

struct Mesh {
    int id;
    const char* name;
    std::vector<Vertex> vertices;
    std::vector<unsigned> triangles;  // three indices a face
};

// The butterfly's body (68): a closed spindle 50 units long along z, its head at +z, 8 thick;
// its texture coordinates lie in the dark ground band of the background picture (image 6),
// which is its texture.
Mesh ButterflyBody();
// The butterfly's wing (69): flat in the x-z plane, hinged along the z axis and spanning +x
// to 60, the fore wing towards +z; planar texture coordinates (u along x, v = 0 at +z).
Mesh ButterflyWing();
// The clock's dial and hands (70): a square of +-50 in the x-z plane, u along x and v = 0 at
// +z, so the picture's top lies at +z (the clock's 12).
Mesh ClockPlane();

// The mesh as a text .X file: positions, faces, normals and texture coordinates.
std::string ToXFile(const Mesh& mesh);

// Writes every built-in mesh as "<id>-<name>.x" into the folder and appends a "DDS" line per
// mesh to the manifest; false when a file cannot be written.
bool WriteBuiltinMeshes(const std::filesystem::path& folder, std::ostream& manifest);

}  // namespace tools::meshes
