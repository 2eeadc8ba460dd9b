// ResourceKey: a wide name (file path, module name or GUID text) with a signed 64-bit value
// (resource id, file stamp or 0); the key of the document tables and the losable registry.
#pragma once

#include <cstdint>

#include "platform/com/com.h"
#include "scene/kvi_string.h"

class VX_IOF_Archive;

struct ResourceKey {
    kvi_string name;
    std::int64_t value = 0;

    // A key whose name is a fresh GUID in registry text form and whose value is 0.
    static ResourceKey NewUnique();

    // By name (UTF-16 code units), then by value.
    friend bool operator<(const ResourceKey& a, const ResourceKey& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.value < b.value;
    }
    friend bool operator==(const ResourceKey& a, const ResourceKey& b) {
        return a.value == b.value && a.name == b.name;
    }
};

// (GUID in registry text form, in braces and upper case, 0).
ResourceKey GuidToResourceKey(const GUID& guid);

// A wide string followed by an int64.
ResourceKey ReadResourceKey(VX_IOF_Archive& archive);
