// Path translation, the private temporary folder, and copying and deleting files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/win32/files.h"

namespace fs = std::filesystem;
using platform::files::TranslatePath;

namespace {

// Run as a new process by the temporary folder tests: makes its temporary folder, puts the
// file VX_FILES_TEMP_CHILD_FILE names in it (none when empty), reports the folder on the
// descriptor given, and exits normally.
const bool tempFolderChild = [] {
    const char* fd = std::getenv("VX_FILES_TEMP_CHILD");
    if (!fd) return false;
    WCHAR wide[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, wide);
    std::string folder = platform::Utf16ToUtf8(WString(wide, n));
    const char* file = std::getenv("VX_FILES_TEMP_CHILD_FILE");
    if (file && *file) std::ofstream(folder + file) << "x";
    if (n == 0 || write(std::atoi(fd), folder.data(), folder.size()) < 0) std::exit(1);
    std::exit(0);
}();

// Each test has a folder of its own: `drive` is the folder of D: (and of C:, the current
// drive), `outside` lies beside it.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vx-files-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        drive = root / "drive";
        fs::create_directories(drive / "Music");
        fs::create_directories(root / "outside");
        std::ofstream(drive / "Music" / "Track One.MP3") << "first";
        std::ofstream(drive / "Music" / "Dup.txt") << "a";
        std::ofstream(drive / "Music" / "DUP.txt") << "b";
        std::ofstream(root / "outside" / "secret.txt") << "secret";
        setenv("VX_DRIVE_D", drive.c_str(), 1);
        setenv("VX_DRIVE_C", drive.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_DRIVE_D");
        unsetenv("VX_DRIVE_C");
        umask(022);
        fs::remove_all(root);
    }
    // The Windows path of a file below the drive's folder.
    static WString Win(const std::string& below) { return u"D:\\" + platform::Utf8ToUtf16(below); }
    static WString Wide(const fs::path& p) { return platform::Utf8ToUtf16(p.string()); }
    fs::path root;
    fs::path drive;
};

TEST_F(Files, TranslatesWindowsPathsAndRefusesWhatNamesNothingHere) {
    fs::create_directory_symlink(root / "outside", drive / "escape");
    fs::create_directory_symlink(drive / "Music", drive / "inner");
    fs::create_symlink(root / "outside" / "secret.txt", drive / "Music" / "link.txt");
    fs::create_directories(drive / "Sub");
    fs::create_directories(drive / "SUB");
    struct Case {
        const char16_t* path;
        bool ok;
        std::string expected;  // below the drive's folder when it starts with '+'
    };
    const Case cases[] = {
        {u"D:\\Music\\Track One.MP3", true, "+/Music/Track One.MP3"},
        {u"d:/Music\\track one.mp3", true, "+/Music/Track One.MP3"},   // case of the file
        {u"D:\\music\\TRACK ONE.mp3", true, "+/Music/Track One.MP3"},  // and of the folder
        {u"D:\\Music\\\\missing.mp3", true, "+/Music/missing.mp3"},
        {u"D:\\Music\\dup.TXT", true, "+/Music/dup.TXT"},  // two candidates: no guess
        {u"D:\\sub\\a.txt", true, "+/sub/a.txt"},          // two folders: no guess
        {u"D:\\Music\\.\\Track One.MP3", true, "+/Music/Track One.MP3"},
        {u"D:\\Music\\..\\Music\\Track One.MP3", true, "+/Music/Track One.MP3"},
        {u"D:\\..\\outside\\secret.txt", true, "+/outside/secret.txt"},  // ".." stays in D:
        {u"D:\\Music\\..\\..\\..\\outside\\secret.txt", true, "+/outside/secret.txt"},
        {u"D:\\inner\\Track One.MP3", true, "+/inner/Track One.MP3"},  // a link inside D:
        {u"D:\\escape\\secret.txt", false, ""},                        // a link out of D:
        {u"D:\\escape\\missing\\new.txt", false, ""},
        {u"D:\\Music\\link.txt", false, ""},
        {u"\\Music\\Track One.MP3", true, "+/Music/Track One.MP3"},  // rooted: drive C:
        {u"\\etc\\passwd", true, "+/etc/passwd"},
        {u"/usr/share/", true, "+/usr/share"},
        {u"E:\\Windows\\win.ini", false, ""},  // no folder for drive E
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
                c.expected[0] == '+' ? drive.string() + c.expected.substr(1) : c.expected;
            EXPECT_EQ(out, expected) << platform::Utf16ToUtf8(c.path);
        }
    }
    std::vector<BYTE> bytes;
    EXPECT_FALSE(platform::files::ReadWholeFile(u"D:\\..\\outside\\secret.txt", &bytes));
    EXPECT_FALSE(platform::files::ReadWholeFile(u"D:\\escape\\secret.txt", &bytes));

    // Without a folder for C:, rooted paths name nothing.
    unsetenv("VX_DRIVE_C");
    std::string out;
    EXPECT_FALSE(TranslatePath(u"\\etc\\passwd", &out));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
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

    // Paths in it are its own (C: does not take them), and stay in it.
    std::string out;
    ASSERT_TRUE(TranslatePath(folder + u"copy.mp3", &out));
    EXPECT_EQ(out, platform::Utf16ToUtf8(folder) + "copy.mp3");
    ASSERT_TRUE(TranslatePath(folder + u"..\\..\\etc\\passwd", &out));
    EXPECT_EQ(out, platform::Utf16ToUtf8(folder) + "etc/passwd");
}

