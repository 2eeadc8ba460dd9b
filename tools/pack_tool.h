// Resource-pack tool: builds packs from manifests, lists them, and adds, replaces or
// extracts entries of a pack file or of an executable that carries one.
//
// Manifest: one entry a line, '#' starts a comment:
//   <type> <id> <file>          the file's bytes (path relative to the manifest)
//   <type> <id> text:<text>     the UTF-8 text, stored as UTF-16LE (string tables)
// <type> and <id> are numbers, a standard type name (RCDATA, STRING, DIALOG, ICON,
// GROUP_ICON), or a quoted name ("DDS").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/resource_pack.h"

namespace tools::pack {

using platform::resources::PackItem;
using platform::resources::ResourceKey;

std::optional<ResourceKey> ParseKey(const std::string& token);

struct Manifest {
    std::vector<PackItem> items;
    std::vector<std::string> inputs;  // files read, for the build's dependency tracking
};
// Reads a manifest; returns false with a message naming the file and line on error.
bool ReadManifest(const std::string& path, Manifest& out, std::string& error);

// The entries of a pack file or of an executable's pack (empty when it has none).
struct Container {
    std::vector<BYTE> program;  // executable bytes before the pack; empty for a pack file
    bool isExecutable = false;
    std::vector<PackItem> items;
};
bool ReadContainer(const std::string& path, Container& out, std::string& error);
bool WriteContainer(const std::string& path, const Container& c, std::string& error);

// Adds an entry, or replaces the entry of the same type and id.
void Put(std::vector<PackItem>& items, PackItem item);

int Main(int argc, char** argv);

}  // namespace tools::pack
