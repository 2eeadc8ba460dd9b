#include "platform/win32/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace platform::files {
namespace {

constexpr std::size_t MaxFileSize = std::size_t(1) << 30;

void SetErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            SetLastError(ERROR_FILE_NOT_FOUND);
            break;
        case ENOTDIR:
            SetLastError(ERROR_PATH_NOT_FOUND);
            break;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            SetLastError(ERROR_ACCESS_DENIED);
            break;
        case EEXIST:
            SetLastError(ERROR_FILE_EXISTS);
            break;
        case ENOMEM:
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            break;
        case EFBIG:
            SetLastError(ERROR_FILE_TOO_LARGE);
            break;
        default:
            SetLastError(ERROR_ACCESS_DENIED);
            break;
    }
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

WString LowerName(const std::string& name) {
    WString w = Utf8ToUtf16(name);
    for (char16_t& c : w) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c = char16_t(c + 32);  // Latin-1 capitals
    }
    return w;
}

// The entry of `folder` whose name matches `name` case-insensitively, when there is one.
bool MatchInFolder(const std::string& folder, const std::string& name, std::string* match) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    WString wanted = LowerName(name);
    int found = 0;
    while (dirent* e = readdir(dir)) {
        if (LowerName(e->d_name) == wanted) {
            *match = e->d_name;
            ++found;
        }
    }
    closedir(dir);
    return found == 1;
}

// Private per-user folder for temporary files: made with mode 0700 and accepted only when it
// is a real folder of ours that nobody else can enter.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// The private temporary folder of this process, once GetTempPathW has made it: its path with
// a trailing '/', and whether it is a fallback folder of this process alone.
struct TempFolderState {
    std::mutex mutex;
    std::string path;
    bool own = false;
    // The shared folder did not exist before this process made it: at exit it goes again,
    // when nothing (another process's copies) is left in it.
    bool made = false;
    pid_t owner = 0;  // a forked child that exits leaves its parent's folder alone
};

TempFolderState& TempState() {
    static auto* state = new TempFolderState;  // read by the exit handler
    return *state;
}

std::string TempFolderPath() {
    TempFolderState& t = TempState();
    std::lock_guard lock(t.mutex);
    return t.path;
}

// Fallback folders are named "lumen-player-<uid>-<pid>-XXXXXX" after the process that made
// them: those of processes that are gone are removed at the next start, one's own at exit.
std::string FallbackPrefix() { return "lumen-player-" + std::to_string(getuid()) + "-"; }

void RemoveStaleFallbacks(const std::string& root) {
    DIR* dir = opendir(root.c_str());
    if (!dir) return;
    std::string prefix = FallbackPrefix();
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (!name.starts_with(prefix)) continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || pid > INT_MAX || *end != '-' || std::strlen(end) != 7) continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // still running
        if (IsPrivateFolder(root + "/" + name)) stale.push_back(root + "/" + name);
    }
    closedir(dir);
    std::error_code ec;
    for (const std::string& path : stale) std::filesystem::remove_all(path, ec);
}

void RemoveOwnFolder() {
    TempFolderState& t = TempState();
    std::lock_guard lock(t.mutex);
    if (t.owner != getpid() || t.path.empty()) return;
    std::error_code ec;
    if (t.own)
        std::filesystem::remove_all(t.path, ec);
    else if (t.made)
        rmdir(t.path.c_str());  // only an empty folder goes
}

std::string MakeTempFolder(bool* own, bool* made) {
    *own = false;
    *made = false;
    const char* tmp = std::getenv("TMPDIR");
    std::string root = tmp && tmp[0] == '/' ? tmp : "/tmp";
    RemoveStaleFallbacks(root);
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        base = std::string(runtime) + "/lumen-player";
    else
        base = root + "/lumen-player-" + std::to_string(getuid());
    const bool madeHere = mkdir(base.c_str(), 0700) == 0;
    if ((madeHere || errno == EEXIST) && IsPrivateFolder(base)) {
        if (madeHere) {
            *made = true;
            std::atexit(RemoveOwnFolder);
            std::at_quick_exit(RemoveOwnFolder);
        }
        return base + "/";
    }
    // The usual name is taken by something that is not ours: use a fresh folder.
    std::string pattern = root + "/" + FallbackPrefix() + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    *own = true;
    std::atexit(RemoveOwnFolder);
    std::at_quick_exit(RemoveOwnFolder);
    return pattern + "/";
}

// Creates a new file in `folder` (ending in '/') under a name nobody uses, with `mode` less
// the umask.
int CreateTempBeside(const std::string& folder, mode_t mode, std::string* temp) {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<int> pick(0, sizeof Letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = folder + ".vx-";
        for (int i = 0; i < 8; ++i) temp->push_back(Letters[pick(entropy)]);
        int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes `size` bytes as a new file beside `path` and renames it over `path`. A new file
// takes the umask's rights, except in the private temporary folder, where copies of scene
// data are for this user alone.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size) {
    std::string folder = path.substr(0, path.rfind('/') + 1);
    std::string temp;
    std::string tempFolder = TempFolderPath();
    bool privateCopy = !tempFolder.empty() && path.starts_with(tempFolder);
    int fd = CreateTempBeside(folder, privateCopy ? 0600 : 0666, &temp);
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = errno;
            close(fd);
            unlink(temp.c_str());
            SetErrorFromErrno(error);
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(temp.c_str());
        SetErrorFromErrno(error);
        return false;
    }
    return true;
}

// The folder of a drive letter (VX_DRIVE_<letter>, an absolute path), or empty.
std::string DriveFolder(char drive) {
    const char* folder = std::getenv((std::string("VX_DRIVE_") + drive).c_str());
    return folder && folder[0] == '/' ? folder : std::string();
}

