/*
 * Checks where embedded files get their bytes, how loaded modules are cached, and when a blob
 * keeps or drops its data. The fixture empties the module cache before each test, so a handle
 * loaded by one test cannot answer for another. Look-ups go by id and module name through
 * VX_EmbeddedFile, while the cache test compares the handles of LoadResourceModule directly. The
 * last test covers program strings and the plain module functions.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win32/resources.h"
#include "scene/VX_FileBlob.h"

// The test binary carries its own pack (fixtures/program.manifest) and has a module
// "common_res.dll" beside it (fixtures/common_res.manifest).

namespace {
std::string Text(const VX_FileBlob& blob) {
    return std::string(reinterpret_cast<const char*>(blob.Data()), blob.Size());
}

class EmbeddedFiles : public testing::Test {
protected:
    void SetUp() override { ClearResourceModuleCacheForTesting(); }
};
}  // namespace

TEST_F(EmbeddedFiles, ModuleResourcesAreFoundInOrder) {
    struct Case {
        int id;
        const char16_t* module;
        const char* expected;  // null: not found
    };
    const Case cases[] = {
        {5, u"common_res.dll", "module dds 5"},  // "DDS" before RT_RCDATA of the same id
        {6, u"C:\\Program Files\\x\\COMMON_RES.DLL",
         "module rcdata 6"},                // RT_RCDATA, name matched without case
        {107, u"common_res.dll", nullptr},  // a module that lacks it: not the program's
        {107, u"missing.dll", "program resource DDS 107\n"},  // no module: the program's "DDS"
        {9, u"", "PROGRAM-RC"},  // no module named: the program's RT_RCDATA
        {12345, u"missing.dll", nullptr},
    };
    for (const Case& c : cases) {
        VX_EmbeddedFile file(c.id, c.module);
        // Seeding the blob lets the failing rows show that the data is left alone, and makes a hit
        // prove that it replaces what was there.
        file.SetData("old", 3);
        bool found = file.LoadFromResource();
        EXPECT_EQ(found, c.expected != nullptr) << c.id;
        EXPECT_EQ(Text(file), c.expected ? c.expected : "old")
            << "a failed look-up keeps the old data";
    }
}

TEST_F(EmbeddedFiles, ModuleCacheIsKeyedByFileNamePart) {
    HMODULE first = LoadResourceModule(u"D:\\one\\common_res.dll");
    ASSERT_NE(first, nullptr);
    // Only the folder differs, so the handle of the first load comes back.
    EXPECT_EQ(LoadResourceModule(u"E:\\two\\common_res.dll"), first);
    EXPECT_EQ(LoadResourceModule(u"missing.dll"), nullptr);
    EXPECT_EQ(LoadResourceModule(u"missing.dll"), nullptr)
        << "a failed load is tried again, and fails again";

    // A module that appears after a failed load is found by the next call.
    namespace fs = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's folder.
    fs::path folder = fs::path(testing::TempDir()) / ("modules_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    platform::resources::SetModuleFolderForTesting(folder.string());
    EXPECT_EQ(LoadResourceModule(u"late_res.dll"), nullptr);
    // The copy needs common_res.dll in the working directory; copy_file throws if it is not there.
    fs::copy_file(fs::current_path() / "common_res.dll", folder / "late_res.dll");
    HMODULE late = LoadResourceModule(u"late_res.dll");
    EXPECT_NE(late, nullptr) << "the failure was not kept";
    EXPECT_EQ(LoadResourceModule(u"late_res.dll"), late);
    platform::resources::SetModuleFolderForTesting("");
    fs::remove_all(folder);
}

TEST_F(EmbeddedFiles, BlobNamesAndData) {
    VX_FileBlob blob;
    blob.SetFileName(u"a.png");
    blob.SetData("abc", 3);
    blob.SetFileName(u"a.png");
    EXPECT_EQ(Text(blob), "abc") << "the same name keeps the data";
    // Copied before the rename, so that dropping the data of one would show in the other if they
    // shared it.
    VX_FileBlob copy = blob;
    blob.SetFileName(u"b.png");
    EXPECT_EQ(blob.Size(), 0u) << "another name drops it";
    EXPECT_EQ(Text(copy), "abc") << "a copy has its own data";
    EXPECT_EQ(FileNamePart(u"C:\\music\\song.mp3"), u"song.mp3");
    EXPECT_EQ(FileNamePart(u"song.mp3"), u"song.mp3");
}

TEST_F(EmbeddedFiles, ProgramStringsAndModuleHandles) {
    WCHAR buffer[64];
    EXPECT_EQ(LoadStringW(nullptr, 1000, buffer, 64), 15);
    EXPECT_EQ(std::u16string(buffer), u"Lumen Reel test");
    // Six units hold five characters and the terminating null, and the count returned leaves out
    // the null.
    EXPECT_EQ(LoadStringW(nullptr, 1000, buffer, 6), 5) << "truncated to the buffer";
    EXPECT_EQ(std::u16string(buffer), u"Lumen");
    // An unknown id returns 0 and also empties the buffer, which still held "Lumen".
    EXPECT_EQ(LoadStringW(nullptr, 4242, buffer, 64), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(u"scene_archive_tests"));
    EXPECT_EQ(LoadLibraryExW(u"common_res.dll", nullptr, 0), nullptr)
        << "modules load only as data";
    EXPECT_EQ(LoadLibraryW(u"common_res.dll"), nullptr);
}
