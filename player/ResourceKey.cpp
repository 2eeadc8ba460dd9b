#include "player/ResourceKey.h"

#include "scene/VX_IOF_Archive.h"

ResourceKey ResourceKey::NewUnique() {
    GUID guid{};
    CoCreateGuid(&guid);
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
