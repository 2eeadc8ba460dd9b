#include "platform/win32/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/win32/registry_file.h"

namespace platform::registry {

namespace {

constexpr const char* FolderName = "lumen-reel";
constexpr const char* FileName = "registry.reg";

// Identity of the file last read or written, so that an open notices another process's write.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

struct OpenKey {
    std::vector<WString> path;  // from HKEY_CURRENT_USER
    REGSAM access = 0;
};

void (*beforeReplaceHook)(const std::string&) = nullptr;

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    // No usable HOME: the home folder of the account.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir[0] == '/') {
        return std::string(found->pw_dir) + "/.config";
    }
    return std::string();  // nowhere private to keep settings: they are not kept
}

bool MakeFolders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Only a regular file is read: opened without blocking, so that a pipe or a device put in
// its place cannot stall the process (EINVAL stands for "not a regular file").
std::optional<std::string> ReadAll(const std::string& path, int* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = errno;
        return std::nullopt;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errno;
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, std::size_t(n));
    }
    close(fd);
    return bytes;
}

// The temporary files a write makes beside the store: ".registry.reg.XXXXXX".
bool IsTempName(const char* name) {
    std::string_view n(name);
    std::string prefix = std::string(".") + FileName + ".";
    return n.size() == prefix.size() + 6 && n.starts_with(prefix);
}

// An exclusive lock on the settings folder (flock on the folder itself, so no lock file is
// left behind), held for a read-modify-write of the store by any process; the system drops
// it when its holder dies. A file system that has no locks at all is written without one
// (Unsupported() tells), rather than never.
class FolderLock {
public:
    FolderLock(const std::string& folder, bool wait) {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        int r;
        while ((r = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            unsupported = errno == ENOLCK || errno == EOPNOTSUPP;
            close(fd);
            fd = -1;
        }
    }
    ~FolderLock() {
        if (fd >= 0) close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd >= 0; }
    bool Unsupported() const { return unsupported; }

private:
    int fd = -1;
    bool unsupported = false;
};

// One store per process: the tree as last read or written, and the open handles.
class Store {
public:
    // A read-modify-write of the file: under the folder lock, reads the file as it is on disk
    // (another process may have written it since), applies `change` to the tree and writes the
    // tree back. *changed tells whether `change` changed anything; nothing is written when it
    // did not. False when the file cannot be written; the tree is then the file's again.
    template <class F>
    bool Transact(F&& change, bool* changed) {
        *changed = false;
        std::string path = StorePath();
        if (path.empty()) {
            Load(path);  // reports that nothing is kept
            return false;
        }
        std::string folder = path.substr(0, path.rfind('/'));
        if (!MakeFolders(folder)) return Report("cannot create", folder);
        FolderLock held(folder, true);
        if (!held.Held() && !held.Unsupported()) return Report("cannot lock", folder);
        // Under the lock no other writer is half-way, so any temporary file is a dead one's.
        if (held.Held()) SweepTemps(folder);
        Load(path);
        *changed = change();
        if (!*changed) return true;
        if (Commit()) return true;
        Load(path);
        return false;
    }

    // Reads the file again when it is not the one last read or written.
    void Refresh() {
        std::string path = StorePath();
        struct stat st;
        bool exists = stat(path.c_str(), &st) == 0;
        if (path == loadedPath && loaded && exists == hadFile && (!exists || StampOf(st) == stamp))
            return;
        Load(path);
    }

private:
    // Writes the whole tree over the file: temporary file, sync, rename, sync of the folder.
    // Called with the folder lock held.
    bool Commit() {
        std::string path = StorePath();
        if (readOnly) {
            std::fprintf(stderr, "registry: %s is kept as it is; settings are not saved\n",
                         path.c_str());
            return false;
        }
        std::string folder = path.substr(0, path.rfind('/'));
        if (!MakeFolders(folder)) return Report("cannot create", folder);
        std::string temp = folder + "/." + FileName + ".XXXXXX";
        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return Report("cannot create a temporary file in", folder);
        bool ok = WriteAll(fd, FormatRegText(root));
        if (ok && beforeReplaceHook) beforeReplaceHook(temp);
        struct stat st;
        ok = ok && fsync(fd) == 0 && fstat(fd, &st) == 0;
        ok = close(fd) == 0 && ok;
        if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
            int saved = errno;
            unlink(temp.c_str());
            errno = saved;
            return Report("cannot write", path);
        }
        int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            fsync(dirFd);
            close(dirFd);
        }
        loadedPath = path;
        loaded = true;
        hadFile = true;
        stamp = StampOf(st);
        return true;
    }

