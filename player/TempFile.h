// TempFile: a temporary copy of a sound or a music track for the filter graphs, which play
// files. Copies live in a folder of this process's own (made on first use inside the user's
// private temporary folder, mode 0700), under names the program makes; a name carried by the
// scene only lends its extension. A copy is removed with its owner, and every copy left, with
// the folder, when the process exits.
#pragma once

#include <cstddef>
#include <string>

#include "scene/kvi_string.h"

class TempFile {
public:
    TempFile() = default;
    ~TempFile() { Remove(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;

    // Writes the bytes to a new file (created exclusively, never through a link) named after
    // nothing but a counter and the extension of `sourceName`. Replaces this object's earlier
    // copy. False when the file cannot be made; nothing is left behind then.
    bool Write(const void* data, std::size_t size, const kvi_string& sourceName);
    // Deletes the copy (nothing when there is none).
    void Remove();

    bool Exists() const { return !path.empty(); }
    // The copy's path as the file functions take it (empty without a copy).
    const kvi_string& Path() const { return windowsPath; }
    const std::string& LocalPath() const { return path; }

    // The folder of this process's copies ("" until the first copy is made).
    static std::string FolderForTesting();
    // Removes every copy and the folder, as at exit.
    static void RemoveAllForTesting();

private:
    std::string path;  // the file system path
    kvi_string windowsPath;
};
