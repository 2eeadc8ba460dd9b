// The seeds of the fuzz targets that read .X data: the shared scene in each .X form (text,
// binary of 32- and 64-bit floats, both compressed) and the small real files of the importer
// test models (the large ones would only slow a run down).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/d3dx9/xfile_compress.h"
#include "tests/platform/d3dx9/xfile_real_files.h"
#include "tests/platform/d3dx9/xfile_scenes.h"

namespace d3dx9_test {

inline void WriteSeed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteXFileSeeds(const std::string& folder) {
    const std::vector<std::uint8_t> plain(SceneText, SceneText + std::strlen(SceneText));
    const std::vector<std::uint8_t> bin32 = SceneBinary(false);
    WriteSeed(folder + "/scene-text.x", plain);
    WriteSeed(folder + "/scene-bin32.x", bin32);
    WriteSeed(folder + "/scene-bin64.x", SceneBinary(true));
    WriteSeed(folder + "/scene-tzip.x", CompressX(plain, 200));
    WriteSeed(folder + "/scene-bzip.x", CompressX(bin32, 200));
    for (const RealFile& file : RealFiles) {
        std::error_code ec;
        const std::filesystem::path from = RealFilesFolder + file.name;
        if (std::filesystem::file_size(from, ec) <= 65536 && !ec)
            std::filesystem::copy_file(from, std::filesystem::path(folder) / file.name,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
}

}  // namespace d3dx9_test
