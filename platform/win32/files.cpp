#include "platform/win32/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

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
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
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

std::string MakeTempFolder() {
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        base = std::string(runtime) + "/lumen-player";
    else {
        const char* tmp = std::getenv("TMPDIR");
        std::string root = tmp && tmp[0] == '/' ? tmp : "/tmp";
        base = root + "/lumen-player-" + std::to_string(getuid());
    }
    if (mkdir(base.c_str(), 0700) == 0 || errno == EEXIST)
        if (IsPrivateFolder(base)) return base + "/";
    // The usual name is taken by something that is not ours: use a fresh folder.
    std::string pattern = "/tmp/lumen-player-XXXXXX";
    if (mkdtemp(pattern.data())) return pattern + "/";
    return {};
}

// Writes `size` bytes as a new file beside `path` and renames it over `path`.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size) {
    std::string folder = path.substr(0, path.rfind('/') + 1);
    std::string temp = folder + ".vx-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return false;
    }
    fchmod(fd, 0644);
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
    std::string full;
    bool letter = path.size() >= 2 && path[1] == ':' &&
                  ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (letter) {
        if (path.size() < 3 || path[2] != '/') {
            SetLastError(ERROR_BAD_PATHNAME);  // drive-relative
            return false;
        }
        char drive = char(path[0] & ~0x20);
        const char* root = std::getenv((std::string("VX_DRIVE_") + drive).c_str());
        if (!root || root[0] != '/') {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        full = std::string(root) + path.substr(2);
    } else if (path[0] == '/' && !(path.size() >= 2 && path[1] == '/')) {
        full = path;
    } else {
        SetLastError(ERROR_BAD_PATHNAME);  // relative, UNC or device path
        return false;
    }
    std::string clean;
    for (char c : full)
        if (!(c == '/' && !clean.empty() && clean.back() == '/')) clean.push_back(c);
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();

    if (!Exists(clean)) {
        std::size_t slash = clean.rfind('/');
        std::string match;
        if (MatchInFolder(clean.substr(0, slash), clean.substr(slash + 1), &match))
            clean = clean.substr(0, slash + 1) + match;
    }
    *linuxPath = clean;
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
    static std::mutex mutex;
    static WString folder;
    {
        std::lock_guard lock(mutex);
        if (folder.empty()) folder = platform::Utf8ToUtf16(MakeTempFolder());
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