// A new process of this binary that makes its temporary folder under `tmp` (without
// XDG_RUNTIME_DIR), leaves `file` in it and exits: its pid, exit status and folder.
struct TempChild {
    pid_t pid = -1;
    int status = -1;
    std::string folder;
};
TempChild RunTempChild(const fs::path& tmp, const char* file) {
    TempChild result;
    int report[2];
    if (pipe(report) != 0) return result;
    result.pid = fork();
    if (result.pid == 0) {
        close(report[0]);
        setenv("TMPDIR", tmp.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        setenv("VX_FILES_TEMP_CHILD", std::to_string(report[1]).c_str(), 1);
        setenv("VX_FILES_TEMP_CHILD_FILE", file, 1);
        execl("/proc/self/exe", "core_files_child", nullptr);
        _exit(3);
    }
    close(report[1]);
    char buffer[MAX_PATH * 4] = {};
    if (read(report[0], buffer, sizeof buffer - 1) > 0) result.folder = buffer;
    close(report[0]);
    int status = 0;
    waitpid(result.pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A fallback temporary folder goes with its process, and a killed process's goes at the next
// start; a running process's stays.
TEST_F(Files, FallbackTempFoldersAreRemovedWithTheirProcess) {
    fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    std::string prefix = "lumen-player-" + std::to_string(getuid());
    std::ofstream(tmp / prefix) << "the usual name, taken";
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    fs::path stale = tmp / (prefix + "-" + std::to_string(gone) + "-AbCdEf");
    fs::path running = tmp / (prefix + "-" + std::to_string(getpid()) + "-GhIjKl");
    for (const fs::path& p : {stale, running}) {
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all);
        std::ofstream(p / "copy.jpg") << "x";
    }

    const TempChild child = RunTempChild(tmp, "copy.jpg");
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(child.folder.starts_with(
        (tmp / (prefix + "-" + std::to_string(child.pid) + "-")).string()))
        << child.folder;
    EXPECT_FALSE(fs::exists(child.folder));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running / "copy.jpg"));
}

// The usual shared folder goes at exit when the process made it and nothing is left in it;
// one that was there before, or that holds a file, stays.
TEST_F(Files, TheSharedTempFolderGoesWithTheProcessThatMadeItWhenEmpty) {
    struct Case {
        bool existedBefore;
        const char* fileLeft;
        bool staysAfter;
    } cases[] = {{false, "", false}, {false, "copy.jpg", true}, {true, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.existedBefore << " " << c.fileLeft);
        fs::path tmp = root / "tmp";
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        const fs::path shared = tmp / ("lumen-player-" + std::to_string(getuid()));
        if (c.existedBefore) {
            fs::create_directories(shared);
            fs::permissions(shared, fs::perms::owner_all);
        }
        const TempChild child = RunTempChild(tmp, c.fileLeft);
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.folder, shared.string() + "/");
        EXPECT_EQ(fs::exists(shared), c.staysAfter);
    }
}

