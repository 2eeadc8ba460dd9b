#include "platform/win32/resources.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/resource_pack.h"
#include "platform/win32/wstring.h"

namespace fs = std::filesystem;
using platform::resources::PackEntry;
using platform::resources::PackView;
using platform::resources::ResourceKey;

namespace {

// A read-only file mapping (or an owned copy of bytes, for tests).
class Bytes {
public:
    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { Unmap(); }

    bool MapFile(const std::string& path) {
        Unmap();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st;
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (ok && st.st_size > 0) {
            void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            ok = p != MAP_FAILED;
            if (ok) {
                mapped = static_cast<const BYTE*>(p);
                mappedSize = std::size_t(st.st_size);
            }
        }
        ::close(fd);
        return ok;
    }
    void Copy(const void* p, std::size_t n) {
        Unmap();
        owned.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    }
    const BYTE* Data() const { return mapped ? mapped : owned.data(); }
    std::size_t Size() const { return mapped ? mappedSize : owned.size(); }

private:
    void Unmap() {
        if (mapped) ::munmap(const_cast<BYTE*>(mapped), mappedSize);
        mapped = nullptr;
        mappedSize = 0;
        owned.clear();
    }
    const BYTE* mapped = nullptr;
    std::size_t mappedSize = 0;
    std::vector<BYTE> owned;
};

// What an HMODULE points at: a file path and the pack parsed from its bytes.
struct Module {
    std::string path;
    Bytes bytes;
    PackView pack;
};

struct ModuleTable {
    std::mutex lock;
    Module program;
    bool programLoaded = false;
    std::vector<std::unique_ptr<Module>> modules;  // kept for the life of the process
    std::string testFolder;
    std::set<std::string> missing;  // module names already reported as not found
};

ModuleTable& Table() {
    static ModuleTable* table = new ModuleTable;  // outlives every static that may use it
    return *table;
}

std::string ExecutablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

Module& Program() {
    ModuleTable& t = Table();
    if (!t.programLoaded) {
        t.programLoaded = true;
        t.program.path = ExecutablePath();
        if (t.program.bytes.MapFile(t.program.path)) {
            auto found = platform::resources::FindEmbeddedPack(t.program.bytes.Data(),
                                                               t.program.bytes.Size());
            std::string error;
            if (found &&
                !t.program.pack.Parse(t.program.bytes.Data() + found->offset, found->size, &error))
                std::fprintf(stderr, "resources: the pack of %s is unreadable: %s\n",
                             t.program.path.c_str(), error.c_str());
        }
    }
    return t.program;
}

Module* ModuleOf(HMODULE h) {
    if (!h) return &Program();
    auto* m = reinterpret_cast<Module*>(h);
    ModuleTable& t = Table();
    if (m == &t.program) return &Program();
    for (auto& owned : t.modules)
        if (owned.get() == m) return m;
    return nullptr;
}


// The file-name part of a Windows or Linux path.
std::string FileNamePartUtf8(LPCWSTR path) {
    return platform::Utf16ToUtf8(platform::WideOf(PathFindFileNameW(path)));
}

// Finds `name` in `folder`, exactly or else ignoring case, as Windows file names match.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty() || name == "." || name == "..") return {};
    std::error_code ec;
    fs::path exact = fs::path(folder) / name;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (platform::EqualIgnoringCase(it->path().filename().string(), name) && it->is_regular_file(ec))
            return it->path().string();
    return {};
}

}  // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    std::lock_guard guard(Table().lock);
    Module* m = ModuleOf(module);
    if (!m || !name || !type) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const PackEntry* e =
        m->pack.Find(ResourceKey::FromArgument(type), ResourceKey::FromArgument(name));
    if (!e) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<PackEntry*>(e));
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (!resource) return 0;
    auto* e = reinterpret_cast<const PackEntry*>(resource);
    return e->size > 0xFFFFFFFFu ? 0 : DWORD(e->size);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (!resource) return nullptr;
    std::lock_guard guard(Table().lock);
    Module* m = ModuleOf(module);
    if (!m) return nullptr;
    auto* e = reinterpret_cast<const PackEntry*>(resource);
    // An empty resource still needs a non-null handle.
    static const BYTE empty = 0;
    return reinterpret_cast<HGLOBAL>(const_cast<BYTE*>(e->size ? m->pack.Bytes(*e) : &empty));
}

