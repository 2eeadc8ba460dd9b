// Feeds arbitrary bytes to the archive reader. The first byte picks a registry from the
// table of every filed registry, whose typed read is used; objects are read until the stream
// ends or fails. With VX_FUZZ_SEEDS=<folder> it first writes seeds for every filed class
// (selector, class header at a few versions, zero bytes), so the fuzzer starts inside every
// reader.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

namespace {

// The filed registries in the table's order, which the selector byte indexes.
const std::vector<FiledRegistry>& Registries() {
    static const std::vector<FiledRegistry> all = [] {
        std::vector<FiledRegistry> v;
        for (const auto& [base, registry] : FiledRegistries()) v.push_back(registry);
        return v;
    }();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    int n = 0;
    for (std::size_t selector = 0; selector < Registries().size(); ++selector) {
        for (const kvi_string& name : Registries()[selector].classNames()) {
            for (int version : {0, 1, 2, 4, 8}) {
                tools::ArchiveWriter w;
                w.Byte(std::uint8_t(selector)).WString(name).Int(version);
                for (int i = 0; i < 64; ++i) w.Int(0);
                std::ofstream(std::string(folder) + "/seed" + std::to_string(n++), std::ios::binary)
                    .write(reinterpret_cast<const char*>(w.Data().data()),
                           std::streamsize(w.Size()));
            }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || Registries().empty()) return 0;
    const FiledRegistry& registry = Registries()[data[0] % Registries().size()];
    MemoryArchive archive(data + 1, size - 1);
    while (!archive->Failed() && archive->Remaining() > 0) {
        // A read that refused without failing the stream may have left it out of step.
        if (!registry.readOne(*archive) && !archive->Failed()) break;
    }
    return 0;
}
