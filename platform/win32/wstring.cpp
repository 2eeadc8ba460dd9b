/*
 * Converts text between UTF-16 and UTF-8 by way of whole code points: each converter decodes one
 * code point, puts U+FFFD in place of malformed input, and hands the result to the append helper
 * for the other encoding. The remaining functions measure wide strings, make outside text fit for
 * a log line and compare names without regard to case. Nothing here keeps state between calls.
 */
#include "platform/win32/wstring.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace platform {

namespace {
// The size of c picks the sequence length, and its bits are then split into groups of six: U+20AC
// gives E2 82 AC. Lone surrogates must already be replaced, as no check is made here.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(WString& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        // The 20 bits left are split ten and ten: U+1F600 leaves 0xF600, which gives D83D and
        // DE00.
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}
}  // namespace

std::string Utf16ToUtf8(WStringView text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

WString Utf8ToUtf16(std::string_view text) {
    WString out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80           ? 0
                    : (b >> 5) == 0x6  ? 1
                    : (b >> 4) == 0xE  ? 2
                    : (b >> 3) == 0x1E ? 3
                                       : -1;
        // Catches stray continuation bytes, bytes from F8 up and a sequence cut short by the end
        // of the text. Stepping a single byte lets decoding resume at the very next one.
        if (extra < 0 || i + extra >= text.size()) {
            AppendUtf16(out, 0xFFFD);
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        // The smallest code point each length may encode, so that overlong forms are refused: C0
        // 80 decodes to 0, which is below 0x80.
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            AppendUtf16(out, 0xFFFD);
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += extra + 1;
    }
    return out;
}

std::size_t WideLength(LPCWSTR text) {
    std::size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

std::string Printable(std::string_view text) {
    // text[shown] is the first byte left out; while it is a continuation byte, the cut moves back
    // to the start of that character.
    std::size_t shown = std::min<std::size_t>(text.size(), 64);
    while (shown < text.size() && shown > 0 && (text[shown] & 0xC0) == 0x80) --shown;
    std::string out;
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    if (shown < text.size()) out += "...";
    return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace platform
