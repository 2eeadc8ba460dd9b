// libFuzzer target: arbitrary bytes as a resource pack, and as a program image that may carry
// one. A pack that parses has every entry inside it and is found by its keys; written again
// by the pack writer it parses to the same entries and bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/resource_pack.h"

using namespace platform::resources;

namespace {

bool SameKey(const ResourceKey& a, const ResourceKey& b) { return a.value == b.value; }

void CheckPack(const BYTE* data, std::size_t size) {
    PackView view;
    std::string error;
    if (!view.Parse(data, size, &error)) {
        if (error.empty() || !view.Entries().empty()) std::abort();
        return;
    }
    std::vector<PackItem> items;
    std::size_t total = 0;
    for (const PackEntry& e : view.Entries()) {
        if (e.offset > size || e.size > size - e.offset) std::abort();
        const PackEntry* found = view.Find(e.type, e.id);
        if (!found || !found->type.Matches(e.type) || !found->id.Matches(e.id)) std::abort();
        total += e.size;
        if (total > (std::size_t(16) << 20)) return;  // entries may share bytes: keep runs short
        items.push_back({e.type, e.id, std::vector<BYTE>(view.Bytes(e), view.Bytes(e) + e.size)});
    }
    std::vector<BYTE> written = WritePack(items);
    PackView again;
    if (!again.Parse(written.data(), written.size(), &error)) std::abort();
    if (again.Entries().size() != items.size()) std::abort();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PackEntry& e = again.Entries()[i];
        if (!SameKey(e.type, items[i].type) || !SameKey(e.id, items[i].id) ||
            e.size != items[i].data.size() ||
            (e.size && std::memcmp(again.Bytes(e), items[i].data.data(), e.size) != 0))
            std::abort();
    }
}

void WriteSeed(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// With VX_FUZZ_SEEDS=<folder>, writes a pack with numbered and named keys, and a program
// image that carries it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    std::vector<BYTE> pack = WritePack({
        {ResourceKey::Name(u"DDS"), ResourceKey::Number(107), {1, 2, 3, 4, 5}},
        {ResourceKey::Number(5), ResourceKey::Name(u"SETTINGS"), {'d', 'i', 'a', 'l', 'o', 'g'}},
        {ResourceKey::Number(10), ResourceKey::Name(u""), {}},
    });
    WriteSeed(std::string(folder) + "/pack", pack);
    std::vector<BYTE> image = {0x7F, 'E', 'L', 'F', 0, 0, 0, 0};
    image.insert(image.end(), pack.begin(), pack.end());
    std::vector<BYTE> trailer = MakeTrailer(pack.size());
    image.insert(image.end(), trailer.begin(), trailer.end());
    WriteSeed(std::string(folder) + "/program", image);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckPack(data, size);
    if (auto embedded = FindEmbeddedPack(data, size)) {
        if (embedded->offset > size || embedded->size > size - embedded->offset) std::abort();
        CheckPack(data + embedded->offset, embedded->size);
    }
    return 0;
}
