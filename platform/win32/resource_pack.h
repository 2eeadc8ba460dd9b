// Resource pack: an index of entries keyed by resource type and id (each a number or a
// name), followed by their bytes. The program's own resources are a pack appended to its
// executable behind a trailer; a resource module is a pack file. Shared by the resource
// functions and the pack tool.
//
// Layout (little-endian):
//   "VXPK"  u32 version (1)  u32 entry count
//   entries: key type, key id, u64 offset (from the start of the pack), u64 size
//     key: u8 kind (0 number, 1 name), then u32 number, or u16 length and UTF-16 units
//   data
// Executable: [program][pack][u64 pack size]["VXPKTRL1"]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/win32/wstring.h"

namespace platform::resources {

// A resource type or id: a number (MAKEINTRESOURCE) or a name. Names compare without
// regard to ASCII case, as resource names do.
struct ResourceKey {
    std::variant<std::uint32_t, WString> value;

    static ResourceKey Number(std::uint32_t n) { return {n}; }
    static ResourceKey Name(WString s) { return {std::move(s)}; }
    // From a resource-name argument: a small integer value or a zero-terminated name;
    // "#123" names the number 123, as Windows reads it.
    static ResourceKey FromArgument(LPCWSTR arg);
    bool IsNumber() const { return value.index() == 0; }
    bool Matches(const ResourceKey& other) const;
    std::string Describe() const;  // "10" or "\"DDS\"", for tools and messages
};

struct PackEntry {
    ResourceKey type;
    ResourceKey id;
    std::uint64_t offset = 0;  // within the pack
    std::uint64_t size = 0;
};

constexpr char PackMagic[4] = {'V', 'X', 'P', 'K'};
constexpr char TrailerMagic[8] = {'V', 'X', 'P', 'K', 'T', 'R', 'L', '1'};
constexpr std::uint32_t PackVersion = 1;
// The longest name key the index can hold (its length is 16 bits); WritePack takes no longer.
constexpr std::size_t MaxKeyNameUnits = 0xFFFF;

// A parsed view over pack bytes that someone else keeps alive.
class PackView {
public:
    // Checks every entry against the block; returns false (and stays empty) on any
    // inconsistency, with the reason in *error.
    bool Parse(const BYTE* data, std::size_t size, std::string* error = nullptr);
    const PackEntry* Find(const ResourceKey& type, const ResourceKey& id) const;
    const BYTE* Bytes(const PackEntry& e) const { return data + e.offset; }
    const std::vector<PackEntry>& Entries() const { return entries; }

private:
    const BYTE* data = nullptr;
    std::size_t size = 0;
    std::vector<PackEntry> entries;
};

// Where the pack of an executable image starts, from its trailer; nullopt when the
// image carries no pack.
struct EmbeddedPack {
    std::size_t offset;
    std::size_t size;
};
std::optional<EmbeddedPack> FindEmbeddedPack(const BYTE* image, std::size_t size);

// Builds pack bytes from entries with their data (offsets are assigned here); names are at
// most MaxKeyNameUnits long.
struct PackItem {
    ResourceKey type;
    ResourceKey id;
    std::vector<BYTE> data;
};
std::vector<BYTE> WritePack(const std::vector<PackItem>& items);
std::vector<BYTE> MakeTrailer(std::uint64_t packSize);

}  // namespace platform::resources
