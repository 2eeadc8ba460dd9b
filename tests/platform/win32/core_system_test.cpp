// Clocks, version, sleeping, thread priority, GDI+ start-up and starting programs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"

namespace {

TEST(Clock, CountersAdvanceTogether) {
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // One tick is a nanosecond, so differences of the counter can be read directly as nanoseconds,
    // as the simulated clock test does.
    EXPECT_EQ(f.QuadPart, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    DWORD t0 = timeGetTime();
    Sleep(30);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    DWORD t1 = timeGetTime();
    EXPECT_GE(double(b.QuadPart - a.QuadPart) / double(f.QuadPart), 0.030);
    EXPECT_GE(t1 - t0, 29u);  // both readings are truncated to whole milliseconds
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

// The simulated clock stands still through real time, moves both counters by exactly what it
// is told, and hands back to a real clock that does not step back.
TEST(Clock, SimulatedClockMovesOnlyWhenTold) {
    using namespace platform::clock;
    UseSimulatedClockForTesting(true);
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    const DWORD t0 = timeGetTime();
    // Real time has to pass here, otherwise a clock that was still running could give equal
    // readings by chance.
    Sleep(20);
    QueryPerformanceCounter(&b);
    EXPECT_EQ(b.QuadPart, a.QuadPart);
    EXPECT_EQ(timeGetTime(), t0);
    AdvanceSimulatedClockForTesting(2'500'000'000);  // 2.5 s
    QueryPerformanceCounter(&b);
    EXPECT_EQ(b.QuadPart - a.QuadPart, 2'500'000'000);
    // The millisecond reading is truncated, so 2500 is allowed to be off by one either way, while
    // the counter must match exactly.
    EXPECT_GE(timeGetTime() - t0, 2499u);
    EXPECT_LE(timeGetTime() - t0, 2501u);
    // The switch holds for the whole process; left on, the clock would stand still for later
    // tests.
    UseSimulatedClockForTesting(false);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    EXPECT_GE(c.QuadPart, b.QuadPart) << "the real clock goes on from the simulated time";
}

TEST(Version, IsAnNtFamilySystem) {
    OSVERSIONINFOW info{};
    EXPECT_FALSE(GetVersionExW(&info));  // the size must be set
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(info.dwMajorVersion, 5u);
}

TEST(ThreadPriority, IdleLowersTheCallingThreadOnly) {
    int before = getpriority(PRIO_PROCESS, 0);
    int inThread = 0;
    BOOL ok = FALSE;
    // Done in a thread of its own because an unprivileged process on Linux usually cannot raise
    // its priority again. The lowered value ends with the thread.
    std::thread t([&] {
        ok = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        // On Linux the nice value belongs to a thread, so the kernel's thread id is asked for. 19
        // is the lowest priority there is.
        inThread = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(inThread, 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
    // An arbitrary handle and a level outside the known ones are both refused.
    EXPECT_FALSE(SetThreadPriority(reinterpret_cast<HANDLE>(1234), THREAD_PRIORITY_IDLE));
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
}

TEST(Gdiplus, StartupChecksItsArguments) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    EXPECT_NE(token, 0u);
    EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), Gdiplus::InvalidParameter);
    // The default input passes above; a version of 2 must be refused with its own status.
    input.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), Gdiplus::UnsupportedGdiplusVersion);
}

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<WString> args;
    };
    // Backslashes are special only before a quote. In a\\"b c" the two make one backslash and the
    // quote opens a quoted part, giving a\b c; in a\"b the single one makes the quote literal; in
    // a\b it stays as it is. A doubled quote inside quotes gives one quote, and trailing spaces
    // add no empty argument.
    const Case cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\b.exe\" \"%1\"", {u"C:\\Program Files\\b.exe", u"%1"}},
        {u"C:\\Program Files\\b.exe x",
         {u"C:\\Program", u"Files\\b.exe", u"x"}},  // never guessed longer
        {u"p a\\\\\"b c\" d", {u"p", u"a\\b c", u"d"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
        {u"p a\\b", {u"p", u"a\\b"}},
        {u"p   ", {u"p"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::process::SplitCommandLine(c.line), c.args)
            << platform::Utf16ToUtf8(c.line);
}

TEST(CreateProcess, RunsTheProgramWithItsArgumentsAndNoShell) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time from sharing a file.
    fs::path out = fs::temp_directory_path() / ("vx-process-" + std::to_string(getpid()));
    fs::remove(out);
    // The arguments reach the program as written; ";" and "$(...)" mean nothing without a shell.
    WString line = u"sh -c \"printf %s \\\"$1\\\" > " + platform::Utf8ToUtf16(out.string()) +
                   u"\" x \"a; $(echo b)\"";
    PROCESS_INFORMATION pi{};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The sh here is the program under test's own choice: it gets the script after -c, x as $0 and
    // the last argument as $1, which it prints unchanged.
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    // The exit code is final only once the process has ended, so the wait comes first, with a
    // limit of ten seconds.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    // Process and thread handles are closed separately, and a second close of either must fail.
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_FALSE(CloseHandle(pi.hThread));
    std::string text;
    std::getline(std::ifstream(out), text);
    EXPECT_EQ(text, "a; $(echo b)");
    fs::remove(out);

    // A program that cannot be found must fail in the call itself, not later through a child's
    // exit code.
    WString missing = u"no-such-program-here --flag";
    EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    WString relative = u"bin\\tool.exe";
    EXPECT_FALSE(CreateProcessW(nullptr, relative.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi));
}

}  // namespace

namespace {

TEST(CommandLine, JoinedArgumentsSplitBackAndFormTheProcessLine) {
    // Holds what plain joining with spaces would lose: blanks, quotes, a backslash at the end, an
    // empty argument, and backslashes right before a quote.
    const std::vector<WString> args = {
        u"/usr/bin/lumen player", u"/p", u"1234", u"a \"b\"", u"c\\", u"", u"d\\\\\"e"};
    WString line = platform::process::JoinCommandLine(args);
    EXPECT_EQ(platform::process::SplitCommandLine(line), args) << platform::Utf16ToUtf8(line);

    const char* argv[] = {"saver.scr", "/c:1234"};
    platform::process::SetCommandLine(2, argv);
    EXPECT_EQ(WString(GetCommandLineW()), u"saver.scr /c:1234");
}

TEST(CodePages, AnsiTextIsUtf8) {
    WCHAR out[16];
    // A length of -1 means up to and including the terminator: the five bytes make four
    // characters, plus one.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Caf\xC3\xA9", -1, out, 16),
              5);  // with the terminator
    EXPECT_EQ(WString(out), u"Café");
    // With an explicit length no terminator is counted, and an output size of 0 asks for the
    // needed size without writing.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", 6, out, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, out, 16), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // The byte FF cannot occur in UTF-8. With the strict flag it fails the call; without it, it
    // becomes U+FFFD and counts as one character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, out, 16), 2);  // replaced
    EXPECT_EQ(out[1], u'\uFFFD');
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, out, 16), 0);
}

}  // namespace
