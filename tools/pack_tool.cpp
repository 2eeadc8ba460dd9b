/*
 * Turns manifests into resource packs and edits the packs held in pack files or at the end of
 * executables. Main picks the command; ReadManifest or ReadContainer loads the entries into
 * memory, Put changes them, and WriteContainer writes the whole file anew. A Container keeps the
 * program's bytes apart from its entries, so the same editing code serves both kinds of file.
 * Failures travel back as false with a message in error, which Main prints through Fail.
 */
#include "tools/pack_tool.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tools::pack {

namespace {

// Replaces what out held. An empty file counts as a success and gives an empty vector.
bool ReadFile(const std::string& path, std::vector<BYTE>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Stores each UTF-16 unit low byte first, so "A" (0x0041) becomes 41 00. No terminator is added
// here.
std::vector<BYTE> Utf16Bytes(const std::string& utf8) {
    WString w = platform::Utf8ToUtf16(utf8);
    std::vector<BYTE> out;
    for (char16_t c : w) {
        out.push_back(BYTE(c & 0xFF));
        out.push_back(BYTE(c >> 8));
    }
    return out;
}

// Stripping "\r" lets manifests with Windows line ends read the same. A blank string returns
// early, since substr would throw when given npos as its start.
std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

// Tries a quoted name first, then the standard names in exact case, then a decimal number up to
// 65535. Quoted digits therefore stay a name: "10" in quotes is not the same key as 10.
std::optional<ResourceKey> ParseKey(const std::string& token) {
    static const std::pair<const char*, std::uint32_t> Standard[] = {
        {"ICON", 3}, {"DIALOG", 5}, {"STRING", 6}, {"RCDATA", 10}, {"GROUP_ICON", 14}};
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        WString name = platform::Utf8ToUtf16(token.substr(1, token.size() - 2));
        if (name.size() > platform::resources::MaxKeyNameUnits) return std::nullopt;
        return ResourceKey::Name(std::move(name));
    }
    for (auto& [name, value] : Standard)
        if (token == name) return ResourceKey::Number(value);
    // With one to five digits and nothing else, stoul below can neither throw nor overflow; 65536
    // to 99999 still get this far and fail the range check.
    if (token.empty() || token.size() > 5 ||
        token.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::uint32_t n = std::uint32_t(std::stoul(token));
    if (n > 0xFFFF) return std::nullopt;
    return ResourceKey::Number(n);
}

// Adds to what out already holds, and entries read before a bad line stay in it. Only a '#' that
// begins the trimmed line marks a comment; later in the line it belongs to the source.
bool ReadManifest(const std::string& path, Manifest& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    fs::path base = fs::path(path).parent_path();
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        auto where = [&] { return path + ":" + std::to_string(lineNo) + ": "; };
        // Two keys, then the source (the rest of the line).
        std::istringstream fields(text);
        // Keys are split at white space, so a quoted key cannot contain a space, while the source,
        // being the rest of the line, can.
        std::string typeToken, idToken;
        fields >> typeToken >> idToken;
        std::string source;
        std::getline(fields, source);
        source = Trim(source);
        auto type = ParseKey(typeToken);
        auto id = ParseKey(idToken);
        if (!type || !id || source.empty()) {
            error = where() + "expected <type> <id> <file | text:...>";
            return false;
        }
        PackItem item{*type, *id, {}};
        if (source.rfind("text:", 0) == 0) {
            // Trailing blanks are already trimmed, but a space right after "text:" is kept. A bare
            // "text:" gives an entry with no bytes.
            item.data = Utf16Bytes(source.substr(5));
        } else {
            // An absolute source replaces base altogether, as path's / operator does.
            fs::path file = base / source;
            if (!ReadFile(file.string(), item.data)) {
                error = where() + "cannot read " + file.string();
                return false;
            }
            out.inputs.push_back(file.string());
        }
        // A later line with the same type and id overrides the earlier one, though both files
        // remain in inputs.
        Put(out.items, std::move(item));
    }
    return true;
}

bool ReadContainer(const std::string& path, Container& out, std::string& error) {
    std::vector<BYTE> bytes;
    if (!ReadFile(path, bytes)) {
        error = path + ": cannot read";
        return false;
    }
    out = Container();
    std::size_t packOffset = 0, packSize = bytes.size();
    bool isPack =
        bytes.size() >= 4 && std::memcmp(bytes.data(), platform::resources::PackMagic, 4) == 0;
    // Whatever lacks the magic, even a file under four bytes, is taken as an executable. Without
    // an embedded pack it is all program and has no entries, which is a success, so a first put
    // can add a pack to it.
    if (!isPack) {
        out.isExecutable = true;
        auto embedded = platform::resources::FindEmbeddedPack(bytes.data(), bytes.size());
        if (!embedded) {
            out.program = std::move(bytes);
            return true;
        }
        packOffset = embedded->offset;
        packSize = embedded->size;
        // Keeps only the bytes before the old pack; WriteContainer appends a new pack and trailer,
        // so they don't pile up with repeated edits.
        out.program.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(packOffset));
    }
    platform::resources::PackView view;
    if (!view.Parse(bytes.data() + packOffset, packSize, &error)) {
        error = path + ": " + error;
        return false;
    }
    for (const auto& e : view.Entries()) {
        const BYTE* p = view.Bytes(e);
        // Copies the entry's bytes, because the buffer the view was parsed from ends with this
        // function.
        out.items.push_back({e.type, e.id, std::vector<BYTE>(p, p + e.size)});
    }
    return true;
}

