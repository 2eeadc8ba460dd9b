/*
 * Writes items with ArchiveWriter and reads them back through VX_IOF_Archive, to fix the stored
 * byte layout and the handling of bad input. Nothing in the bytes marks where an item starts, so
 * reads must follow the order of writes, and a trailing integer often proves that an item was
 * consumed exactly. A failed read marks the stream as failed, and later reads then yield zeros or
 * empty strings. Some results depend on the source: memory and file buffers treat empty strings
 * differently, and a buffer without a source leaves the destination alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "RecordingStream.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

using tools::ArchiveWriter;

namespace {

std::u16string Repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

}  // namespace

TEST(ArchiveStream, WideStringLengthForms) {
    struct Case {
        std::size_t length;
        // Prefix plus two bytes per unit. The prefix is FF FE FF and a length byte, 4 in all. A
        // length byte of FF moves the length to two more bytes, 6 in all, and FF FF there moves it
        // to another four, 10 in all. So 256 units take 6 + 512 bytes.
        std::size_t itemBytes;
    };
    // One-byte, two-byte and four-byte length prefixes.
    const Case cases[] = {{11, 4 + 22},
                          {254, 4 + 508},
                          {256, 6 + 512},
                          {65534, 6 + 2 * 65534},
                          {65536, 10 + 2 * 65536}};
    for (const Case& c : cases) {
        ArchiveWriter w;
        std::u16string text = Repeat(u'x', c.length);
        text[0] = u'A';
        w.WString(text).Int(77);
        // The extra 4 bytes are the integer written after the string.
        ASSERT_EQ(w.Size(), c.itemBytes + 4);
        Reading r(w);
        EXPECT_EQ(r->ReadWString(), text) << c.length;
        EXPECT_EQ(r->ReadInt(), 77) << "the item is consumed exactly";
        EXPECT_FALSE(r->Failed());
    }
}

TEST(ArchiveStream, WideStringBytesAsStored) {
    // FF FE FF 0B and 11 UTF-16LE units: 26 bytes, then FF FE FF FF FF FF 00 00 01 00.
    ArchiveWriter w;
    w.Bytes({0xFF, 0xFE, 0xFF, 0x0B});
    for (char16_t c : std::u16string(u"Hello world")) w.Raw<std::uint16_t>(c);
    // The last four bytes are the length in little-endian order, 00 00 01 00 for 65536.
    w.Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00});
    for (int i = 0; i < 65536; ++i) w.Raw<std::uint16_t>(u'z');
    Reading r(w);
    EXPECT_EQ(r->ReadWString(), u"Hello world");
    EXPECT_EQ(r->Remaining(), w.Size() - 26);
    EXPECT_EQ(r->ReadWString().size(), 65536u);
    EXPECT_EQ(r->Remaining(), 0u);
}

TEST(ArchiveStream, ZeroUnitEndsTheStringButTheItemIsConsumed) {
    ArchiveWriter w;
    // The explicit length 5 is needed, since building the string from the literal alone would stop
    // at the embedded zero.
    w.WString(std::u16string(u"ab\0cd", 5)).WString(u"").Int(5);
    Reading r(w);
    kvi_string s = u"previous";
    r->ReadWString(&s);
    EXPECT_EQ(s, u"ab");
    r->ReadWString(&s);
    EXPECT_EQ(s, u"") << "an empty item read from memory clears the destination";
    EXPECT_EQ(r->ReadInt(), 5);
}

TEST(ArchiveStream, EmptyWideStringFromTheFileKeepsTheDestination) {
    ArchiveWriter w;
    w.WString(u"").WString(u"next");
    std::string path = testing::TempDir() + "/archive_file_path.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.Data().data()), std::streamsize(w.Size()));
    ResourceBuffer buffer;
    ASSERT_TRUE(buffer.OpenFile(path));
    // The same reader now runs over a file buffer, where an empty item leaves the destination as
    // it was.
    VX_IOF_Archive archive(new VX_IOF_R<ResourceBuffer>(&buffer));
    kvi_string s = u"kept";
    archive.ReadWString(&s);
    EXPECT_EQ(s, u"kept");
    archive.ReadWString(&s);
    EXPECT_EQ(s, u"next");
    std::remove(path.c_str());
}

TEST(ArchiveStream, NarrowStringCannotBeReadFromMemory) {
    ArchiveWriter w;
    w.Int(1234);
    Reading r(w);
    std::string s = "old";
    r->ReadString(&s);
    // The destination is cleared although nothing is consumed.
    EXPECT_EQ(s, "");
    EXPECT_EQ(r->ReadInt(), 1234) << "the next read sees the same bytes";
}

TEST(ArchiveStream, NumbersAreLittleEndianAndCopiedAsStored) {
    ArchiveWriter w;
    w.Int(-2)
        .UInt(0xDEADBEEF)
        .Long(123456)
        .Short(-300)
        .Int64(-5000000000LL)
        .Float(3.14159274f)
        .Byte(200);
    // The order here must match the three ReadBool calls below: 00 is false, 01 and 02 are true.
    w.Bytes({0x00, 0x01, 0x02});  // three booleans: any nonzero byte is true
    w.UInt(7).UInt(9);            // a pair
    w.Double(0.1);
    Reading r(w);
    EXPECT_EQ(r->ReadInt(), -2);
    EXPECT_EQ(r->ReadUInt(), 0xDEADBEEFu);
    EXPECT_EQ(r->ReadLong(), 123456);
    EXPECT_EQ(r->ReadShort(), -300);
    EXPECT_EQ(r->ReadInt64(), -5000000000LL);
    EXPECT_EQ(r->ReadFloat(), 3.14159274f);
    EXPECT_EQ(r->ReadByte(), 200);
    EXPECT_FALSE(r->ReadBool());
    EXPECT_TRUE(r->ReadBool());
    EXPECT_TRUE(r->ReadBool());
    std::pair<std::uint32_t, std::uint32_t> pair;
    r->ReadPair(&pair);
    EXPECT_EQ(pair, std::make_pair(7u, 9u));
    double d = 0;
    r->ReadDouble(&d);
    EXPECT_EQ(d, 0.1);
    EXPECT_FALSE(r->Failed());
}

TEST(ArchiveStream, GuidText) {
    GUID g;
    ASSERT_EQ(CLSIDFromString(u"{00B83C30-D55C-4A21-871C-08A57011AB07}", &g), S_OK);
    ArchiveWriter w;
    w.WString(u"{00B83C30-D55C-4A21-871C-08A57011AB07}").WString(u"not a guid").Int(3);
    Reading r(w);
    GUID read{};
    r->ReadGuid(read);
    EXPECT_EQ(read, g);
    r->ReadGuid(read);
    // The earlier GUID is replaced by the null GUID, so text that does not parse cannot pass for
    // the previous value.
    EXPECT_TRUE(IsNullGuid(read));
    EXPECT_EQ(r->ReadInt(), 3) << "a GUID text that does not parse leaves the stream in step";
}

TEST(ArchiveStream, BlobsAndEmbeddedFiles) {
    ArchiveWriter w;
    // A blob is stored as a 32-bit size, the data and then the file name.
    w.Blob({}, u"empty.png");  // size 0: no data, then the name
    w.Blob({1, 2, 3}, u"three.bin");
    // An embedded file is stored as resource id, module, size, data and file name.
    w.EmbeddedFile(107, u"common_res.dll", {9, 8}, u"D:\\media\\song.mp3");
    w.EmbeddedFile(5, u"", {}, u"noModule");
    Reading r(w);
    VX_FileBlob blob;
    r->ReadFileBlob(&blob);
    EXPECT_EQ(blob.GetFileName(), u"empty.png");
    EXPECT_EQ(blob.Size(), 0u);
    EXPECT_EQ(blob.Data(), nullptr);
    r->ReadFileBlob(&blob);
    EXPECT_EQ(blob.GetFileName(), u"three.bin");
    ASSERT_EQ(blob.Size(), 3u);
    EXPECT_EQ(blob.Data()[2], 3);

    VX_EmbeddedFile file;
    r->ReadEmbeddedFile(file);
    EXPECT_EQ(file.GetResourceId(), 107);
    EXPECT_EQ(file.GetModule(), u"common_res.dll");
    EXPECT_EQ(file.Size(), 2u);
    EXPECT_EQ(file.GetFileName(), u"D:\\media\\song.mp3");
    // The stream read keeps a record's module when the stored module is empty.
    r->Stream()->ReadEmbeddedFile(&file);
    // The record object is reused from the read above, so the module it still holds is the one
    // from the first record.
    EXPECT_EQ(file.GetResourceId(), 5);
    EXPECT_EQ(file.GetModule(), u"common_res.dll");
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(r->Failed());
}

TEST(ArchiveStream, EmbeddedFileListsAndVectors) {
    ArchiveWriter w;
    w.Int(2).EmbeddedFile(1, u"a", {1}, u"one").EmbeddedFile(2, u"b", {2, 2}, u"two");
    w.Int(3).Float(1.5f).Float(-2.0f).Int(0x7F800001);  // the bits of a NaN stand as stored
    w.Int(-4);                                          // a negative count reads nothing
    w.Int(99);
    Reading r(w);
    std::list<VX_EmbeddedFile> files;
    r->ReadEmbeddedFileList(files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.back().GetFileName(), u"two");
    EXPECT_EQ(files.back().GetModule(), u"b");
    // Reading into integers lets the NaN be compared by its bits, as a NaN never equals itself as
    // a float.
    std::vector<std::uint32_t> values;
    r->Read32BitVector(values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2], 0x7F800001u);
    // The vector starts with one element, so an empty result shows that a negative count clears
    // it.
    std::vector<float> none{1.0f};
    r->Read32BitVector(none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(r->ReadInt(), 99);
    EXPECT_FALSE(r->Failed());
}

TEST(ArchiveStream, ReadsPastTheEndFailAndYieldZeros) {
    ArchiveWriter w;
    w.Int(5).Bytes({1, 2});
    Reading r(w);
    EXPECT_EQ(r->ReadInt(), 5);
    EXPECT_EQ(r->ReadInt(), 0) << "two bytes cannot make an int";
    EXPECT_TRUE(r->Failed());
    EXPECT_NE(r->Error().find("exceeds"), std::string::npos) << r->Error();
    // Two bytes are left, enough for a short, so the 0 comes from the earlier failure and not from
    // a lack of data.
    EXPECT_EQ(r->ReadShort(), 0) << "a failed stream reads nothing more";
    EXPECT_EQ(r->ReadWString(), u"");
}

TEST(ArchiveStream, LengthsAndCountsBeyondTheBlockAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        ArchiveWriter bytes;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*read)(VX_IOF_Archive&);
    };
    // The first ten bytes are the longest prefix form with the length 0xFFFFFFFF, and a single
    // unit follows. At two bytes per unit that claims more than 8 GB, and the byte count no longer
    // fits in 32 bits.
    auto wideMax =
        ArchiveWriter().Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0});
    auto blobHuge = ArchiveWriter().UInt(0xFFFFFFF0u).Bytes({1, 2, 3});
    // The id and module are valid, so the read gets as far as the size, which claims 2 GB with no
    // data behind it.
    auto recordHuge = ArchiveWriter().Int(1).WString(u"m").UInt(0x7FFFFFFFu);
    // 0x7FFFFFFF elements of four bytes come to almost 8 GB, while one float is present.
    auto countHuge = ArchiveWriter().Int(0x7FFFFFFF).Float(1.0f);
    // The count claims 100000 records and one is stored, yet the list must end up empty instead of
    // keeping that one.
    auto listHuge = ArchiveWriter().Int(100000).EmbeddedFile(1, u"", {}, u"");
    Case cases[] = {
        {"wide string of 2^32-1 units", wideMax, [](VX_IOF_Archive& a) { a.ReadWString(); }},
        {"blob of 4 GB", blobHuge,
         [](VX_IOF_Archive& a) {
             VX_FileBlob b;
             a.ReadFileBlob(&b);
             EXPECT_EQ(b.Size(), 0u);
         }},
        {"embedded record of 2 GB", recordHuge,
         [](VX_IOF_Archive& a) {
             VX_EmbeddedFile f;
             a.ReadEmbeddedFile(f);
             EXPECT_EQ(f.Size(), 0u);
         }},
        {"vector count", countHuge,
         [](VX_IOF_Archive& a) {
             std::vector<float> v;
             a.Read32BitVector(v);
             EXPECT_TRUE(v.empty());
         }},
        {"record list count", listHuge,
         [](VX_IOF_Archive& a) {
             std::list<VX_EmbeddedFile> l;
             a.ReadEmbeddedFileList(l);
             EXPECT_TRUE(l.empty());
         }},
    };
    for (Case& c : cases) {
        // A new stream for each case, since a failure sticks to the stream it happened on.
        Reading r(c.bytes);
        c.read(*r);
        EXPECT_TRUE(r->Failed()) << c.what;
    }
}

TEST(ArchiveStream, NoSourceReadsNothingAndLeavesDestinations) {
    ResourceBuffer empty;
    VX_IOF_Archive archive(new VX_IOF_R<ResourceBuffer>(&empty));
    std::int32_t v = 42;
    archive.ReadInt(&v);
    // With no source the value stays 42, unlike a read past the end, which yields 0.
    EXPECT_EQ(v, 42);
    EXPECT_EQ(archive.ReadObject(), nullptr);
}
