/*
 * Exercises the registry calls against the text file that backs them, looking at both the returned
 * codes and the bytes on disk. The fixture points XDG_CONFIG_HOME at a folder per test, StorePath
 * turns that into the file's place, and the helpers open the settings key and move DWORDs through
 * it. Other processes are played by fork, where the child reports through its exit code, or by
 * copying the file into another folder and switching to it, which makes the next open start from
 * the bytes alone. A file placed by hand must be there before that open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/registry.h"
#include "platform/win32/registry_file.h"
#include "platform/win32/wstring.h"

namespace fs = std::filesystem;
using namespace platform::registry;

namespace {

// The trailing backslash is accepted and adds no level: FollowsTheWin32Rules reaches the same key
// without it.
constexpr const char16_t* SettingsPath =
    u"Software\\QuillmereSoft\\Lumen Reel Studio\\Screensaver\\";

// Goes round the registry code and reads the raw bytes, with no newline translation, so texts can
// be compared exactly. A file that is missing reads as an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts a file in place with a new inode, as another process's write would.
void PlaceFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The temporary file sits beside the target so that the rename stays on one file system and
    // swaps the file in one step. The unnamed stream on the next line closes at the end of its
    // statement, so the bytes are written out before the rename.
    fs::path temp = p.string() + ".fixture";
    std::ofstream(temp, std::ios::binary) << bytes;
    fs::rename(temp, p);
}

// Each test works in a config folder of its own.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so the variable is read once, before the first UseFolder overwrites it. Read
        // again for each test, it would give the previous test's folder and the roots would nest.
        static const std::string base = [] {
            const char* v = std::getenv("XDG_CONFIG_HOME");
            return std::string(v ? v : fs::temp_directory_path().c_str());
        }();
        root = fs::path(base) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run left behind. The folder is not made here, so a test that
        // needs it before the store writes must create it.
        fs::remove_all(root);
        UseFolder(root);
    }
    // The hook outlives the fixture object, so it is cleared here to keep one test's hook out of
    // the next test's writes.
    void TearDown() override { SetBeforeReplaceHookForTesting(nullptr); }

    // Changes the environment of the whole process, which forked children inherit. File() asks
    // StorePath anew at each call and so follows the switch at once.
    void UseFolder(const fs::path& folder) { setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }
    fs::path File() const { return StorePath(); }

    // Creates the key when it is missing, so even a plain open can write the file. A failure is
    // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and
    // the test goes on with whatever handle came back. The caller closes the handle.
    HKEY OpenSettings(REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SettingsPath, 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    static LONG SetDword(HKEY key, LPCWSTR name, DWORD v) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    // Returns the code instead of checking it, so tests can expect failures too. The type is
    // looked at on success alone, as a failed query need not have set it.
    static LONG GetDword(HKEY key, LPCWSTR name, DWORD* v) {
        DWORD type = 0;
        DWORD size = sizeof *v;
        LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(v), &size);
        if (r == ERROR_SUCCESS) {
            EXPECT_EQ(type, REG_DWORD);
        }
        return r;
    }

    fs::path root;
};

// The data is kept as raw bytes, so a row can hold what a typed setter would not produce, such as
// a string without a terminator or a DWORD of two bytes.
struct Stored {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

// Writes each UTF-16 unit low byte first, whatever the machine's own order: U+6C34 becomes 34 6C.
// The terminator is two zero bytes and is left out on request, to store a string that does not end
// in one.
std::vector<BYTE> Utf16Bytes(std::u16string_view s, bool terminated) {
    std::vector<BYTE> out;
    for (char16_t c : s) {
        out.push_back(BYTE(c & 0xFF));
        out.push_back(BYTE(c >> 8));
    }
    if (terminated) out.insert(out.end(), {0, 0});
    return out;
}

TEST_F(Registry, EveryValueTypeRoundTripsThroughTheFile) {
    std::vector<BYTE> guid(16);
    // Runs from 0xF0 down to 0x87 (240 - 15 * 7 = 135), so each byte has its high bit set and
    // would show a sign extension.
    for (int i = 0; i < 16; ++i) guid[i] = BYTE(0xF0 - i * 7);
    std::vector<BYTE> longBlob(300);
    // The product wraps at 256, for example 9 * 31 = 279 gives 23. As 31 is odd, the first 256
    // bytes take each byte value once.
    for (std::size_t i = 0; i < longBlob.size(); ++i) longBlob[i] = BYTE(i * 31);
    // Each row strains another part of the text form: quotes inside a name, the empty name of the
    // default value, characters outside ASCII and beyond 16 bits, a line break in a string, data
    // of no bytes, and data whose size or type does not fit the usual notation. All must come back
    // byte for byte, not tidied up.
    const Stored values[] = {
        {u"\"SoundVolume\"", REG_DWORD, {100, 0, 0, 0}},
        {u"\"PicPos\"", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        {u"Adapter ID", REG_BINARY, guid},
        {u"Long", REG_BINARY, longBlob},
        {u"Empty", REG_BINARY, {}},
        {u"", REG_SZ, Utf16Bytes(u"\"C:\\Program Files\\Browser\\run.exe\" -url \"%1\"", true)},
        {u"Caf\u00e9 \U0001F41F", REG_SZ, Utf16Bytes(u"\u6c34 [x] = \"y\"", true)},
        {u"Unterminated", REG_SZ, Utf16Bytes(u"abc", false)},
        {u"Two lines", REG_SZ, Utf16Bytes(u"a\nb", true)},
        {u"Short dword", REG_DWORD, {1, 2}},
        {u"Other type", 7, {0x41, 0, 0, 0, 0, 0}},
    };
    HKEY key = OpenSettings();
    HKEY screen = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(key, u"Screen 1", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &screen, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    for (const Stored& v : values) {
        ASSERT_EQ(RegSetValueExW(screen, v.name, 0, v.type, v.data.data(), DWORD(v.data.size())),
                  ERROR_SUCCESS);
    }
    // A key without values has no value lines to imply it, so its own section in the file must
    // bring it back. It is opened again after the reload below.
    HKEY emptyKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, u"Screen 2", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &emptyKey,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(emptyKey);
    RegCloseKey(screen);
    RegCloseKey(key);

    std::string text = ReadFile(File());
    // The quotes that belong to the name are escaped inside the quotes of the format, and 100 is
    // written as eight hex digits, 00000064.
    EXPECT_NE(text.find("\"\\\"SoundVolume\\\"\"=dword:00000064\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\QuillmereSoft\\Lumen Reel "
                        "Studio\\Screensaver\\Screen 1]"),
              std::string::npos);
    // Mode 0600: the group and others get no access to the stored settings.
    EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A second process starts from the file alone.
    fs::path other = root / "copy";
    PlaceFile(other / "lumen-reel" / "registry.reg", text);
    UseFolder(other);
    key = OpenSettings();
    // The lower-case name must find "Screen 1", so case is ignored for keys read from a file as
    // well.
    ASSERT_EQ(RegOpenKeyExW(key, u"screen 1", 0, KEY_READ, &screen), ERROR_SUCCESS);
    for (const Stored& v : values) {
        DWORD type = 0;
        DWORD size = 0;
        // The first query passes no buffer and learns type and size, and the second fetches the
        // data into a buffer of just that size. The row with no data goes through with a size of
        // 0.
        ASSERT_EQ(RegQueryValueExW(screen, v.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, v.type);
        std::vector<BYTE> data(size);
        ASSERT_EQ(RegQueryValueExW(screen, v.name, nullptr, nullptr, data.data(), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(data, v.data);
    }
    ASSERT_EQ(RegOpenKeyExW(key, u"Screen 2", 0, KEY_READ, &emptyKey), ERROR_SUCCESS);
    RegCloseKey(emptyKey);
    RegCloseKey(screen);
    RegCloseKey(key);
    // Opening and reading, even through a create call with full access, must leave the file's
    // bytes as they were.
    EXPECT_EQ(ReadFile(File()), text);
}

TEST_F(Registry, FollowsTheWin32Rules) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(fs::exists(File()));  // opening and failing writes nothing

    // A leading or a doubled backslash makes an empty key name and is refused, unlike the single
    // trailing one in SettingsPath.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\\\x", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);

    key = OpenSettings();
    DWORD disposition = 0;
    HKEY again = nullptr;
    // Other case and no trailing backslash, yet the same key: the disposition says it was opened,
    // and the value set through one handle is read through the other.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              u"SOFTWARE\\quillmeresoft\\Lumen Reel Studio\\Screensaver", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(SetDword(key, u"\"MuteSound\"", 1), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(GetDword(again, u"\"mutesound\"", &v), ERROR_SUCCESS);  // names ignore case
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(GetDword(again, u"MuteSound", &v),
              ERROR_FILE_NOT_FOUND);  // the quotes belong to the name

    // Two bytes cannot hold a DWORD, so the call fails and puts the needed size, 4, where the
    // buffer size was. A caller can then retry with a buffer that fits.
    BYTE small[2];
    DWORD size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"\"MuteSound\"", nullptr, nullptr, small, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // A buffer without a size is an error, while asking for the type alone, with neither buffer
    // nor size, is allowed.
    EXPECT_EQ(RegQueryValueExW(key, u"\"MuteSound\"", nullptr, nullptr, small, nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"\"MuteSound\"", nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);

    // Names the file could not give back as they were are refused.
    WString lone = u"x";
    // Half of a surrogate pair has no UTF-8 form, so the file could not hold this name. The line
    // break in the other name would split its line.
    lone += char16_t(0xD800);
    for (const WString& name : {WString(u"two\nlines"), lone}) {
        EXPECT_EQ(SetDword(key, name.c_str(), 1), ERROR_INVALID_PARAMETER);
        HKEY sub = nullptr;
        EXPECT_EQ(RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                                  nullptr),
                  ERROR_INVALID_PARAMETER);
    }

    // Access rights belong to the handle and not to the key: all four handles here lead to the
    // same key, but a read handle can neither set a value nor create a subkey, and a set-value
    // handle cannot query.
    HKEY readOnly = OpenSettings(KEY_READ);
    EXPECT_EQ(SetDword(readOnly, u"x", 1), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(readOnly, u"Screen 1", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                              nullptr),
              ERROR_ACCESS_DENIED);
    HKEY writeOnly = OpenSettings(KEY_SET_VALUE);
    EXPECT_EQ(GetDword(writeOnly, u"\"MuteSound\"", &v), ERROR_ACCESS_DENIED);

    for (HKEY h : {key, again, readOnly, writeOnly}) EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // A closed handle must be recognised as such, both by a second close and by a query. The
    // predefined root is no opened handle, and closing it succeeds without effect.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetDword(key, u"\"MuteSound\"", &v), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// The file holds a section for HKEY_CLASSES_ROOT alone, yet the key is found under
// HKEY_CURRENT_USER\Software\Classes too, so both names must lead to one tree.
TEST_F(Registry, ClassesRootIsAnsweredFromTheSameFile) {
    PlaceFile(File(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]\n"
              "@=\"browser \\\"%1\\\"\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR command[130] = {};
    DWORD size = sizeof command;
    ASSERT_EQ(
        RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(command), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(WString(command), u"browser \"%1\"");
    // The size is in bytes and counts the terminator: browser "%1" has 12 characters, so (12 + 1)
    // * 2 = 26.
    EXPECT_EQ(size, 2 * (WString(command).size() + 1));
    RegCloseKey(key);
    // The per-user view of the classes lives under HKEY_CURRENT_USER\Software\Classes.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\http", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, CorruptFileIsKeptAsideAndDefaultsAreUsed) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string section =
        "[HKEY_CURRENT_USER\\Software\\QuillmereSoft\\Lumen Reel Studio\\Screensaver]\n";
    // A file is refused as a whole: a sound header and section do not save it when a later line is
    // bad, and near misses are not repaired. The nine digits 000000032 would still fit a DWORD by
    // value, but the form asks for exactly eight.
    const std::string corrupt[] = {
        "",                                                              // empty
        "\"\\\"SoundVolume\\\"\"=dword:00000032\n",                      // no header
        header + section + "\"\\\"SoundVolume\\\"\"=dword:0000003g\n",   // not hex
        header + section + "\"\\\"SoundVolume\\\"\"=dword:000000032\n",  // nine digits
        header + section +
            "\"\\\"SoundVolume\\\"=dword:00000032\n",        // name without its closing quote
        header + section + "\"Adapter ID\"=hex:01,02,0\n",   // half a byte
        header + section + "\"Adapter ID\"=hex:01,02,\\\n",  // continued into the end
        header + "\"x\"=dword:1\n" + section,                // value before any key
        header + "[HKEY_LOCAL_MACHINE\\Software]\n",         // a root we do not hold
        header + section + "\"x\"=\"caf\xE9\"\n",            // not UTF-8
        header + section + "garbage\n",
    };
    int round = 0;
    for (const std::string& bytes : corrupt) {
        // Taken before the increment below, so a failure names the row of the table, counted from
        // 0.
        SCOPED_TRACE(round);
        // A folder per row keeps the search for the kept copy from finding the one an earlier row
        // left.
        fs::path folder = root / ("case" + std::to_string(round++));
        UseFolder(folder);
        PlaceFile(File(), bytes);
        // The capture must start before the open, because that is when the file is read and the
        // message printed.
        testing::internal::CaptureStderr();
        HKEY key = OpenSettings();
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("corrupt"), std::string::npos) << message;

        DWORD v = 0;
        EXPECT_EQ(GetDword(key, u"\"SoundVolume\"", &v),
                  ERROR_FILE_NOT_FOUND);  // the reader's default stands
        fs::path aside;
        // Only the start of the kept copy's name is fixed, so the folder is searched for it. The
        // message must then give the full path, so that a user can find the file.
        for (const auto& e : fs::directory_iterator(File().parent_path())) {
            if (e.path().filename().string().starts_with("registry.reg.corrupt-")) aside = e.path();
        }
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(ReadFile(aside), bytes);
        EXPECT_NE(message.find(aside.string()), std::string::npos);

        // Saving goes on into a fresh file and leaves the kept copy alone.
        EXPECT_EQ(SetDword(key, u"\"SoundVolume\"", 40), ERROR_SUCCESS);
        EXPECT_EQ(ReadFile(aside), bytes);
        // 40 is 0x28, written as eight digits.
        EXPECT_NE(ReadFile(File()).find("dword:00000028"), std::string::npos);
        RegCloseKey(key);
    }
}

void CrashHalfWay(const std::string& tempPath) {
    // The machine stops with half the new file on disk and the rename never done.
    truncate(tempPath.c_str(), fs::file_size(tempPath) / 2);
    // Ends the process without destructors or exit handlers, so nothing can tidy up or finish the
    // write. The 3 is the code the test below waits for, which tells this exit from others.
    _exit(3);
}

TEST_F(Registry, CrashDuringAWriteLeavesTheOldFileWhole) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child goes on from this state
    HKEY key = OpenSettings();
    ASSERT_EQ(SetDword(key, u"\"SoundVolume\"", 70), ERROR_SUCCESS);
    // Makes the file large enough that half of it is plainly a broken one.
    std::vector<BYTE> blob(2000, 0xAB);
    ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob.data(), DWORD(blob.size())),
              ERROR_SUCCESS);
    const std::string before = ReadFile(File());

    // The statement runs in a forked child, so the hook is set there alone and the parent's copy
    // of the program keeps writing normally. The exit code 3 proves the write got as far as the
    // hook.
    EXPECT_EXIT(
        {
            SetBeforeReplaceHookForTesting(CrashHalfWay);
            SetDword(key, u"\"SoundVolume\"", 10);
        },
        ::testing::ExitedWithCode(3), "");

    EXPECT_EQ(ReadFile(File()), before);
    // Counts whatever lies in the folder beside the store file, so a stray file of any name is
    // noticed.
    auto leftovers = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(File().parent_path())) n += e.path() != File();
        return n;
    };
    EXPECT_EQ(leftovers(), 1);  // the half-written temporary file, never read
    // The next write, here in another process, removes it.
    pid_t next = fork();
    // The child writes through the handle it inherited and leaves by _exit, since returning would
    // run the rest of the test a second time.
    if (next == 0) _exit(SetDword(key, u"\"PicPos\"", 1) == ERROR_SUCCESS ? 0 : 1);
    int status = 0;
    waitpid(next, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(leftovers(), 0);

    // A new process reads the old values.
    fs::path other = root / "after";
    // The copy is taken after the later write of "PicPos", so it also shows that this write kept
    // the 70 and did not bring in the 10 of the crashed one.
    PlaceFile(other / "lumen-reel" / "registry.reg", ReadFile(File()));
    UseFolder(other);
    HKEY fresh = OpenSettings();
    DWORD v = 0;
    EXPECT_EQ(GetDword(fresh, u"\"SoundVolume\"", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 70u);
    RegCloseKey(fresh);
    RegCloseKey(key);
}

// The parent has already seen the value 2 when the child stores 1. A store that went on answering
// from memory would still say 2 at the second open.
TEST_F(Registry, AnotherProcessesWriteIsSeenAtTheNextOpen) {
    HKEY key = OpenSettings();
    ASSERT_EQ(SetDword(key, u"\"PicPos\"", 2), ERROR_SUCCESS);
    RegCloseKey(key);
    pid_t child = fork();
    if (child == 0) {
        HKEY k = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, SettingsPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr);
        _exit(SetDword(k, u"\"PicPos\"", 1) == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    // Waiting here puts the child's write before the reopen. Without it the parent could open
    // first and rightly read 2.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    key = OpenSettings();
    DWORD v = 0;
    EXPECT_EQ(GetDword(key, u"\"PicPos\"", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    RegCloseKey(key);
}

TEST_F(Registry, ConcurrentWritersNeverLeaveAMixedFile) {
    // Makes the file before the fork, so the parent's first read below finds one and the walk down
    // to Screensaver succeeds even before a writer has stored anything.
    OpenSettings();
    constexpr int Rounds = 60;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            for (int i = 0; i < Rounds; ++i) {
                HKEY k = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &k, nullptr)) {
                    _exit(1);
                }
                // One byte fills the whole blob, so a blob mixed from two rounds would show two
                // different bytes. Writer 0 uses 0 to 59 and writer 1 uses 100 to 159, so their
                // contents never coincide.
                std::vector<BYTE> blob(4096, BYTE(w * 100 + i));
                if (RegSetValueExW(k, w ? u"B" : u"A", 0, REG_BINARY, blob.data(),
                                   DWORD(blob.size())))
                    _exit(1);
                RegCloseKey(k);
            }
            _exit(0);
        }
    }
    // Every read while the writers run sees one whole file, each blob of one round.
    int reads = 0;
    for (int running = 2; running > 0;) {
        // Reads the file directly and not through the registry calls, so what is tested is the
        // replacement on disk: whatever the moment, the path must lead to a complete file.
        std::string text = ReadFile(File());
        Key parsed;
        std::string error;
        ASSERT_TRUE(ParseRegText(text, parsed, &error)) << error;
        Key* k = &parsed;
        for (const char16_t* p :
             {u"Software", u"QuillmereSoft", u"Lumen Reel Studio", u"Screensaver"}) {
            // The walk starts at "Software", since the parsed root stands for HKEY_CURRENT_USER
            // itself.
            k = k->Find(p);
            ASSERT_NE(k, nullptr);
        }
        for (const auto& [name, value] : k->values) {
            ASSERT_EQ(value.data.size(), 4096u);
            for (BYTE b : value.data) ASSERT_EQ(b, value.data[0]);
        }
        ++reads;
        int status = 0;
        for (pid_t& w : writers) {
            // WNOHANG returns 0 while the child still runs, so the reading goes on. A finished
            // writer is set to 0 and skipped from then on, as waitpid with 0 would mean any child
            // of the process group.
            if (w && waitpid(w, &status, WNOHANG) == w) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                w = 0;
                --running;
            }
        }
    }
    EXPECT_GT(reads, 0);
}

// Each child opens the settings, says so on `opened`, and waits for `gate` to close (when
// every child has opened) before it writes `count` values of its own: each writes over a tree
// it read before the others wrote.
void WriteOwnValues(int writer, int count, int opened, int gate) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr))
        _exit(1);
    char go = 1;
    // The byte tells the parent that this child has its key open. The read then blocks until the
    // last write end of the gate is closed and returns 0 for end of file. Exit codes 1, 2 and 3
    // tell a failed open, a failed handshake and a failed write apart.
    if (write(opened, &go, 1) != 1 || read(gate, &go, 1) != 0) _exit(2);
    for (int i = 0; i < count; ++i) {
        // Writer 2 at i = 39 stores 2039 under W2039. Names stay distinct between writers as long
        // as count is at most 1000.
        WString name = u"W" + platform::Utf8ToUtf16(std::to_string(writer * 1000 + i));
        DWORD v = DWORD(writer * 1000 + i);
        if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                           sizeof v))
            _exit(3);
    }
    _exit(0);
}

TEST_F(Registry, WritersInSeveralProcessesKeepEveryValue) {
    // The key exists before the fork, so the children race on values and not on making the key.
    RegCloseKey(OpenSettings());
    struct Case {
        int writers;
        int values;
    };
    const Case cases[] = {{2, 1}, {2, 150}, {3, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.writers) + " writers of " + std::to_string(c.values));
        int gate[2], opened[2];
        ASSERT_EQ(pipe(gate), 0);
        ASSERT_EQ(pipe(opened), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < c.writers; ++w) {
            pid_t child = fork();
            if (child == 0) {
                // The child must drop its copy of the gate's write end, or its own read would
                // never see end of file.
                close(gate[1]);
                close(opened[0]);
                WriteOwnValues(w, c.values, opened[1], gate[0]);
            }
            children.push_back(child);
        }
        close(gate[0]);
        close(opened[1]);
        char b;
        // One byte per child: after this loop each has read the store, and none has written yet.
        for (int w = 0; w < c.writers; ++w) ASSERT_EQ(read(opened[0], &b, 1), 1);
        close(opened[0]);
        // Closing the last write end gives end of file to the waiting children together, which
        // starts them at about the same time.
        close(gate[1]);
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        HKEY key = OpenSettings(KEY_READ);
        int kept = 0;
        for (int w = 0; w < c.writers; ++w) {
            for (int i = 0; i < c.values; ++i) {
                WString name = u"W" + platform::Utf8ToUtf16(std::to_string(w * 1000 + i));
                DWORD v = 0;
                // A value counts only if it is there and holds its own number, so both a lost and
                // a mixed-up value lower the sum. Three writers of 40 must give 120.
                if (GetDword(key, name.c_str(), &v) == ERROR_SUCCESS && v == DWORD(w * 1000 + i))
                    ++kept;
            }
        }
        EXPECT_EQ(kept, c.writers * c.values);
        RegCloseKey(key);
    }
}

TEST_F(Registry, KeysDeeperThanTheRegistryAllowsAreRefused) {
    // A file that parses, with one key far deeper than any writer makes: corrupt.
    std::string deep = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER";
    // Each round adds one level, so the section line is well formed and fails on its depth alone.
    for (int i = 0; i < 100000; ++i) deep += "\\k";
    deep += "]\n\"x\"=dword:00000001\n";
    PlaceFile(File(), deep);
    testing::internal::CaptureStderr();
    HKEY key = OpenSettings();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("corrupt"), std::string::npos);
    EXPECT_EQ(SetDword(key, u"\"SoundVolume\"", 40), ERROR_SUCCESS);
    RegCloseKey(key);

    // Nor is such a key made.
    WString path;
    // Ends in a backslash, which adds no level, so the path is exactly MaxKeyDepth keys deep and
    // is still accepted. The "k" appended later makes it one too deep.
    for (std::size_t i = 0; i < MaxKeyDepth; ++i) path += u"k\\";
    HKEY made = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(made);
    path += u"k";
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr),
              ERROR_INVALID_PARAMETER);
    // The variable still held the handle closed above, so null shows that a failed create clears
    // its result.
    EXPECT_EQ(made, nullptr);
    Key parsed;
    std::string error;
    // The deepest key the calls accept must also be accepted by the parser, or the store would
    // write a file it then takes for corrupt.
    EXPECT_TRUE(ParseRegText(ReadFile(File()), parsed, &error)) << error;
}

TEST_F(Registry, AStoreThatIsNoRegularFileIsNeitherWaitedForNorReplaced) {
    GTEST_FLAG_SET(death_test_style, "fast");
    fs::create_directories(File().parent_path());
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and here
    // nobody does.
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    // Run in a child so that the alarm cannot end the whole test program. The child exits with 0
    // only for ERROR_CANTWRITE, and the message on stderr must match as well.
    EXPECT_EXIT(
        {
            alarm(20);  // a reader that blocks on the pipe dies here, and the test fails
            HKEY key = nullptr;
            LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, SettingsPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &key, nullptr);
            _exit(r == ERROR_CANTWRITE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "not a regular file");
    struct stat st;
    // The pipe must still be in its place, neither moved aside like a corrupt file nor replaced by
    // a new one.
    ASSERT_EQ(lstat(File().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Registry, StorePathFollowsTheEnvironment) {
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    // An absolute XDG_CONFIG_HOME wins; a relative, empty or unset one falls back to .config under
    // HOME. The variables change between rows, so StorePath has to read them at each call, which
    // UseFolder relies on too.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/lumen-reel/registry.reg"},
        {"relative/cfg", "/home/u",
         "/home/u/.config/lumen-reel/registry.reg"},  // only absolute paths count
        {nullptr, "/home/u", "/home/u/.config/lumen-reel/registry.reg"},
        {"", "/home/u", "/home/u/.config/lumen-reel/registry.reg"},
    };
    for (const Case& c : cases) {
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        setenv("HOME", c.home, 1);
        EXPECT_EQ(StorePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    setenv("HOME", home.c_str(), 1);
}

TEST_F(Registry, UnwritableFolderFailsTheWriteAndKeepsNothing) {
    fs::create_directories(root);
    // A plain file where the folder should be makes creation fail for root as well, whom
    // permission bits would not stop.
    std::ofstream(root / "not-a-folder") << "x";
    UseFolder(root / "not-a-folder");
    HKEY key = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SettingsPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_CANTWRITE);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(key, nullptr);
    // Not even the first level of the path may remain in memory, or the program would see a key
    // that was never saved.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
