// Registry stand-in: HKEY_CURRENT_USER (and HKEY_CLASSES_ROOT) as one .reg-format text
// file under $XDG_CONFIG_HOME, read when a key is opened and written atomically on change.
#pragma once

#include <string>

#include "platform/win32/types.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// The predefined roots are sign-extended 32-bit values, as on 64-bit Windows.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(LONG_PTR(LONG(0x80000000u)));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(LONG_PTR(LONG(0x80000001u)));

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens `subKey` of `key`, creating every missing key on the way. A trailing backslash is
// allowed; a leading one, or an empty name between two, is ERROR_BAD_PATHNAME.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                     LPDWORD disposition);
// Opens an existing key; a missing one is ERROR_FILE_NOT_FOUND with *result null.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// A null or empty name is the key's default value. With data null, only the type and the size
// are returned; a buffer smaller than the value is ERROR_MORE_DATA with the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
// Stores the bytes as given, under the given type, and writes the file before returning;
// a file that cannot be written leaves the value unchanged and gives ERROR_CANTWRITE.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegCloseKey(HKEY key);

namespace platform::registry {

// The file in use: $XDG_CONFIG_HOME/lumen-reel/registry.reg, or under ~/.config when the
// variable is unset or not an absolute path; empty when there is no home folder, and then
// nothing is kept (writes fail with ERROR_CANTWRITE).
std::string StorePath();

// Called after the temporary file is written and before it is synced and renamed over the
// store, with the temporary file's path; tests use it to stop a writer half-way.
void SetBeforeReplaceHookForTesting(void (*hook)(const std::string& tempPath));

}  // namespace platform::registry
