#include "player/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/wstring.h"

namespace {

// Never destroyed: copies owned by statics may be removed after every exit-time destructor.
struct Folder {
    // Held while the list changes: an end signal's exit removes the copies from another thread.
    std::mutex mutex;
    std::string path;  // empty until made
    std::set<std::string> files;
    unsigned long counter = 0;
};

Folder& TheFolder() {
    static auto* folder = new Folder;
    return *folder;
}

void RemoveEverything() {
    Folder& f = TheFolder();
    std::lock_guard lock(f.mutex);
    for (const std::string& file : f.files) ::unlink(file.c_str());
    f.files.clear();
    if (!f.path.empty()) ::rmdir(f.path.c_str());
    f.path.clear();
}

// Makes the folder on first use: a fresh directory (mkdtemp: mode 0700, a name nobody else
// had) inside the user's private temporary folder.
bool MakeFolder() {
    Folder& f = TheFolder();
    if (!f.path.empty()) return true;
    WCHAR buffer[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    if (n == 0 || n >= MAX_PATH) return false;
    std::string parent;
    if (!platform::files::TranslatePath(WStringView(buffer, n), &parent)) return false;
    std::string pattern = parent + "/sounds-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return false;
    f.path = name.data();
    static const bool cleanupRegistered =
        (std::atexit(RemoveEverything), std::at_quick_exit(RemoveEverything), true);
    (void)cleanupRegistered;
    return true;
}

// The extension of a scene name (after its last '.' in the part after the last separator),
// kept only when it is 1 to 8 letters or digits; lower case.
std::string ExtensionOf(const kvi_string& name) {
    std::size_t start = name.find_last_of(u"\\/:");
    start = start == kvi_string::npos ? 0 : start + 1;
    std::size_t dot = name.rfind(u'.');
    if (dot == kvi_string::npos || dot <= start)
        return {};  // none, or a name that is all extension
    std::string ext;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!ok || ext.size() == 8) return {};
        ext.push_back(char(c));
    }
    return ext.empty() ? std::string() : "." + ext;
}

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept
    : path(std::exchange(other.path, {})), windowsPath(std::exchange(other.windowsPath, {})) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        Remove();
        path = std::exchange(other.path, {});
        windowsPath = std::exchange(other.windowsPath, {});
    }
    return *this;
}

bool TempFile::Write(const void* data, std::size_t size, const kvi_string& sourceName) {
    Remove();
    if (!MakeFolder()) return false;
    Folder& f = TheFolder();
    const std::string ext = ExtensionOf(sourceName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string file = f.path + "/copy-" + std::to_string(++f.counter) + ext;
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t left = size;
        bool ok = true;
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            p += w;
            left -= std::size_t(w);
        }
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(file.c_str());
            return false;
        }
        {
            std::lock_guard lock(f.mutex);
            f.files.insert(file);
        }
        path = file;
        windowsPath = platform::Utf8ToUtf16(file);
        return true;
    }
    return false;
}

void TempFile::Remove() {
    if (path.empty()) return;
    ::unlink(path.c_str());
    {
        Folder& f = TheFolder();
        std::lock_guard lock(f.mutex);
        f.files.erase(path);
    }
    path.clear();
    windowsPath.clear();
}

std::string TempFile::FolderForTesting() { return TheFolder().path; }

void TempFile::RemoveAllForTesting() { RemoveEverything(); }