TEST_F(Files, NewFilesTakeTheUmaskAndTemporaryCopiesAreTheUsers) {
    WString source = Win("Music\\Track One.MP3");
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    for (const Case& c : cases) {
        umask(c.umask);
        ASSERT_TRUE(CopyFileW(source.c_str(), Win("copy.mp3").c_str(), FALSE));
        EXPECT_EQ(fs::status(drive / "copy.mp3").permissions() & fs::perms::all,
                  fs::perms(c.expected))
            << std::oct << c.umask;
        const BYTE bytes[] = {1, 2};
        ASSERT_TRUE(platform::files::WriteWholeFile(Win("data.bin").c_str(), bytes, 2));
        EXPECT_EQ(fs::status(drive / "data.bin").permissions() & fs::perms::all,
                  fs::perms(c.expected));
    }
    umask(0);
    WCHAR folder[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, folder);
    ASSERT_GT(n, 0u);
    WString copy = WString(folder, n) + u"scene-copy.mp3";
    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
    EXPECT_EQ(fs::status(platform::Utf16ToUtf8(copy)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    DeleteFileW(copy.c_str());
}

TEST_F(Files, CopyReplacesTheTargetWithoutFollowingALinkPlantedThere) {
    WString source = Win("Music\\Track One.MP3");
    WString target = Win("copy.mp3");
    fs::path victim = drive / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, drive / "copy.mp3");

    EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE));
    EXPECT_FALSE(fs::is_symlink(drive / "copy.mp3"));
    std::string copied, kept;
    std::getline(std::ifstream(drive / "copy.mp3"), copied);
    std::getline(std::ifstream(victim), kept);
    EXPECT_EQ(copied, "first");
    EXPECT_EQ(kept, "keep me");

    // Copying onto itself fails and leaves the file whole.
    EXPECT_FALSE(CopyFileW(target.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(fs::file_size(drive / "copy.mp3"), 5u);
    WString missing = Win("none.mp3");
    EXPECT_FALSE(CopyFileW(missing.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, DeleteRemovesFilesAndLinksButNotFoldersOrLinkTargets) {
    fs::path victim = drive / "victim.txt";
    std::ofstream(victim) << "x";
    fs::create_symlink(victim, drive / "link");
    EXPECT_TRUE(DeleteFileW(Win("link").c_str()));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(PathFileExistsW(Win("victim.txt").c_str()));
    EXPECT_TRUE(DeleteFileW(Win("victim.txt").c_str()));
    EXPECT_FALSE(PathFileExistsW(Win("victim.txt").c_str()));
    EXPECT_FALSE(DeleteFileW(Win("victim.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(Win("Music").c_str()));
    EXPECT_TRUE(fs::exists(drive / "Music"));
}

TEST_F(Files, WholeFilesAreWrittenAndReadBack) {
    WString path = Win("data.bin");
    const BYTE bytes[] = {0, 1, 2, 255, 0, 7};
    ASSERT_TRUE(platform::files::WriteWholeFile(path.c_str(), bytes, sizeof bytes));
    ASSERT_TRUE(platform::files::WriteWholeFile(path.c_str(), bytes, 4));  // replaces, shorter
    std::vector<BYTE> read;
    ASSERT_TRUE(platform::files::ReadWholeFile(path.c_str(), &read));
    EXPECT_EQ(read, (std::vector<BYTE>{0, 1, 2, 255}));
    EXPECT_FALSE(platform::files::ReadWholeFile(Win("Music").c_str(), &read));
    ASSERT_EQ(mkfifo((drive / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(platform::files::ReadWholeFile(Win("pipe").c_str(), &read));  // at once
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
