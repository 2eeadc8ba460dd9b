/*
 * Checks a block of image bytes that copies share, its loading through scene paths, and the
 * archive reader that fills a list of such images. The list tests build their input with an
 * archive writer: magic, tag and count first, then for each record a version, a byte count, the
 * bytes and a delay.
 */
#include "player/ImageData.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/player/resources_support.h"

using namespace resources_test;

namespace {

// Returns a copy, so the block outlives the temporary writer it often comes from.
std::vector<std::uint8_t> Bytes(const tools::ArchiveWriter& w) { return w.Data(); }

// The magic, a tag and the count, then the given records.
tools::ArchiveWriter ImageList(const char* tag, std::int32_t count) {
    tools::ArchiveWriter w;
    w.Bytes({':', 'K', 'V', 'I', ':'}).WString(tag).Int(count);
    return w;
}

TEST(ImageData, CopiesShareOneBlockAndAllocateReplacesIt) {
    ImageData a;
    EXPECT_EQ(a.byteCount, 0);
    EXPECT_EQ(a.Bytes(), nullptr);
    a.Assign("abc", 3);
    ImageData b = a;
    EXPECT_EQ(b.Bytes(), a.Bytes());
    EXPECT_EQ(a.HolderCount(), 2);
    // Allocate gives b a block of its own and leaves the shared one alone, so a's holder count
    // falls from 2 to 1 and its bytes stay.
    b.Allocate(10);
    EXPECT_EQ(b.byteCount, 10);
    EXPECT_NE(b.Bytes(), a.Bytes());
    EXPECT_EQ(a.HolderCount(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Bytes()), 3), "abc");
}

TEST(ImageData, FilesAreReadThroughTheScenePathMapping) {
    SceneDrive drive;
    drive.Write("Pictures/Sky.png", {1, 2, 3, 4, 5, 6, 7});
    ImageData image;
    // The file was written as Sky.png, so the lookup must not depend on the case of the name.
    EXPECT_TRUE(image.LoadFile(u"Q:\\Pictures\\sky.png"));
    EXPECT_EQ(image.byteCount, 7);
    EXPECT_EQ(image.Bytes()[6], 7);

    ImageData relative;
    EXPECT_FALSE(relative.LoadFile(u"Pictures\\Sky.png")) << "never against the current folder";
    EXPECT_EQ(relative.byteCount, 0);
    EXPECT_FALSE(relative.LoadFile(u"Q:\\Pictures\\missing.png"));

    // A file larger than any image is refused before it is read (a sparse file here).
    drive.Write("huge.png", {1});
    // One byte over the limit is the smallest size that must fail, for the image loader and for
    // the plain reader below.
    std::filesystem::resize_file(drive.folder + "/huge.png", MaxSceneFileBytes + 1);
    EXPECT_FALSE(relative.LoadFile(u"Q:\\huge.png"));
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(ReadSceneFile(u"Q:\\huge.png", bytes));
}

TEST(ImageList, ReadsImagesWithTheirDelays) {
    tools::ArchiveWriter w = ImageList("IMG", 2);
    w.UInt(1).Int(3).Bytes({10, 11, 12}).Float(0.25f);
    w.UInt(7).Int(0).Float(1.5f);  // an empty image; the record version is not checked
    std::vector<std::uint8_t> block = Bytes(w);
    // Starts with one element, so the size of 2 below shows that the list is replaced and not
    // appended to.
    std::vector<ImageData> out(1);
    ASSERT_TRUE(ReadImageListArchive(block.data(), block.size(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].byteCount, 3);
    EXPECT_EQ(out[0].Bytes()[2], 12);
    EXPECT_FLOAT_EQ(out[0].delay, 0.25f);
    EXPECT_TRUE(out[0].name.empty());
    EXPECT_EQ(out[1].byteCount, 0);
    EXPECT_FLOAT_EQ(out[1].delay, 1.5f);
}

TEST(ImageList, RefusesOtherBlocksAndKeepsTheList) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
    };
    // Several blocks lie about their sizes: 100 bytes announced with 2 present, or 0x7FFFFFFF
    // records with none behind the count. The last one ends right after the image's bytes.
    const Case cases[] = {
        {"a PNG file", SolidPng(2, 2, 1, 2, 3)},
        {"another tag", Bytes(ImageList("IMX", 0))},
        {"the magic alone", {':', 'K', 'V', 'I', ':'}},
        {"an image longer than the block",
         Bytes(ImageList("IMG", 1).UInt(1).Int(100).Bytes({1, 2}))},
        {"a count the block cannot hold", Bytes(ImageList("IMG", 0x7FFFFFFF))},
        {"a negative byte count", Bytes(ImageList("IMG", 1).UInt(1).Int(-5).Float(0))},
        {"a record without its delay", Bytes(ImageList("IMG", 1).UInt(1).Int(2).Bytes({1, 2}))},
    };
    for (const Case& c : cases) {
        // Three elements beforehand, so that a list cleared or partly filled by a failed read
        // would show.
        std::vector<ImageData> out(3);
        EXPECT_FALSE(ReadImageListArchive(c.block.data(), c.block.size(), out)) << c.what;
        EXPECT_EQ(out.size(), 3u) << c.what;
    }
}

}  // namespace
