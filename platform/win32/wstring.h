// UTF-16 text as the archive and every ...W function use it, and the one pair of
// conversions to and from UTF-8 at the Linux boundary (paths, GTK, stderr).
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

using WString = std::u16string;
using WStringView = std::u16string_view;

namespace platform {

// Unpaired surrogates become U+FFFD; invalid UTF-8 sequences become U+FFFD.
std::string Utf16ToUtf8(WStringView text);
WString Utf8ToUtf16(std::string_view text);

// Length of a zero-terminated wide string (null counts as empty).
std::size_t WideLength(LPCWSTR text);
// The text of a zero-terminated wide string, or empty for null.
inline WString WideOf(LPCWSTR text) { return text ? WString(text, WideLength(text)) : WString(); }

// Text from outside input (UTF-8) as one line of the log may show it: at most 64 bytes, cut
// before a whole character and marked "...", control characters written as \xNN.
std::string Printable(std::string_view text);

// Whether a and b hold the same characters but for the case of letters (as the C locale's
// tolower sees them): names in files and on disk that Windows compares without case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