public:
    Key* Resolve(const std::vector<WString>& path) {
        Key* k = &root;
        for (const WString& p : path) {
            k = k->Find(p);
            if (!k) return nullptr;
        }
        return k;
    }

    HKEY AddHandle(OpenKey key) {
        HKEY h = reinterpret_cast<HKEY>(nextHandle);
        nextHandle += 4;
        handles.emplace(h, std::move(key));
        return h;
    }

    // The key a handle names: the predefined roots, or an open handle.
    const OpenKey* Lookup(HKEY h) {
        if (h == HKEY_CURRENT_USER) return &currentUser;
        if (h == HKEY_CLASSES_ROOT) return &classesRoot;
        auto it = handles.find(h);
        return it == handles.end() ? nullptr : &it->second;
    }

    bool Close(HKEY h) { return handles.erase(h) > 0; }

    Key root;
    std::mutex lock;

private:
    bool Report(const char* what, const std::string& path) {
        std::fprintf(stderr, "registry: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
        return false;
    }

    // Removes the temporary files that writers killed half-way left in the folder.
    void SweepTemps(const std::string& folder) {
        sweptTemps = true;
        DIR* dir = opendir(folder.c_str());
        if (!dir) return;
        while (dirent* e = readdir(dir)) {
            if (IsTempName(e->d_name)) unlinkat(dirfd(dir), e->d_name, 0);
        }
        closedir(dir);
    }

    void Load(const std::string& path) {
        // At the first read of the process, dead writers' temporary files go when no writer
        // holds the folder.
        if (!sweptTemps && !path.empty()) {
            std::string folder = path.substr(0, path.rfind('/'));
            FolderLock held(folder, false);
            if (held.Held()) SweepTemps(folder);
        }
        root = Key();
        loadedPath = path;
        loaded = true;
        readOnly = false;
        hadFile = false;
        if (path.empty()) {
            std::fprintf(stderr, "registry: no home folder; settings are not kept\n");
            readOnly = true;
            return;
        }
        int error = 0;
        std::optional<std::string> text = ReadAll(path, &error);
        if (!text) {
            if (error != ENOENT) {
                // Unreadable but present: never replace what cannot be read.
                std::fprintf(stderr, "registry: cannot read %s: %s; using defaults\n", path.c_str(),
                             error == EINVAL ? "not a regular file" : std::strerror(error));
                readOnly = true;
            }
            return;
        }
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            hadFile = true;
            stamp = StampOf(st);
        }
        std::string why;
        if (ParseRegText(*text, root, &why)) return;
        root = Key();
        std::string aside = AsideName(path);
        if (rename(path.c_str(), aside.c_str()) == 0) {
            std::fprintf(stderr, "registry: %s is corrupt (%s); kept as %s, using defaults\n",
                         path.c_str(), why.c_str(), aside.c_str());
            hadFile = false;
        } else {
            std::fprintf(
                stderr,
                "registry: %s is corrupt (%s) and cannot be moved aside (%s); using defaults\n",
                path.c_str(), why.c_str(), std::strerror(errno));
            readOnly = true;
        }
    }

    static std::string AsideName(const std::string& path) {
        char when[32];
        std::time_t now = std::time(nullptr);
        struct tm tmNow;
        localtime_r(&now, &tmNow);
        std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &tmNow);
        std::string base = path + ".corrupt-" + when;
        std::string name = base;
        struct stat st;
        for (int n = 1; lstat(name.c_str(), &st) == 0; ++n) name = base + "-" + std::to_string(n);
        return name;
    }

    std::string loadedPath;
    bool loaded = false;
    bool hadFile = false;
    bool readOnly = false;
    bool sweptTemps = false;
    FileStamp stamp;
    OpenKey currentUser{{}, KEY_ALL_ACCESS};
    OpenKey classesRoot{{u"Software", u"Classes"}, KEY_ALL_ACCESS};
    std::unordered_map<HKEY, OpenKey> handles;
    ULONG_PTR nextHandle = 0x1000;
};

