// The .X files of Debian's importer test models (package assimp-testmodels), written by
// several exporters in the text, binary and compressed forms, with figures taken from the
// files: triangles after fans, materials, the bounding box of the positions carried through
// their frames, and the vertex colours.
#pragma once

#include <string>

namespace d3dx9_test {

inline const std::string RealFilesFolder = "/usr/share/assimp/models/X/";

struct RealFile {
    const char* name;
    std::size_t triangles;
    std::size_t materials;
    float min[3], max[3];
    std::size_t colours;  // vertices carrying a colour; 0 when the file has none
};

// Three meshes without materials in BCN_Epileptic.X give three white materials.
inline const RealFile RealFiles[] = {
    {"BCN_Epileptic.X", 5126, 3, {-0.308973f, -0.275913f, -1.02434f}, {0.276998f, 0.487909f, 0.88189f}, 0},
    {"Testwuson.X", 3732, 1, {-0.459976f, -1.62224f, -0.000566f}, {0.459976f, 1.62224f, 1.51525f}, 0},
    {"anim_test.x", 840, 1, {-1, -5, -1}, {1, 5, 1}, 0},
    {"fromtruespace_bin32.x", 6656, 1, {-7.44725f, -0.00243795f, -0.060764f}, {4.67333f, 6.02682f, 3.04346f}, 0},
    {"kwxport_test_cubewithvcolors.x", 12, 3, {-0.492126f, -0.492126f, -0.492126f}, {0.492126f, 0.492126f, 0.492126f}, 24},
    {"test.x", 12, 1, {-0.820374f, -0.68044f, -0.820374f}, {0.820374f, 0.960307f, 0.820374f}, 0},
    {"test_cube_binary.x", 12, 1, {-1, -1, -1}, {1, 1, 1}, 0},
    {"test_cube_compressed.x", 12, 1, {-1, -1, -1}, {1, 1, 1}, 0},
    {"test_cube_text.x", 12, 1, {-1, -1, -1}, {1, 1, 1}, 0},
};
}  // namespace d3dx9_test
