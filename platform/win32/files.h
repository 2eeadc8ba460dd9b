// Files and folders. Paths that scene data and the player name are Windows paths; every
// function here takes its path through TranslatePath, the one mapping to a Linux path.
// Files are only ever read, copied and deleted through this layer, never executed.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/wstring.h"

// The folder for temporary files, with a trailing separator: a directory private to the user
// ($XDG_RUNTIME_DIR/lumen-player/, else $TMPDIR or /tmp/lumen-player-<uid>/, mode 0700,
// checked to be ours and not a link; made when missing, and removed at exit when this process
// made it and left it empty). When that name is taken by something else, a fallback
// folder of this process is made there instead, removed at exit (and, when the process was
// killed, by the next process that asks for its temporary folder). Returns the length without the
// terminator, or the size needed (terminator included) when the buffer is too small, or 0 on
// failure.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// Replaces an existing target unless failIfExists; the target is written as a new file and
// renamed into place, so a link planted at the target is replaced, never followed. Copying
// a file onto itself fails with ERROR_SHARING_VIOLATION. The new file has the rights the
// umask leaves (0600 in the temporary folder).
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
// Removes a file (a link itself, never what it points to); folders are refused.
BOOL DeleteFileW(LPCWSTR fileName);
BOOL PathFileExistsW(LPCWSTR path);
// The part after the last '\', '/' or ':' (a trailing separator does not count).
LPCWSTR PathFindFileNameW(LPCWSTR path);
LPWSTR PathFindFileNameW(LPWSTR path);

namespace platform::files {

// Maps a path to the file system:
// - '\' and '/' both separate folders;
// - "X:\..." names a file in the folder named by the environment variable VX_DRIVE_X, and
//   nothing when it is not set (scene data carries paths of other machines);
// - "\..." and "/..." are on the current drive, C:, as Windows takes them; the one exception
//   is a path inside the temporary folder GetTempPathW gave out, which is that folder;
//   relative paths, drive-relative paths ("C:a"), UNC and device paths ("\\server\share",
//   "\\?\...") name nothing: nothing is ever resolved against the current directory;
// - "." and ".." are resolved inside the drive (".." at its root stays there), and a path
//   that a link takes outside the drive's folder names nothing;
// - each component whose exact name is missing takes a unique case-insensitive match in its
//   folder, as Windows file systems match names.
// Returns false (with ERROR_BAD_PATHNAME or ERROR_PATH_NOT_FOUND set) for paths that name
// nothing here.
bool TranslatePath(WStringView windowsPath, std::string* linuxPath);

// Reads a whole regular file (at most 1 GiB).
bool ReadWholeFile(LPCWSTR path, std::vector<BYTE>* bytes);
// Writes a file byte for byte, replacing any file of that name in the same safe way as
// CopyFileW.
bool WriteWholeFile(LPCWSTR path, const void* data, std::size_t size);

}  // namespace platform::files
