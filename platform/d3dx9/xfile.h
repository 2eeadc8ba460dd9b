// XFileMesh: what the .X reader takes from a file: every mesh of it merged into one set
// of triangles, with positions already carried through their frames' transforms.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

namespace platform::d3dx9 {

struct XFileMaterial {
    D3DMATERIAL9 material{};
    std::string textureFilename;  // empty when the material names no texture
};

struct XFileMesh {
    // One entry per vertex; normals and texCoords are empty when no mesh carried them.
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR3> normals;
    std::vector<std::array<float, 2>> texCoords;
    // Vertex colours (ARGB) when a mesh carried them; vertices of meshes without get white.
    std::vector<D3DCOLOR> colors;
    std::vector<std::array<DWORD, 3>> triangles;
    std::vector<DWORD> attributes;  // one material index per triangle
    std::vector<XFileMaterial> materials;
};

// Limits of what the reader accepts.
namespace xfile {
constexpr int MaxDepth = 64;
constexpr std::size_t MaxVertices = 65535;
// Triangles after the fans: far above any mesh the player draws, and it bounds the work
// that the optimisation does on a loaded mesh.
constexpr std::size_t MaxTriangles = std::size_t(1) << 20;
// Materials of the whole file, and bytes of a texture file name (a Windows path).
constexpr std::size_t MaxMaterials = 65535;
constexpr std::size_t MaxFileName = 260;
// Bytes a compressed file may inflate to (after its 16-byte header).
constexpr std::size_t MaxInflatedBytes = std::size_t(64) << 20;
}  // namespace xfile

// Reads a whole .X file (text or binary form, plain or compressed). On failure returns false with a message
// in *error ("line 12: ..." for text, "offset 340: ..." for binary) and leaves *out empty.
bool ReadXFile(const BYTE* data, std::size_t size, XFileMesh* out, std::string* error);

}  // namespace platform::d3dx9
