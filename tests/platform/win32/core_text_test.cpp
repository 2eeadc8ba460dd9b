#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/crt_random.h"
#include "platform/win32/tls.h"
#include "platform/win32/wstring.h"

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

TEST(WideText, RoundTripsAcrossPlanes) {
    const std::string text =
        "Caf\xC3\xA9 \xE6\xB0\xB4 \xF0\x9F\x90\x9F";  // é, a CJK character, and one outside the BMP
    WString wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"Café 水 🐟");
    EXPECT_EQ(wide.size(), 9u);  // the last character takes a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(WideText, BrokenInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        WString expected;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},                            // byte that starts nothing
        {"\xC3", u"\uFFFD"},                      // truncated sequence at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(WString(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

// Text from a scene shown on one line of the log: no control character reaches the terminal,
// and a long name is cut before a whole character.
TEST(PrintableText, EscapesControlsAndCutsLongText) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"VX_Text", "VX_Text"},
        {"a\nb\x1B[2J\x7F", "a\\x0Ab\\x1B[2J\\x7F"},
        {std::string(64, 'x'), std::string(64, 'x')},
        {std::string(65, 'x'), std::string(64, 'x') + "..."},
        {std::string(63, 'x') + "\xC3\xA9", std::string(63, 'x') + "..."},  // é would be split
    };
    for (const Case& c : cases) EXPECT_EQ(platform::Printable(c.text), c.shown) << c.text;
}

TEST(CrtRandom, FollowsTheFifteenBitGenerator) {
    platform::SeedRand(1);
    // The first values of state*214013+2531011 from state 1.
    EXPECT_EQ(platform::Rand(), 41);
    EXPECT_EQ(platform::Rand(), 18467);
    EXPECT_EQ(platform::Rand(), 6334);
    platform::SeedRand(1);
    EXPECT_EQ(platform::Rand(), 41);
    platform::SeedRand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int v = platform::Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, platform::RandMax);
    }
    platform::SeedRand(1);
}

TEST(ThreadLocalSlots, ValuesArePerThreadAndSlotsAreReused) {
    DWORD a = TlsAlloc();
    DWORD b = TlsAlloc();
    ASSERT_NE(a, TLS_OUT_OF_INDEXES);
    ASSERT_NE(a, b);
    int x = 0;
    EXPECT_TRUE(TlsSetValue(a, &x));
    EXPECT_EQ(TlsGetValue(a), &x);
    EXPECT_EQ(TlsGetValue(b), nullptr);
    LPVOID seenElsewhere = &x;
    std::thread([&] { seenElsewhere = TlsGetValue(a); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_TRUE(TlsFree(a));
    EXPECT_FALSE(TlsFree(a));
    EXPECT_EQ(TlsAlloc(), a);
    EXPECT_FALSE(TlsSetValue(1000, &x));
    TlsFree(a);
    TlsFree(b);
}
