// libFuzzer target: arbitrary bytes through the .X reader; whatever it accepts must be a
// consistent mesh (indices, subset ids and per-vertex arrays within their bounds). With
// VX_FUZZ_SEEDS=<folder> it first writes one scene in each form, plain and compressed, and
// the real files of the importer test models, as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/d3dx9/xfile.h"
#include "tests/platform/d3dx9/xfile_seeds.h"

using namespace platform::d3dx9;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("VX_FUZZ_SEEDS")) d3dx9_test::WriteXFileSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    XFileMesh mesh;
    std::string error;
    if (!ReadXFile(data, size, &mesh, &error)) {
        if (error.empty() || !mesh.positions.empty() || !mesh.triangles.empty()) std::abort();
        return 0;
    }
    std::size_t vertices = mesh.positions.size();
    if (vertices == 0 || vertices > xfile::MaxVertices || mesh.triangles.empty()) std::abort();
    if (!mesh.normals.empty() && mesh.normals.size() != vertices) std::abort();
    if (!mesh.texCoords.empty() && mesh.texCoords.size() != vertices) std::abort();
    if (!mesh.colors.empty() && mesh.colors.size() != vertices) std::abort();
    if (mesh.attributes.size() != mesh.triangles.size()) std::abort();
    for (const auto& t : mesh.triangles)
        for (DWORD i : t)
            if (i >= vertices) std::abort();
    for (DWORD a : mesh.attributes)
        if (a >= mesh.materials.size()) std::abort();
    return 0;
}