Store& TheStore() {
    static Store store;
    return store;
}

// A name the file can hold and give back as it was: no zero, no line break, no lone
// surrogate.
bool Storable(WStringView name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c == 0 || c == u'\n' || c == u'\r') return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Why a call through the open key may not use it with the access it needs: no such key
// (ERROR_INVALID_HANDLE), or opened without that access (ERROR_ACCESS_DENIED); ERROR_SUCCESS
// when it may.
LONG Refusal(const OpenKey* open, REGSAM needed) {
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & needed)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// No exception leaves the registry functions: the only one possible is running out of memory.
template <typename F>
LONG Guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Opens or creates `subKey` below `key`; shared by RegCreateKeyExW and RegOpenKeyExW.
LONG OpenPath(HKEY key, LPCWSTR subKey, REGSAM desired, bool create, PHKEY result,
              LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    const OpenKey* parent = store.Lookup(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::vector<WString> parts;
    if (!SplitKeyPath(WideOf(subKey), &parts)) return ERROR_BAD_PATHNAME;
    for (const WString& p : parts) {
        if (!Storable(p)) return ERROR_INVALID_PARAMETER;
    }
    store.Refresh();

    OpenKey opened{parent->path, desired};
    opened.path.insert(opened.path.end(), parts.begin(), parts.end());
    if (opened.path.size() > MaxKeyDepth) return ERROR_INVALID_PARAMETER;
    bool createdAny = false;
    if (!store.Resolve(opened.path)) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        // The parent must exist for the handle's rights to matter; a parent that another
        // process removed is made again, as RegSetValueExW does.
        if (store.Resolve(parent->path) && !(parent->access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        auto makePath = [&] {
            Key* k = &store.root;
            bool made = false;
            for (const WString& p : opened.path) {
                bool added = false;
                k = k->FindOrAdd(p, &added);
                made = made || added;
            }
            return made;
        };
        if (!store.Transact(makePath, &createdAny)) return ERROR_CANTWRITE;
    }
    if (disposition) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = store.AddHandle(std::move(opened));
    return ERROR_SUCCESS;
}

}  // namespace

std::string StorePath() {
    std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "/" + FolderName + "/" + FileName;
}

void SetBeforeReplaceHookForTesting(void (*hook)(const std::string&)) { beforeReplaceHook = hook; }

}  // namespace platform::registry

using namespace platform::registry;

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                     LPDWORD disposition) {
    if (reserved != 0) return ERROR_INVALID_PARAMETER;
    return Guarded([&] { return OpenPath(key, subKey, desired, true, result, disposition); });
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    return Guarded([&] { return OpenPath(key, subKey, desired, false, result, nullptr); });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        Store& store = TheStore();
        std::lock_guard guard(store.lock);
        const OpenKey* open = store.Lookup(key);
        if (LONG refused = Refusal(open, KEY_QUERY_VALUE)) return refused;
        Key* k = store.Resolve(open->path);
        if (!k) return ERROR_FILE_NOT_FOUND;
        auto it = k->values.find(FoldName(platform::WideOf(valueName)));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        const Value& v = it->second;
        if (type) *type = v.type;
        if (!dataSize) return ERROR_SUCCESS;
        DWORD size = DWORD(v.data.size());
        if (data && *dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (data && size) std::memcpy(data, v.data.data(), size);
        *dataSize = size;
        return ERROR_SUCCESS;
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    if (reserved != 0) return ERROR_INVALID_PARAMETER;
    if (!data && dataSize) return ERROR_INVALID_PARAMETER;
    WString name = platform::WideOf(valueName);
    if (!Storable(name)) return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        Store& store = TheStore();
        std::lock_guard guard(store.lock);
        const OpenKey* open = store.Lookup(key);
        if (LONG refused = Refusal(open, KEY_SET_VALUE)) return refused;
        // The change is made to the file as it is now: another process may have written values
        // since, or removed the key, whose path is then made again.
        auto setValue = [&] {
            Key* k = &store.root;
            for (const WString& p : open->path) k = k->FindOrAdd(p);
            auto [it, added] = k->values.try_emplace(FoldName(name));
            Value& v = it->second;
            if (added) v.name = name;
            v.type = type;
            v.data.assign(data, data + dataSize);
            return true;
        };
        bool changed = false;
        return store.Transact(setValue, &changed) ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    return store.Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