// Writes a temporary file beside the target and renames it over the target, so a failed write
// leaves the old file as it was. An executable is laid out as program, pack, trailer; a pack file
// is the pack alone.
bool WriteContainer(const std::string& path, const Container& c, std::string& error) {
    std::vector<BYTE> pack = platform::resources::WritePack(c.items);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (c.isExecutable) {
            out.write(reinterpret_cast<const char*>(c.program.data()),
                      std::streamsize(c.program.size()));
            auto trailer = platform::resources::MakeTrailer(pack.size());
            out.write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
            out.write(reinterpret_cast<const char*>(trailer.data()),
                      std::streamsize(trailer.size()));
        } else {
            out.write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
        }
        if (!out) {
            error = temp + ": cannot write";
            return false;
        }
    }
    struct stat st;
    // The new file would otherwise lose the program's execute permission. This comes before the
    // rename, so the final name gets a file that already has its mode.
    if (c.isExecutable && ::stat(path.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    return true;
}

// Replaces only the data, so the entry keeps its place in the order and its own key.
void Put(std::vector<PackItem>& items, PackItem item) {
    for (PackItem& existing : items) {
        if (existing.type.Matches(item.type) && existing.id.Matches(item.id)) {
            existing.data = std::move(item.data);
            return;
        }
    }
    items.push_back(std::move(item));
}

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage:\n"
        "  vxpack build <manifest> <out.pack> [--depfile <file>]\n"
        "  vxpack list <pack-or-program>\n"
        "  vxpack put <pack-or-program> <type> <id> <file>\n"
        "  vxpack extract <pack-or-program> <type> <id> <out-file>\n"
        "  vxpack embed <program> <pack>     attach a pack to a program, replacing its own\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "vxpack: %s\n", message.c_str());
    return 1;
}

}  // namespace

int Main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    std::string error;
    if (command == "build" && (argc == 4 || argc == 6)) {
        Manifest manifest;
        if (!ReadManifest(argv[2], manifest, error)) return Fail(error);
        Container pack;
        pack.items = std::move(manifest.items);
        if (!WriteContainer(argv[3], pack, error)) return Fail(error);
        // Writes a Make-style rule naming the pack as target and the files read as its
        // prerequisites. Only items was moved out of the manifest, so inputs is still intact here.
        if (argc == 6 && std::string(argv[4]) == "--depfile") {
            std::ofstream dep(argv[5]);
            dep << argv[3] << ":";
            for (const std::string& input : manifest.inputs) dep << " \\\n  " << input;
            dep << "\n";
        }
        return 0;
    }
    if (command == "list" && argc == 3) {
        Container c;
        if (!ReadContainer(argv[2], c, error)) return Fail(error);
        for (const PackItem& item : c.items)
            std::printf("%-12s %-8s %zu bytes\n", item.type.Describe().c_str(),
                        item.id.Describe().c_str(), item.data.size());
        return 0;
    }
    if ((command == "put" || command == "extract") && argc == 6) {
        auto type = ParseKey(argv[3]);
        auto id = ParseKey(argv[4]);
        if (!type || !id) return Fail("bad resource type or id");
        Container c;
        if (!ReadContainer(argv[2], c, error)) return Fail(error);
        if (command == "put") {
            PackItem item{*type, *id, {}};
            if (!ReadFile(argv[5], item.data)) return Fail(std::string("cannot read ") + argv[5]);
            // The container is written back to the path it came from, entries and all.
            Put(c.items, std::move(item));
            return WriteContainer(argv[2], c, error) ? 0 : Fail(error);
        }
        for (const PackItem& item : c.items) {
            if (item.type.Matches(*type) && item.id.Matches(*id)) {
                std::ofstream out(argv[5], std::ios::binary);
                out.write(reinterpret_cast<const char*>(item.data.data()),
                          std::streamsize(item.data.size()));
                return out ? 0 : Fail(std::string("cannot write ") + argv[5]);
            }
        }
        return Fail("no such entry");
    }
    if (command == "embed" && argc == 4) {
        Container program, pack;
        if (!ReadContainer(argv[2], program, error) || !ReadContainer(argv[3], pack, error))
            return Fail(error);
        // Rejects swapped arguments, and also a second program given in place of a pack file.
        if (!program.isExecutable || pack.isExecutable)
            return Fail("embed takes a program and a pack file");
        // Takes the place of all the program's entries; nothing is merged.
        program.items = std::move(pack.items);
        return WriteContainer(argv[2], program, error) ? 0 : Fail(error);
    }
    // Reached by unknown commands and by known ones with the wrong number of arguments.
    return Usage();
}

}  // namespace tools::pack