// Whether `path`, with every link resolved, lies in `root`: a missing path is judged by the
// nearest folder above it that exists.
bool InsideRoot(const std::string& root, const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(root.c_str(), resolved)) return false;
    std::string realRoot = resolved;
    std::string probe = path;
    while (!realpath(probe.c_str(), resolved)) {
        if (errno != ENOENT && errno != ENOTDIR) return false;
        std::size_t slash = probe.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        probe.resize(slash);
        if (probe.size() < root.size()) return false;
    }
    std::string real = resolved;
    return real == realRoot || realRoot == "/" || real.starts_with(realRoot + "/");
}

bool ReadAll(const std::string& path, std::vector<BYTE>* bytes) {
    // Non-blocking, so that a path naming a pipe cannot stall the caller; only regular files
    // are read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        SetErrorFromErrno(error);
        return false;
    }
    if (!S_ISREG(st.st_mode) || std::size_t(st.st_size) > MaxFileSize) {
        close(fd);
        SetLastError(S_ISREG(st.st_mode) ? ERROR_FILE_TOO_LARGE : ERROR_ACCESS_DENIED);
        return false;
    }
    bytes->resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    close(fd);
    bytes->resize(done);  // a file that shrank meanwhile gives what it still has
    return true;
}

}  // namespace

bool TranslatePath(WStringView windowsPath, std::string* linuxPath) {
    std::string path = Utf16ToUtf8(windowsPath);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path.find('\0') != std::string::npos) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    // The folder the path is confined to, and the path below it.
    std::string root;
    std::string rest;
    bool letter = path.size() >= 2 && path[1] == ':' &&
                  ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    std::string tempFolder = TempFolderPath();
    if (letter) {
        if (path.size() < 3 || path[2] != '/') {
            SetLastError(ERROR_BAD_PATHNAME);  // drive-relative
            return false;
        }
        root = DriveFolder(char(path[0] & ~0x20));
        rest = path.substr(3);
    } else if (path[0] == '/' && !(path.size() >= 2 && path[1] == '/')) {
        if (!tempFolder.empty() && (path + "/").starts_with(tempFolder)) {
            // The private temporary folder that GetTempPathW gave out.
            root = tempFolder.substr(0, tempFolder.size() - 1);
            rest = path.size() > root.size() ? path.substr(root.size() + 1) : std::string();
        } else {
            root = DriveFolder('C');  // rooted: on the current drive, as Windows takes it
            rest = path.substr(1);
        }
    } else {
        SetLastError(ERROR_BAD_PATHNAME);  // relative, UNC or device path
        return false;
    }
    if (root.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();

    // "." and ".." are resolved by name, inside the root: ".." at the root stays there.
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = std::min(rest.find('/', start), rest.size());
        std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Each component matches by case when the exact name is missing, as Windows file systems
    // match names; an ambiguous match keeps the name as given.
    std::string full = root == "/" ? std::string() : root;
    bool exists = true;
    for (const std::string& part : parts) {
        std::string next = full + "/" + part;
        if (exists && !Exists(next)) {
            std::string match;
            if (MatchInFolder(full.empty() ? "/" : full, part, &match))
                next = full + "/" + match;
            else
                exists = false;
        }
        full = next;
    }
    if (full.empty()) full = "/";

    // Links are followed only where they stay inside the root.
    if (!InsideRoot(root, full)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    *linuxPath = full;
    return true;
}

bool ReadWholeFile(LPCWSTR path, std::vector<BYTE>* bytes) {
    std::string p;
    if (!path || !bytes || !TranslatePath(WideOf(path), &p)) return false;
    return ReadAll(p, bytes);
}

bool WriteWholeFile(LPCWSTR path, const void* data, std::size_t size) {
    std::string p;
    if (!path || (!data && size) || !TranslatePath(WideOf(path), &p)) return false;
    return ReplaceFile(p, data, size);
}

}  // namespace platform::files

using namespace platform::files;

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    WString folder;
    {
        TempFolderState& t = TempState();
        std::lock_guard lock(t.mutex);
        if (t.path.empty()) {
            t.path = MakeTempFolder(&t.own, &t.made);
            t.owner = getpid();
        }
        folder = platform::Utf8ToUtf16(t.path);
    }
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!buffer || bufferLength < folder.size() + 1) return DWORD(folder.size() + 1);
    std::copy(folder.begin(), folder.end(), buffer);
    buffer[folder.size()] = 0;
    return DWORD(folder.size());
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
    std::string from, to;
    if (!existingFileName || !newFileName ||
        !TranslatePath(platform::WideOf(existingFileName), &from) ||
        !TranslatePath(platform::WideOf(newFileName), &to))
        return FALSE;
    struct stat a, b;
    if (stat(from.c_str(), &a) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    if (lstat(to.c_str(), &b) == 0) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (S_ISDIR(b.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    std::vector<BYTE> bytes;
    if (!ReadAll(from, &bytes)) return FALSE;
    return ReplaceFile(to, bytes.data(), bytes.size()) ? TRUE : FALSE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
    std::string p;
    if (!fileName || !TranslatePath(platform::WideOf(fileName), &p)) return FALSE;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(p.c_str()) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path) {
    std::string p;
    struct stat st;
    if (!path || !TranslatePath(platform::WideOf(path), &p)) return FALSE;
    if (stat(p.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

LPCWSTR PathFindFileNameW(LPCWSTR path) {
    if (!path) return nullptr;
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; ++p)
        if ((*p == u'\\' || *p == u'/' || *p == u':') && p[1] && p[1] != u'\\' && p[1] != u'/')
            name = p + 1;
    return name;
}

LPWSTR PathFindFileNameW(LPWSTR path) {
    return const_cast<LPWSTR>(PathFindFileNameW(static_cast<LPCWSTR>(path)));
}
