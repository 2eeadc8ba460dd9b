#include "player/ResourceKey.h"

#include <atomic>

#include "scene/VX_IOF_Archive.h"

ResourceKey ResourceKey::NewUnique() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) {
        // Without the entropy source the keys still differ: a process-wide serial number in
        // a GUID of version 0, which CoCreateGuid never makes.
        static std::atomic<std::uint64_t> serial{0};
        const std::uint64_t n = ++serial;
        guid = GUID{};
        for (int i = 0; i < 8; ++i) guid.Data4[i] = BYTE(n >> (8 * (7 - i)));
    }
    return GuidToResourceKey(guid);
}

ResourceKey GuidToResourceKey(const GUID& guid) {
    WCHAR text[40];
    const int written = StringFromGUID2(guid, text, 40);
    ResourceKey key;
    if (written > 0) key.name.assign(text, std::size_t(written - 1));
    return key;
}

ResourceKey ReadResourceKey(VX_IOF_Archive& archive) {
    ResourceKey key;
    key.name = archive.ReadWString();
    key.value = archive.ReadInt64();
    return key;
}
