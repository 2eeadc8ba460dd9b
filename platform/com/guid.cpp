/*
 * Provides GUID creation, the conversion between GUIDs and their braced text, and length-prefixed
 * strings, on top of getrandom and malloc. Both text directions treat the first three fields as
 * numbers, highest digit first, and the last eight bytes one by one. The string functions share
 * one block layout, so a BSTR given to SysFreeString or SysStringLen must come from
 * SysAllocString.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/com/com.h"

const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT CoInitialize(LPVOID) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_INVALIDARG;
    BYTE bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues behind what has arrived. On failure the caller's GUID is left untouched.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return E_FAIL;
        }
        got += std::size_t(n);
    }
    std::memcpy(guid, bytes, sizeof bytes);
    // Version 4 and the RFC 4122 variant, as CoCreateGuid produces them.
    guid->Data3 = WORD((guid->Data3 & 0x0FFF) | 0x4000);
    // Only the top two bits are replaced: 0xF2 becomes 0x32, then 0xB2.
    guid->Data4[0] = BYTE((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

int StringFromGUID2(REFGUID g, LPWSTR buffer, int size) {
    // 32 digits, four dashes and two braces; size counts characters and must also leave room for
    // the terminator.
    constexpr int Length = 38;
    if (!buffer || size < Length + 1) return 0;
    static constexpr char Hex[] = "0123456789ABCDEF";
    int pos = 0;
    auto put = [&](char c) { buffer[pos++] = WCHAR(c); };
    auto putHex = [&](std::uint64_t v, int digits) {
        for (int d = digits - 1; d >= 0; --d) put(Hex[(v >> (4 * d)) & 0xF]);
    };
    put('{');
    putHex(g.Data1, 8);
    put('-');
    putHex(g.Data2, 4);
    put('-');
    putHex(g.Data3, 4);
    put('-');
    putHex(g.Data4[0], 2);
    putHex(g.Data4[1], 2);
    put('-');
    for (int i = 2; i < 8; ++i) putHex(g.Data4[i], 2);
    put('}');
    buffer[pos] = 0;
    return Length + 1;
}

HRESULT CLSIDFromString(LPCWSTR text, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID{};
    if (!text) return CO_E_CLASSSTRING;
    // Layout of "{8-4-4-4-12}": positions of the dashes, and the digits between.
    static constexpr int Length = 38;
    // Proves that 38 characters exist before the fixed positions below are read, so a short text
    // is never read past its end.
    for (int i = 0; i < Length; ++i)
        if (text[i] == 0) return CO_E_CLASSSTRING;
    if (text[Length] != 0 || text[0] != u'{' || text[37] != u'}') return CO_E_CLASSSTRING;
    BYTE nibbles[32];
    int n = 0;
    for (int i = 1; i < 37; ++i) {
        WCHAR c = text[i];
        // The loop covers 36 positions, four of them dashes, which leaves exactly the 32 digits
        // that nibbles holds.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-') return CO_E_CLASSSTRING;
            continue;
        }
        int v = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                         : -1;
        if (v < 0) return CO_E_CLASSSTRING;
        nibbles[n++] = BYTE(v);
    }
    // Joins digits by their index without dashes: value(8, 4) reads the second group, and the
    // digits 0, 0, A, F give 0xAF.
    auto value = [&](int first, int count) {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 4) | nibbles[first + i];
        return v;
    };
    GUID g;
    g.Data1 = DWORD(value(0, 8));
    g.Data2 = WORD(value(8, 4));
    g.Data3 = WORD(value(12, 4));
    for (int i = 0; i < 8; ++i) g.Data4[i] = BYTE(value(16 + 2 * i, 2));
    *clsid = g;
    return S_OK;
}

// A BSTR is preceded by its byte length (4 bytes) and ends with a zero unit.
BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    std::size_t n = 0;
    while (text[n]) ++n;
    // Keeps the byte length, twice the character count, within the 32-bit prefix.
    if (n > 0x3FFFFFFF) return nullptr;
    // For "abc" this is 4 + 8 = 12 bytes: the prefix holds 6, without the terminator, and the
    // returned pointer is block + 4.
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + (n + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    DWORD bytes = DWORD(n * sizeof(OLECHAR));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* s = reinterpret_cast<OLECHAR*>(block + sizeof(DWORD));
    std::memcpy(s, text, (n + 1) * sizeof(OLECHAR));
    return s;
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<BYTE*>(text) - sizeof(DWORD));
}

UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    DWORD bytes;
    // Reads the stored length instead of scanning for a zero; a prefix of 6 gives 3 characters.
    std::memcpy(&bytes, reinterpret_cast<BYTE*>(text) - sizeof(DWORD), sizeof bytes);
    return bytes / sizeof(OLECHAR);
}
