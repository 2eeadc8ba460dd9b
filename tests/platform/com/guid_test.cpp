/*
 * Exercises GUID parsing, formatting, creation and ordering, then BSTR allocation. Parse and
 * Format wrap the two text conversions, so lower-case input can be followed through the fields and
 * back to upper-case text.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/com/com.h"
#include "platform/win32/wstring.h"

namespace {
// Nothing is assigned to g before the call, so on failure the caller sees whatever CLSIDFromString
// left there.
GUID Parse(const char16_t* text, HRESULT* hr = nullptr) {
    GUID g;
    HRESULT r = CLSIDFromString(text, &g);
    if (hr) *hr = r;
    return g;
}

WString Format(const GUID& g) {
    WCHAR buffer[64];
    int n = StringFromGUID2(g, buffer, 64);
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters; the returned count includes the
    // terminator.
    EXPECT_EQ(n, 39);
    return WString(buffer);
}
}  // namespace

TEST(Guid, TextRoundTripsInUpperCase) {
    HRESULT hr;
    GUID g = Parse(u"{00b83c30-d55c-4a21-871c-08a57011ab07}", &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(g.Data1, 0x00B83C30u);
    EXPECT_EQ(g.Data2, 0xD55C);
    EXPECT_EQ(g.Data3, 0x4A21);
    // Data4 holds the last two groups byte by byte in text order, so 871C starts with 0x87.
    EXPECT_EQ(g.Data4[0], 0x87);
    EXPECT_EQ(g.Data4[7], 0x07);
    EXPECT_EQ(Format(g), u"{00B83C30-D55C-4A21-871C-08A57011AB07}");
}

TEST(Guid, UnparsableTextLeavesNullAndFails) {
    const char16_t* bad[] = {
        u"",
        u"00B83C30-D55C-4A21-871C-08A57011AB07",     // no braces
        u"{00B83C30-D55C-4A21-871C-08A57011AB0}",    // short
        u"{00B83C30-D55C-4A21-871C-08A57011AB07}x",  // trailing text
        u"{00B83C30_D55C-4A21-871C-08A57011AB07}",   // wrong separator
        u"{00B83C30-D55C-4A21-871C-08A57011AG07}",   // not hexadecimal
    };
    for (const char16_t* text : bad) {
        HRESULT hr;
        GUID g = Parse(text, &hr);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_TRUE(IsNullGuid(g));
    }
    // One short of the 39 needed, so the terminator does not fit.
    WCHAR small[38];
    EXPECT_EQ(StringFromGUID2(GUID{}, small, 38), 0);
}

TEST(Guid, CreatedGuidsAreVersionFourAndDistinct) {
    std::set<GUID> seen;
    for (int i = 0; i < 200; ++i) {
        GUID g;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // The version is the top four bits of Data3; the variant is the top two bits of Data4[0],
        // binary 10.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(g);
    }
    // A duplicate would collapse in the set and lower the count.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Guid, OrdersOnTheBytesInMemory) {
    // Data1 is little-endian in memory, so its lowest byte decides first.
    GUID a = Parse(u"{00000001-0000-0000-0000-000000000000}");
    // In memory a begins 01 00 and b begins 00 01, so b sorts first though its Data1 is larger.
    GUID b = Parse(u"{00000100-0000-0000-0000-000000000000}");
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a == b);
}

TEST(Bstr, KeepsLengthAndText) {
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    // The length counts characters, not bytes or the terminator.
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(WString(s), u"abc");
    SysFreeString(s);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
}
