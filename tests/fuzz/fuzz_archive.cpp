// Feeds arbitrary bytes to the archive reader. The first byte picks the registry whose
// typed read is used; objects are read until the stream ends or fails. With
// VX_FUZZ_SEEDS=<folder> it first writes one seed per filed class (selector, class header,
// zero bytes), so the fuzzer starts inside every reader.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "player/VX_2D_Light.h"
#include "scene/KVI_Timing.h"
#include "scene/KVI_VFigure.h"
#include "scene/KVI_VGeom2D.h"
#include "scene/KVI_VGraph.h"
#include "scene/VX_IOF_Archive.h"
#include "scene/VX_IOF_Item.h"
#include "tools/ArchiveWriter.h"

namespace {

// Reads objects of one registry.
template <class Base>
void ReadAll(VX_IOF_Archive& archive) {
    while (!archive.Failed() && archive.Remaining() > 0) {
        std::unique_ptr<Base> read(archive.ReadItem<Base>());
        if (!read && !archive.Failed())
            break;  // a load that refused: the stream may be out of step
    }
}

void ReadGeneric(VX_IOF_Archive& archive) {
    while (!archive.Failed() && archive.Remaining() > 0) {
        std::unique_ptr<VX_IOF_Item> item(archive.ReadObject());
        if (!item && !archive.Failed()) break;
    }
}

template <class Map>
void WriteSeeds(const char* folder, std::uint8_t selector, const Map& registry, int& n) {
    for (const auto& entry : registry) {
        tools::ArchiveWriter w;
        w.Byte(selector).WString(entry.first).Int(1);
        for (int i = 0; i < 64; ++i) w.Int(0);
        std::ofstream(std::string(folder) + "/seed" + std::to_string(n++), std::ios::binary)
            .write(reinterpret_cast<const char*>(w.Data().data()), std::streamsize(w.Size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    int n = 0;
    WriteSeeds(folder, 0, GenericReaders(), n);
    WriteSeeds(folder, 1, ReaderRegistry<KVI_Timing>(), n);
    WriteSeeds(folder, 2, ReaderRegistry<KVI_VGeom2D>(), n);
    WriteSeeds(folder, 3, ReaderRegistry<KVI_VFigure>(), n);
    WriteSeeds(folder, 4, ReaderRegistry<KVI_VGraph>(), n);
    WriteSeeds(folder, 5, ReaderRegistry<VX_2D_Light>(), n);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    MemoryArchive archive(data + 1, size - 1);
    switch (data[0] % 6) {
        case 0:
            ReadGeneric(*archive);
            break;
        case 1:
            ReadAll<KVI_Timing>(*archive);
            break;
        case 2:
            ReadAll<KVI_VGeom2D>(*archive);
            break;
        case 3:
            ReadAll<KVI_VFigure>(*archive);
            break;
        case 4:
            ReadAll<KVI_VGraph>(*archive);
            break;
        default:
            ReadAll<VX_2D_Light>(*archive);
            break;
    }
    return 0;
}
