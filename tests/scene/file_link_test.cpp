/*
 * Covers links to files: how a path is split, where a link's value comes from, how links copy and
 * undo, and how named link lists are read back. For a path alone the value is the file's
 * modification time, or 0 when no such file is found; for an embedded file it is the resource id
 * or a running number. The list test writes records with ArchiveWriter and reads them back through
 * Reading, so the fields must match in order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RecordingStream.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

using tools::ArchiveWriter;

namespace {
struct Counting : MediaControl {
    void OnChange(MediaControl*) override { ++changes; }
    int changes = 0;
};
}  // namespace

TEST(FileLinks, NamesAndExtensions) {
    struct Case {
        const char16_t* path;
        const char16_t* fileName;
        const char16_t* extension;
    };
    // The extension comes back in lower case while the file name keeps its case: PIC.PNG gives
    // PIC.PNG and .png.
    const Case cases[] = {
        {u"D:\\images\\x.png", u"x.png", u".png"},
        {u"x.png", u"x.png", u".png"},
        {u"PIC.PNG", u"PIC.PNG", u".png"},
        {u"D:\\a.b\\picture", u"picture", u".b\\picture"},  // the last dot may lie in a folder name
        {u"noext", u"noext", u""},
        {u"C:\\LIB\\COMMON_RES.DLL", u"COMMON_RES.DLL", u".dll"},
    };
    for (const Case& c : cases) {
        VX_FileLink3 link(c.path, 0);
        EXPECT_EQ(link.GetFileName(), c.fileName);
        EXPECT_EQ(link.GetExtension(), c.extension);
    }
}

TEST(FileLinks, StampsComeFromTheTranslatedPath) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(testing::TempDir()) / ("links_" + std::to_string(::getpid()));
    fs::create_directories(folder / "Images");
    std::ofstream(folder / "Images" / "Sky.PNG") << "png";
    struct stat st;
    ASSERT_EQ(::stat((folder / "Images" / "Sky.PNG").c_str(), &st), 0);
    ::setenv("VX_DRIVE_Q", folder.c_str(), 1);
    // VX_DRIVE_Q stands for drive Q:, so this path leads to Images/Sky.PNG in the test folder.
    EXPECT_EQ(VX_FileLink3(u"Q:\\Images\\sky.png").GetValue(), std::int64_t(st.st_mtime))
        << "backslashes and a last component matched without case";
    EXPECT_EQ(VX_FileLink3(u"Q:\\Images\\missing.png").GetValue(), 0);
    EXPECT_EQ(VX_FileLink3(u"relative\\sky.png").GetValue(), 0);
    VX_ImageFileLink guidLink = VX_ImageFileLink::ConstructWithNewGuid();
    // A GUID in text form: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(guidLink.GetPath().size(), 38u);
    EXPECT_EQ(guidLink.GetValue(), 0);
    ::unsetenv("VX_DRIVE_Q");
    fs::remove_all(folder);
}

TEST(FileLinks, EmbeddedFilesWithoutIdsAreNumbered) {
    // The numbers run on across the process, so the expected 0 and 1 hold only after a reset.
    ResetEmbeddedLinkCounterForTesting();
    VX_FileLink3 a{VX_EmbeddedFile(u"a.png")}, b{VX_EmbeddedFile(u"b.png")};
    VX_FileLink3 module{VX_EmbeddedFile(5, u"common_res.dll")};
    EXPECT_EQ(a.GetValue(), 0);
    EXPECT_EQ(b.GetValue(), 1);
    EXPECT_EQ(b.GetPath(), u"b.png");
    EXPECT_EQ(module.GetPath(), u"common_res.dll");
    EXPECT_EQ(module.GetValue(), 5);
    EXPECT_EQ(VX_FileLink3(-1, u"m.dll").GetValue(), -1) << "the (id, module) form sign-extends";
    // Here -1 goes through 32 unsigned bits, which widen to 4294967295 and not to -1.
    EXPECT_EQ(VX_FileLink3{VX_EmbeddedFile(-1, u"m.dll")}.GetValue(), 0xFFFFFFFFll)
        << "the record form does not";
}

TEST(FileLinks, ImageLinksCopyAsValuesWithTheirOwnUndo) {
    VX_ImageFileLink original(u"a.png", 1);
    Counting listener;
    original.AddControl(&listener);
    VX_ImageFileLink copy = original;
    EXPECT_EQ(copy.GetPath(), u"a.png");
    EXPECT_EQ(copy.ControlCount(), 1u) << "only its own undo control";
    copy.SetPath(u"b.png", nullptr);
    EXPECT_EQ(copy.GetPath(), u"b.png");
    EXPECT_EQ(original.GetPath(), u"a.png");
    original.SetPath(u"", nullptr);
    original.ApplyCommand(0, nullptr);
    EXPECT_EQ(listener.changes, 0) << "an empty path and a file command change nothing";
    original.SetPath(u"c.png", nullptr);
    EXPECT_EQ(listener.changes, 1);
    original.UndoControl().Undo();
    EXPECT_EQ(original.GetPath(), u"a.png") << "the undo control restores the previous link";
    EXPECT_EQ(original.GetValue(), 1);
    // The listener is declared after the link and so destroyed before it; taking it off keeps the
    // link from holding a pointer to a dead object.
    original.RemoveControl(&listener);
}

TEST(FileLinks, NamedListsByRecordVersion) {
    ArchiveWriter w;
    // A record holds the name, the link count, a path and value for each link, then the version,
    // columns and rows. Version 1 ends there: 1 is the version, 4 the columns and 2 the rows.
    w.WString(u"old")
        .Int(2)
        .WString(u"first.png")
        .Int64(11)
        .WString(u"second.png")
        .Int64(22)
        .UInt(1)
        .UInt(4)
        .UInt(2);
    w.WString(u"new")
        .Int(1)
        .WString(u"x.png")
        .Int64(5)
        .UInt(3)
        .UInt(2)
        .UInt(3)
        .WString(u"own.png")
        .Int64(9)
        .Byte(1);
    // Record version 2 has its own path and value but no flag byte.
    w.WString(u"two").Int(0).UInt(2).UInt(5).UInt(6).WString(u"two.png").Int64(7);
    // Version 0 ends right after its number, with no columns or rows.
    w.WString(u"bare").Int(-3).UInt(0);
    Reading r(w);
    VX_NamedFileLinkData v1, v3, v2, v0;
    r->ReadNamedFileLinkData(v1);
    r->ReadNamedFileLinkData(v3);
    r->ReadNamedFileLinkData(v2);
    r->ReadNamedFileLinkData(v0);
    ASSERT_FALSE(r->Failed()) << r->Error();
    EXPECT_EQ(v1.name.value, u"old");
    ASSERT_EQ(v1.links.size(), 2u);
    EXPECT_EQ(v1.path, u"first.png") << "an old record takes the first link's path and value";
    EXPECT_EQ(v1.value, 11);
    EXPECT_EQ(v1.columns, 4u);
    EXPECT_EQ(v1.recordVersion, 3u) << "the version read is not kept";
    EXPECT_EQ(v3.path, u"own.png");
    EXPECT_EQ(v3.value, 9);
    EXPECT_TRUE(v3.flag);
    EXPECT_EQ(v3.rows, 3u);
    EXPECT_EQ(v2.path, u"two.png");
    EXPECT_EQ(v2.value, 7);
    EXPECT_EQ(v2.rows, 6u);
    EXPECT_FALSE(v2.flag) << "version 2 has no flag";
    EXPECT_EQ(v0.name.value, u"bare") << "the next record starts where version 2 ended";
    EXPECT_TRUE(v0.links.empty()) << "a negative count reads no links";
    EXPECT_EQ(v0.path, u"");
    EXPECT_EQ(r->Remaining(), 0u);
    // A list built from links alone takes its name from the first link's path.
    VX_NamedFileLinkData named(v1.links);
    EXPECT_EQ(named.name.value, u"first.png");
}
