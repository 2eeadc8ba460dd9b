// The registry's keys and values in memory, and their .reg text form (UTF-8):
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Vendor\Program]
//   @="default value"
//   "\"Quoted\""=dword:00000064
//   "Blob"=hex:01,02,03
//   "Odd"=hex(7):41,00,00,00
//
// Names and strings escape '\' and '"' with a backslash; a hex list may continue on the next
// line after a trailing backslash. Key and value names compare without regard to ASCII case.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/wstring.h"

namespace platform::registry {

// Map key of a name: ASCII letters folded to upper case, as the registry compares names.
WString FoldName(WStringView name);

struct Value {
    WString name;  // as first written; empty for the default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key {
    WString name;                                  // as first created
    std::map<WString, Value> values;               // by folded name
    std::map<WString, std::unique_ptr<Key>> keys;  // by folded name

    Key* Find(WStringView name) const;
    // The existing subkey, or a new one; *created tells which.
    Key* FindOrAdd(WStringView name, bool* created = nullptr);
};

// HKEY_CLASSES_ROOT is the per-user view, kept as HKEY_CURRENT_USER\Software\Classes, so
// the tree has one root.
inline constexpr char16_t ClassesPath[] = u"Software\\Classes";

// Deepest key below HKEY_CURRENT_USER, as on Windows; a file with a deeper key is corrupt and
// no deeper key is made, so that nothing walks a tree deeper than this.
inline constexpr std::size_t MaxKeyDepth = 512;

// Parses a whole file into `root` (the HKEY_CURRENT_USER key). Returns false at the first
// line that is not in the format, with "line N: reason" in *error.
bool ParseRegText(std::string_view text, Key& root, std::string* error);
std::string FormatRegText(const Key& root);

// Splits a key path at backslashes; an empty path is no component, a trailing backslash is
// allowed, and false means a leading backslash or an empty name inside the path.
bool SplitKeyPath(WStringView path, std::vector<WString>* parts);

}  // namespace platform::registry
