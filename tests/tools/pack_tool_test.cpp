/*
 * Checks the resource packs from both ends: entries are made from a manifest or by hand, turned
 * into bytes, and read back through the pack tool, PackView and the Win32-style resource
 * functions. Files go into a temporary folder that lasts as long as its test. Two tests also point
 * process-wide settings, the program's pack and the module folder, at data of their own, and reset
 * them at the end so that later tests do not see them.
 */
#include "tools/pack_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/win32/resources.h"

namespace fs = std::filesystem;
using namespace tools::pack;
using platform::resources::PackView;

namespace {

// The process id in the name keeps test processes that run at the same time apart. Tests in one
// process reuse the same path, so two of these must not be alive together: the first to go deletes
// the folder for both.
struct TempDir {
    TempDir() : path(fs::path(testing::TempDir()) / ("pack_tool_" + std::to_string(::getpid()))) {
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const std::string& name, const std::string& content) const {
        std::string p = (path / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete when
        // its path is returned. An existing file of that name is replaced, and binary mode with a
        // counted string keeps zero bytes.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    fs::path path;
};

std::string Bytes(const PackItem& item) { return std::string(item.data.begin(), item.data.end()); }

}  // namespace

TEST(PackTool, ManifestBuildsEntriesWithNumbersNamesAndText) {
    TempDir dir;
    // The manifest names this file without a folder, so it has to be found next to the manifest,
    // not in the working directory.
    dir.File("scene.bin", "SCENE");
    std::string manifest = dir.File("m.manifest",
                                    "# comment\n"
                                    "\"DDS\" 107 scene.bin\n"
                                    "  RCDATA 2   scene.bin  \n"
                                    "STRING 1000 text:Caf\xC3\xA9\n"
                                    "DIALOG \"SETTINGS\" scene.bin\n");
    Manifest m;
    std::string error;
    ASSERT_TRUE(ReadManifest(manifest, m, error)) << error;
    // Five lines give four entries, as the comment line makes none.
    ASSERT_EQ(m.items.size(), 4u);
    EXPECT_TRUE(m.items[0].type.Matches(ResourceKey::Name(u"dds")));
    EXPECT_EQ(Bytes(m.items[1]), "SCENE");
    // The text is converted from UTF-8 to UTF-16, low byte first and without a terminator: the two
    // bytes C3 A9 become the one unit 00E9.
    EXPECT_EQ(m.items[2].data, (std::vector<BYTE>{'C', 0, 'a', 0, 'f', 0, 0xE9, 0}));
    // DIALOG is a word for the numbered type 5, unlike the quoted "DDS", which stays a name.
    EXPECT_TRUE(m.items[3].type.Matches(ResourceKey::Number(5)));
    // Three entries read a file, and the same file counts once for each of them; the text entry
    // adds none.
    EXPECT_EQ(m.inputs.size(), 3u);

    // In turn: no source given, an unknown type word, an id above 65535, and a file that does not
    // exist.
    for (const char* bad : {"\"DDS\" 107\n", "NOTATYPE 1 scene.bin\n", "10 70000 scene.bin\n",
                            "10 1 missing.bin\n"}) {
        Manifest broken;
        EXPECT_FALSE(
            ReadManifest(dir.File("bad.manifest", std::string("# first\n") + bad), broken, error))
            << bad;
        EXPECT_NE(error.find("bad.manifest:2"), std::string::npos) << error;
    }
}

TEST(PackTool, PutReplacesAndEmbedKeepsTheProgramBytes) {
    TempDir dir;
    // The literal is split because E and F are hex digits and would be taken into the \x7F escape.
    // The length of 23 leaves out the terminating zero.
    std::string program = dir.File("player", std::string("\x7F"
                                                         "ELF fake program bytes",
                                                         23));
    Container c;
    std::string error;
    ASSERT_TRUE(ReadContainer(program, c, error)) << error;
    // The first four bytes are enough to count as a program, and a program without a pack reads as
    // one with no entries, not as an error.
    EXPECT_TRUE(c.isExecutable);
    EXPECT_TRUE(c.items.empty());
    Put(c.items, {ResourceKey::Name(u"DDS"), ResourceKey::Number(107), {'o', 'l', 'd'}});
    Put(c.items, {ResourceKey::Number(10), ResourceKey::Number(2), {'x'}});
    ASSERT_TRUE(WriteContainer(program, c, error)) << error;
    // The scene is put into a copy of the player, replacing the one it had.
    Put(c.items, {ResourceKey::Name(u"dds"), ResourceKey::Number(107), {'n', 'e', 'w', '!'}});
    // The second write goes over a file that already has a pack. The old pack must be replaced,
    // not followed by another, which the entry count and program bytes below confirm.
    ASSERT_TRUE(WriteContainer(program, c, error)) << error;

    Container back;
    ASSERT_TRUE(ReadContainer(program, back, error)) << error;
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(Bytes(back.items[0]), "new!");
    EXPECT_EQ(std::string(back.program.begin(), back.program.end()),
              std::string("\x7F"
                          "ELF fake program bytes",
                          23));

    // The resource functions read the same pack as the program's own.
    std::ifstream in(program, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto embedded = platform::resources::FindEmbeddedPack(
        reinterpret_cast<const BYTE*>(image.data()), image.size());
    ASSERT_TRUE(embedded);
    // The pointer leads into image, which stays in scope until the reset at the end of the test.
    platform::resources::SetProgramPackForTesting(image.data() + embedded->offset, embedded->size);
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(107), u"DDS");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, r), 4u);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, r)), "new!", 4), 0);
    EXPECT_NE(FindResourceW(nullptr, u"#2", RT_RCDATA), nullptr) << "\"#2\" names resource 2";
    // The type is part of the key: number 107 exists under "DDS" alone.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(107), RT_RCDATA), nullptr);
    platform::resources::SetProgramPackForTesting(nullptr, 0);
}