LPVOID LockResource(HGLOBAL data) { return data; }

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
    if (!buffer) return 0;
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), RT_STRING);
    const BYTE* text =
        r ? static_cast<const BYTE*>(LockResource(LoadResource(module, r))) : nullptr;
    int length = r ? int(SizeofResource(module, r) / 2) : 0;
    if (size == 0) {
        // The caller receives a read-only pointer to the text, which is not terminated.
        *reinterpret_cast<LPCWSTR*>(buffer) = reinterpret_cast<LPCWSTR>(text);
        return length;
    }
    int n = length < size - 1 ? length : size - 1;
    if (n > 0) std::memcpy(buffer, text, std::size_t(n) * 2);
    buffer[n > 0 ? n : 0] = 0;
    return n > 0 ? n : 0;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    std::lock_guard guard(Table().lock);
    Module& program = Program();
    if (!name) return reinterpret_cast<HMODULE>(&program);
    std::string part = FileNamePartUtf8(name);
    if (platform::EqualIgnoringCase(part, fs::path(program.path).filename().string()))
        return reinterpret_cast<HMODULE>(&program);
    for (auto& m : Table().modules)
        if (platform::EqualIgnoringCase(fs::path(m->path).filename().string(), part))
            return reinterpret_cast<HMODULE>(m.get());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    std::string path;
    {
        std::lock_guard guard(Table().lock);
        Module* m = ModuleOf(module);
        if (!m) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = m->path;
    }
    if (!buffer || size == 0) return 0;
    WString wide = platform::Utf8ToUtf16(path);
    DWORD n = DWORD(wide.size()) < size - 1 ? DWORD(wide.size()) : size - 1;
    std::memcpy(buffer, wide.data(), std::size_t(n) * 2);
    buffer[n] = 0;
    return n;
}

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE, DWORD flags) {
    constexpr DWORD DataFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                LOAD_LIBRARY_AS_IMAGE_RESOURCE;
    if (!path || !(flags & DataFlags)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ModuleTable& t = Table();
    std::lock_guard guard(t.lock);
    // Only the file-name part counts: a module named by a scene is looked up beside the
    // program (or in the test folder), never at a path the scene chose.
    std::string name = FileNamePartUtf8(path);
    std::string file = FindInFolder(t.testFolder, name);
    const std::string programFolder = fs::path(Program().path).parent_path().string();
    if (file.empty()) file = FindInFolder(programFolder, name);
    if (file.empty()) {
        // Whatever the scene takes from the module stays blank: said once per module, for the
        // first few modules a scene names (a scene is outside input: its names are shown
        // shortened, control characters escaped).
        constexpr std::size_t ReportedModules = 16;
        if (t.missing.size() < ReportedModules && t.missing.insert(name).second) {
            const std::string where =
                t.testFolder.empty() ? programFolder : t.testFolder + " or " + programFolder;
            std::fprintf(stderr,
                         "resources: %s was not found in %s: what the scene takes from it is "
                         "missing\n",
                         platform::Printable(name).c_str(), where.c_str());
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    for (auto& m : t.modules)
        if (m->path == file) return reinterpret_cast<HMODULE>(m.get());
    auto m = std::make_unique<Module>();
    m->path = file;
    std::string error;
    if (!m->bytes.MapFile(file) || !m->pack.Parse(m->bytes.Data(), m->bytes.Size(), &error)) {
        std::fprintf(stderr, "resources: %s is not a readable resource module%s%s\n", file.c_str(),
                     error.empty() ? "" : ": ", error.c_str());
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    t.modules.push_back(std::move(m));
    return reinterpret_cast<HMODULE>(t.modules.back().get());
}

HMODULE LoadLibraryW(LPCWSTR) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    // Modules stay mapped for the life of the process: resource pointers handed out
    // earlier remain valid.
    std::lock_guard guard(Table().lock);
    return module && ModuleOf(module) ? TRUE : FALSE;
}

void* GetProcAddress(HMODULE, LPCSTR) { return nullptr; }

namespace platform::resources {

void SetProgramPackForTesting(const void* data, std::size_t size) {
    ModuleTable& t = Table();
    std::lock_guard guard(t.lock);
    Module& program = Program();
    if (size == 0) {
        t.programLoaded = false;
        program.pack = PackView();
        Program();
        return;
    }
    program.bytes.Copy(data, size);
    std::string error;
    if (!program.pack.Parse(program.bytes.Data(), program.bytes.Size(), &error))
        std::fprintf(stderr, "resources: test pack is unreadable: %s\n", error.c_str());
}

void SetModuleFolderForTesting(const std::string& folder) {
    std::lock_guard guard(Table().lock);
    Table().testFolder = folder;
}

}  // namespace platform::resources
