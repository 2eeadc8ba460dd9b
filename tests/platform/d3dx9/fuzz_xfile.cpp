// libFuzzer target: arbitrary bytes through the .X reader; whatever it accepts must be a
// consistent mesh (indices, subset ids and per-vertex arrays within their bounds). With
// VX_FUZZ_SEEDS=<folder> it first writes one scene in each form, plain and compressed, and
// the real files of the importer test models, as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3dx9/xfile.h"
#include "tests/platform/d3dx9/xfile_compress.h"
#include "tests/platform/d3dx9/xfile_real_files.h"
#include "tests/platform/d3dx9/xfile_scenes.h"

using namespace platform::d3dx9;

namespace {

void WriteSeed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    const char* text = d3dx9_test::SceneText;
    std::vector<std::uint8_t> plain(text, text + std::strlen(text));
    std::vector<std::uint8_t> bin32 = d3dx9_test::SceneBinary(false);
    WriteSeed(std::string(folder) + "/scene-text.x", plain);
    WriteSeed(std::string(folder) + "/scene-bin32.x", bin32);
    WriteSeed(std::string(folder) + "/scene-bin64.x", d3dx9_test::SceneBinary(true));
    WriteSeed(std::string(folder) + "/scene-tzip.x", d3dx9_test::CompressX(plain, 200));
    WriteSeed(std::string(folder) + "/scene-bzip.x", d3dx9_test::CompressX(bin32, 200));
    // The small real files (the large ones would only slow the run down).
    for (const d3dx9_test::RealFile& file : d3dx9_test::RealFiles) {
        std::error_code ec;
        std::filesystem::path from = d3dx9_test::RealFilesFolder + file.name;
        if (std::filesystem::file_size(from, ec) <= 65536 && !ec)
            std::filesystem::copy_file(from, std::filesystem::path(folder) / file.name,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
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
