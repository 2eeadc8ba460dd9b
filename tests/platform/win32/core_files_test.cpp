// Path translation, the private temporary folder, and copying and deleting files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win32/files.h"

namespace fs = std::filesystem;
using platform::files::TranslatePath;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vx-files-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Music");
        std::ofstream(root / "Music" / "Track One.MP3") << "first";
        std::ofstream(root / "Music" / "Dup.txt") << "a";
        std::ofstream(root / "Music" / "DUP.txt") << "b";
        setenv("VX_DRIVE_D", root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_DRIVE_D");
        fs::remove_all(root);
    }
    WString Wide(const fs::path& p) { return platform::Utf8ToUtf16(p.string()); }
    fs::path root;
};

TEST_F(Files, TranslatesWindowsPathsAndRefusesWhatNamesNothingHere) {
    struct Case {
        const char16_t* path;
        bool ok;
        std::string expected;  // relative to root when it starts with '+'
    };
    const Case cases[] = {
        {u"D:\\Music\\Track One.MP3", true, "+/Music/Track One.MP3"},
        {u"d:/Music\\track one.mp3", true,
         "+/Music/Track One.MP3"},  // case-insensitive last component
        {u"D:\\Music\\\\missing.mp3", true, "+/Music/missing.mp3"},
        {u"D:\\Music\\dup.TXT", true, "+/Music/dup.TXT"},  // two candidates: no guess
        {u"\\etc\\hostname", true, "/etc/hostname"},
        {u"/usr/share/", true, "/usr/share"},
        {u"C:\\Windows\\win.ini", false, ""},  // no folder for drive C
        {u"D:Music\\a.mp3", false, ""},        // drive-relative
        {u"Music\\a.mp3", false, ""},          // relative: never the current folder
        {u"a.mp3", false, ""},
        {u"\\\\server\\share\\a.mp3", false, ""},
        {u"\\\\?\\C:\\a.mp3", false, ""},
        {u"", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(TranslatePath(c.path, &out), c.ok) << platform::Utf16ToUtf8(c.path);
        if (c.ok) {
            std::string expected =
                c.expected[0] == '+' ? root.string() + c.expected.substr(1) : c.expected;
            EXPECT_EQ(out, expected) << platform::Utf16ToUtf8(c.path);
        }
    }
}

TEST_F(Files, TempFolderIsPrivateAndEndsWithASeparator) {
    WCHAR buffer[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    ASSERT_GT(n, 0u);
    WString folder(buffer, n);
    EXPECT_EQ(folder.back(), u'/');
    struct stat st;
    ASSERT_EQ(lstat(platform::Utf16ToUtf8(folder).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(GetTempPathW(2, buffer), n + 1);  // too small: the size needed
}

TEST_F(Files, CopyReplacesTheTargetWithoutFollowingALinkPlantedThere) {
    WString source = Wide(root / "Music" / "Track One.MP3");
    WString target = Wide(root / "copy.mp3");
    fs::path victim = root / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, root / "copy.mp3");

    EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE));
    EXPECT_FALSE(fs::is_symlink(root / "copy.mp3"));
    std::string copied, kept;
    std::getline(std::ifstream(root / "copy.mp3"), copied);
    std::getline(std::ifstream(victim), kept);
    EXPECT_EQ(copied, "first");
    EXPECT_EQ(kept, "keep me");

    // Copying onto itself fails and leaves the file whole.
    EXPECT_FALSE(CopyFileW(target.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(fs::file_size(root / "copy.mp3"), 5u);
    WString missing = Wide(root / "none.mp3");
    EXPECT_FALSE(CopyFileW(missing.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, DeleteRemovesFilesAndLinksButNotFoldersOrLinkTargets) {
    fs::path victim = root / "victim.txt";
    std::ofstream(victim) << "x";
    fs::create_symlink(victim, root / "link");
    EXPECT_TRUE(DeleteFileW(Wide(root / "link").c_str()));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(PathFileExistsW(Wide(victim).c_str()));
    EXPECT_TRUE(DeleteFileW(Wide(victim).c_str()));
    EXPECT_FALSE(PathFileExistsW(Wide(victim).c_str()));
    EXPECT_FALSE(DeleteFileW(Wide(victim).c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(Wide(root / "Music").c_str()));
    EXPECT_TRUE(fs::exists(root / "Music"));
}

TEST_F(Files, WholeFilesAreWrittenAndReadBack) {
    WString path = Wide(root / "data.bin");
    const BYTE bytes[] = {0, 1, 2, 255, 0, 7};
    ASSERT_TRUE(platform::files::WriteWholeFile(path.c_str(), bytes, sizeof bytes));
    ASSERT_TRUE(platform::files::WriteWholeFile(path.c_str(), bytes, 4));  // replaces, shorter
    std::vector<BYTE> read;
    ASSERT_TRUE(platform::files::ReadWholeFile(path.c_str(), &read));
    EXPECT_EQ(read, (std::vector<BYTE>{0, 1, 2, 255}));
    EXPECT_FALSE(platform::files::ReadWholeFile(Wide(root / "Music").c_str(), &read));
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(platform::files::ReadWholeFile(Wide(root / "pipe").c_str(), &read));  // at once
}

TEST(PathFindFileName, TakesThePartAfterTheLastSeparator) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
    };
    const Case cases[] = {{u"C:\\Scenes\\common_res.dll", u"common_res.dll"},
                          {u"common_res.dll", u"common_res.dll"},
                          {u"C:common_res.dll", u"common_res.dll"},
                          {u"/tmp/a/b.mp3", u"b.mp3"},
                          {u"C:\\Scenes\\", u"Scenes\\"},
                          {u"", u""}};
    for (const Case& c : cases) EXPECT_EQ(WString(PathFindFileNameW(c.path)), WString(c.name));
}

}  // namespace