TEST(PackTool, EveryPackTheWriterMakesParses) {
    struct Case {
        const char* what;
        std::vector<PackItem> items;
    };
    // An empty name is a valid key and differs from a number. The three identical entries must all
    // come back in the count, since WritePack does not merge equal keys as Put does.
    const Case cases[] = {
        {"no entries", {}},
        {"empty names, no data",
         {{ResourceKey::Name(u""), ResourceKey::Name(u""), {}},
          {ResourceKey::Name(u""), ResourceKey::Name(u""), {}},
          {ResourceKey::Name(u""), ResourceKey::Name(u""), {}}}},
        {"empty and numbered keys",
         {{ResourceKey::Name(u""), ResourceKey::Number(1), {}},
          {ResourceKey::Number(10), ResourceKey::Name(u""), {9}}}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> pack = platform::resources::WritePack(c.items);
        PackView view;
        std::string error;
        ASSERT_TRUE(view.Parse(pack.data(), pack.size(), &error)) << c.what << ": " << error;
        ASSERT_EQ(view.Entries().size(), c.items.size()) << c.what;
        for (const PackItem& item : c.items) {
            const auto* e = view.Find(item.type, item.id);
            ASSERT_NE(e, nullptr) << c.what;
            // For an entry without data both pointers are equal and the vector is empty, as the
            // item's is.
            EXPECT_EQ(std::vector<BYTE>(view.Bytes(*e), view.Bytes(*e) + e->size), item.data);
        }
    }
}

TEST(PackTool, KeysAreNumbersOrNamesThatAPackCanHold) {
    struct Case {
        std::string token;
        bool ok;
    };
    // The quotes do not count towards the length limit. A quoted empty name is a key while an
    // empty token is not, and 65536 is the first number too large for 16 bits.
    const Case cases[] = {
        {"107", true},
        {"RCDATA", true},
        {"\"DDS\"", true},
        {"\"\"", true},
        {"\"" + std::string(platform::resources::MaxKeyNameUnits, 'n') + "\"", true},
        {"\"" + std::string(platform::resources::MaxKeyNameUnits + 1, 'n') + "\"", false},
        {"65536", false},
        {"-1", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseKey(c.token).has_value(), c.ok) << c.token.substr(0, 12);
}

TEST(PackTool, CorruptPacksAreRefused) {
    std::vector<PackItem> items = {
        {ResourceKey::Number(10), ResourceKey::Name(u"A"), {1, 2, 3, 4}}};
    std::vector<BYTE> good = platform::resources::WritePack(items);
    PackView view;
    ASSERT_TRUE(view.Parse(good.data(), good.size()));
    // Overwrites bytes in a copy of the good pack without changing its length, so each case
    // differs from a valid pack in one place. The bytes must fit between the position and the end.
    auto patched = [&](std::size_t at, std::vector<BYTE> bytes) {
        std::vector<BYTE> p = good;
        std::copy(bytes.begin(), bytes.end(), p.begin() + std::ptrdiff_t(at));
        return p;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // The header has the magic at 0, the version at 4 and the count at 8, and the first key starts
    // at 12. The pack ends with the four data bytes, so the entry's offset and size fields are
    // found by counting back 16 and 8 bytes from where the data starts.
    const Case cases[] = {
        {"bad magic", patched(0, {'X'})},
        {"newer version", patched(4, {2})},
        {"count beyond the index", patched(8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"unknown key kind", patched(12, {7})},
        {"truncated index", std::vector<BYTE>(good.begin(), good.begin() + 20)},
        {"data past the end", patched(good.size() - 4 - 16, {0xF0})},  // the entry's offset
        {"size past the end", patched(good.size() - 4 - 8, {0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(view.Parse(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty());
        // The view still held the good pack's entry when the first case ran, so a failed Parse
        // must also drop earlier entries.
        EXPECT_TRUE(view.Entries().empty());
    }
}

TEST(PackTool, ModulesLoadAsDataFromTheirFolderOnly) {
    TempDir dir;
    std::vector<BYTE> pack = platform::resources::WritePack(
        {{ResourceKey::Name(u"DDS"), ResourceKey::Number(5), {'m'}}});
    std::ofstream(dir.path / "Common_Res.DLL", std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
    dir.File("broken.dll", "not a pack");
    platform::resources::SetModuleFolderForTesting(dir.path.string());
    HMODULE m = LoadLibraryExW(u"X:\\elsewhere\\common_res.dll", nullptr,
                               LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    ASSERT_NE(m, nullptr) << "found by its file-name part, without regard to case";
    // A second load under another spelling and flag returns the handle already open.
    EXPECT_EQ(LoadLibraryExW(u"common_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), m);
    EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(5), u"DDS"), nullptr);
    EXPECT_EQ(LoadLibraryExW(u"broken.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // The file-name part here is a folder, which must not load as a module.
    EXPECT_EQ(LoadLibraryExW(u"..", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // A module in neither folder: one line names it and where it was looked for, once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadLibraryExW(u"C:\\other_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(LoadLibraryExW(u"other_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string programFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
    // Comparing the whole output shows that the second request, without the drive, was recognised
    // as the same module and added no line.
    EXPECT_EQ(said, "resources: other_res.dll was not found in " + dir.path.string() + " or " +
                        programFolder + ": what the scene takes from it is missing\n");
    // A scene's name is shown shortened and with its control characters escaped.
    const std::u16string longName = u"\x1b[2J" + std::u16string(70, u'a') + u".dll";
    testing::internal::CaptureStderr();
    LoadLibraryExW(longName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The first 64 units of the name are kept, counted before escaping: the escape character,
    // "[2J" and 60 of the 70 letters. With the text around them that makes 95 characters.
    EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 95),
              "resources: \\x1B[2J" + std::string(60, 'a') + "... was not found");
    WCHAR name[512];
    ASSERT_GT(GetModuleFileNameW(m, name, 512), 0u);
    // The name returned has the spelling of the file on disk, not that of the request.
    EXPECT_NE(std::u16string(name).find(u"Common_Res.DLL"), std::u16string::npos);
    platform::resources::SetModuleFolderForTesting("");
}
