/*
 * Checks image decoding, header reads, resizing, packed and block formats and normal maps against
 * values worked out by hand or by a slow reference. The inputs are built in memory: the small
 * writers and the DDS header helper produce file bytes, which the tests decode whole or after
 * cutting and altering them. Writers take texels as R, G, B, A while a decoded Image holds B, G,
 * R, A, so the comparisons swap red and blue. Pseudo-random data comes from fixed seeds, which
 * makes a failure repeatable.
 */
#include "platform/d3dx9/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/d3dx9/picture_files.h"

using namespace platform::d3dx9;
using d3dx9_test::Append;
using d3dx9_test::Gif;

namespace {

// RGBA texels (in file order) for the writers: a 5x3 pattern with distinct values.
std::vector<BYTE> PatternRgba(int w, int h, bool varyAlpha) {
    std::vector<BYTE> rgba;
    // Within 5x3 no value wraps: red runs 0 to 160 and varying alpha 255 down to 55. Larger
    // pictures rely on the BYTE casts wrapping, so column 7 has red 280 - 256 = 24.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {BYTE(40 * x), BYTE(70 * y), BYTE(200 - 10 * x),
                                     BYTE(varyAlpha ? 255 - 50 * x : 255)});
    return rgba;
}

// Encodes four-byte texels as the named file kind. Texels are first packed down to the requested
// channel count, because the writers expect no gap between them. An unknown kind matches no branch
// and gives an empty vector.
std::vector<BYTE> Write(const std::string& kind, int w, int h, int channels,
                        const std::vector<BYTE>& rgba) {
    std::vector<BYTE> src;
    // The source always advances by four bytes, whatever is copied: with 3 channels, bytes 0-2,
    // 4-6, 8-10 are taken and each alpha is dropped.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        src.insert(src.end(), rgba.begin() + i, rgba.begin() + i + channels);
    std::vector<BYTE> out;
    // PNG is the one writer here that takes a row stride, in bytes; the packed rows make it w *
    // channels, 20 for five RGBA texels.
    if (kind == "png")
        stbi_write_png_to_func(Append, &out, w, h, channels, src.data(), w * channels);
    if (kind == "bmp") stbi_write_bmp_to_func(Append, &out, w, h, channels, src.data());
    if (kind == "tga") stbi_write_tga_to_func(Append, &out, w, h, channels, src.data());
    // Quality 100 keeps the loss small enough for the tolerance used when JPEG texels are
    // compared.
    if (kind == "jpg") stbi_write_jpg_to_func(Append, &out, w, h, channels, src.data(), 100);
    return out;
}

// Stores v lowest byte first, as DDS fields are laid out: 0x1007 becomes 07 10 00 00. The vector
// must already reach at + 4, since nothing is grown here.
void PutLe32(std::vector<BYTE>& b, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
}

// A DDS header; the pixel format is RGB masks unless fourCc is set.
std::vector<BYTE> DdsHeader(UINT w, UINT h, UINT mips, DWORD fourCc, UINT bits = 0, DWORD r = 0,
                            DWORD g = 0, DWORD b = 0, DWORD a = 0) {
    // 4 bytes of magic and 124 of header. Offsets below count from the start of the file, so they
    // include the magic, and fields not written stay zero.
    std::vector<BYTE> d(128, 0);
    std::memcpy(d.data(), "DDS ", 4);
    PutLe32(d, 4, 124);
    // The mip count flag is set only when there is more than one level, though the count itself is
    // written either way.
    PutLe32(d, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    // Height comes before width in the file, the reverse of this helper's parameters.
    PutLe32(d, 12, h);
    PutLe32(d, 16, w);
    PutLe32(d, 28, mips);
    PutLe32(d, 76, 32);
    // A FourCC and RGB masks are alternatives: 0x4 selects the code, 0x40 the masks. 0x1 is added
    // only when an alpha mask is given, which tells A8R8G8B8 from X8R8G8B8.
    PutLe32(d, 80, fourCc ? 0x4 : (0x40 | (a ? 0x1 : 0)));
    PutLe32(d, 84, fourCc);
    PutLe32(d, 88, bits);
    PutLe32(d, 92, r);
    PutLe32(d, 96, g);
    PutLe32(d, 100, b);
    PutLe32(d, 104, a);
    PutLe32(d, 108, 0x1000);
    return d;
}

// Fills every texel with the same four bytes. The list must hold exactly four values in B, G, R, A
// order, because it is copied whole at each four-byte step.
Image Solid(UINT w, UINT h, std::initializer_list<BYTE> bgra) {
    Image img(w, h);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4)
        std::copy(bgra.begin(), bgra.end(), img.pixels.begin() + i);
    return img;
}

// Copies the four bytes B, G, R, A into a vector, so that one EXPECT_EQ compares a whole texel and
// prints both sides on failure.
std::vector<BYTE> Texel(const Image& img, UINT x, UINT y) {
    return {img.At(x, y), img.At(x, y) + 4};
}

}  // namespace

// PNG is tried with and without alpha, since the reported format and hasAlpha must follow the
// file's channels and not just its kind.
TEST(ImageDecode, EachFileFormatGivesItsSizeTexelsAndAlpha) {
    const int w = 5, h = 3;
    struct Case {
        std::string kind;
        int channels;
        D3DXIMAGE_FILEFORMAT format;
        int tolerance;  // JPEG is lossy
    } cases[] = {
        {"png", 4, D3DXIFF_PNG, 0}, {"png", 3, D3DXIFF_PNG, 0},  {"bmp", 3, D3DXIFF_BMP, 0},
        {"tga", 4, D3DXIFF_TGA, 0}, {"jpg", 3, D3DXIFF_JPG, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + std::to_string(c.channels));
        std::vector<BYTE> rgba = PatternRgba(w, h, c.channels == 4);
        std::vector<BYTE> file = Write(c.kind, w, h, c.channels, rgba);
        ImageFile decoded;
        ASSERT_EQ(DecodeImageFile(file.data(), file.size(), &decoded), D3D_OK);
        EXPECT_EQ(decoded.info.Width, UINT(w));
        EXPECT_EQ(decoded.info.Height, UINT(h));
        EXPECT_EQ(decoded.info.ImageFileFormat, c.format);
        EXPECT_EQ(decoded.info.Format, c.channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
        EXPECT_EQ(decoded.hasAlpha, c.channels == 4);
        // The header alone tells as much.
        D3DXIMAGE_INFO header{};
        ASSERT_EQ(ReadImageInfo(file.data(), file.size(), &header), D3D_OK);
        EXPECT_EQ(header.Width, decoded.info.Width);
        EXPECT_EQ(header.Height, decoded.info.Height);
        EXPECT_EQ(header.Format, decoded.info.Format);
        EXPECT_EQ(header.ImageFileFormat, c.format);
        ASSERT_EQ(decoded.levels.size(), 1u);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const BYTE* p = decoded.levels[0].At(x, y);
                const BYTE* s = &rgba[(y * w + x) * 4];
                // Index 2 of the decoded texel is red and index 0 of the source is red, hence the
                // crossed indices; green stays at 1.
                EXPECT_NEAR(p[2], s[0], c.tolerance) << x << "," << y;
                EXPECT_NEAR(p[1], s[1], c.tolerance) << x << "," << y;
                EXPECT_NEAR(p[0], s[2], c.tolerance) << x << "," << y;
                // Alpha is compared exactly even for JPEG, because a file without alpha must
                // decode as fully opaque 255.
                EXPECT_EQ(p[3], s[3]);
            }
        }
    }
}

TEST(ImageDecode, GifGivesTheFirstFrameWithTransparency) {
    ImageFile decoded;
    ASSERT_EQ(DecodeImageFile(Gif.data(), Gif.size(), &decoded), D3D_OK);
    EXPECT_EQ(decoded.info.ImageFileFormat, D3DXIFF_GIF);
    EXPECT_EQ(decoded.info.Width, 3u);
    EXPECT_EQ(decoded.info.Height, 2u);
    EXPECT_EQ(decoded.info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Texel(decoded.levels[0], 0, 0), (std::vector<BYTE>{0, 0, 255, 255}));
    EXPECT_EQ(Texel(decoded.levels[0], 1, 0), (std::vector<BYTE>{255, 0, 0, 255}));
    // Only alpha is checked here; the colour bytes under a transparent texel are left open.
    EXPECT_EQ(Texel(decoded.levels[0], 2, 1)[3], 0);
    D3DXIMAGE_INFO header{};
    ASSERT_EQ(ReadImageInfo(Gif.data(), Gif.size(), &header), D3D_OK);
    EXPECT_EQ(header.Width, 3u);
    EXPECT_EQ(header.Height, 2u);
}

// Each input must be refused with D3DXERR_INVALIDDATA and leave no levels behind. Most are valid
// files with one thing altered, which ties the refusal to that change.
TEST(ImageDecode, HostileBytesFailCleanly) {
    std::vector<BYTE> png = Write("png", 5, 3, 4, PatternRgba(5, 3, true));
    std::vector<BYTE> hugePng = png;
    // The width starts at byte 16, after the 8-byte signature and the 8 bytes of chunk length and
    // type.
    hugePng[16] = 0x01, hugePng[17] = 0, hugePng[18] = 0,
    hugePng[19] = 0;  // IHDR width, big-endian: 16 Mi
    std::vector<BYTE> widePng = png;
    // 0x2001 is 8193, one above 8192, so this probes the edge of the limit where the previous case
    // is far beyond it.
    widePng[16] = 0, widePng[17] = 0, widePng[18] = 0x20, widePng[19] = 0x01;  // 8193 wide
    std::vector<BYTE> cutPng(png.begin(), png.begin() + png.size() / 2);
    // An image-data chunk that claims 1.5 GB of the 100 bytes the file has.
    std::vector<BYTE> claimingPng(png.begin(), png.begin() + 33);
    // The 33 bytes kept are the signature (8) and the complete header chunk (25), so the reader
    // gets past a valid header before it meets the false length.
    claimingPng.insert(claimingPng.end(), {0x60, 0x00, 0x00, 0x00, 'I', 'D', 'A', 'T'});
    claimingPng.resize(100, 0);
    std::vector<BYTE> jpg = Write("jpg", 16, 16, 3, PatternRgba(16, 16, false));
    std::vector<BYTE> cutJpg(jpg.begin(), jpg.begin() + 40);
    // A huffman table whose code counts add up to far more than 256 symbols.
    std::vector<BYTE> bogusTable = jpg;
    // Finds the first FF C4 marker. The marker, its length and the table id take 5 bytes, then
    // come 16 code counts; setting them all to 255 declares 16 * 255 = 4080 codes. The loop bound
    // i + 21 keeps the fill inside the file.
    for (std::size_t i = 0; i + 21 < bogusTable.size(); ++i) {
        if (bogusTable[i] != 0xFF || bogusTable[i + 1] != 0xC4) continue;
        std::fill(bogusTable.begin() + i + 5, bogusTable.begin() + i + 21, BYTE(0xFF));
        break;
    }
    std::vector<BYTE> tga = Write("tga", 16, 16, 3, PatternRgba(16, 16, false));
    std::vector<BYTE> cutTga(tga.begin(), tga.begin() + tga.size() - 10);
    std::vector<BYTE> bmp = Write("bmp", 16, 16, 3, PatternRgba(16, 16, false));
    std::vector<BYTE> cutBmp(bmp.begin(), bmp.begin() + bmp.size() - 10);
    std::vector<BYTE> cutScan(jpg.begin(), jpg.begin() + jpg.size() * 3 / 4);
    // 18 bytes declaring 4880 x 4111 uncompressed 16-bit texels.
    std::vector<BYTE> tinyTga = {0, 0, 2, 0,    0,    0,    0x10, 0x0A, 0,
                                 0, 0, 0, 0x10, 0x13, 0x0F, 0x10, 0x10, 0};
    tinyTga.resize(300, 0x10);
    std::vector<BYTE> cutGif(Gif.begin(), Gif.end() - 4);  // inside the image data
    std::vector<BYTE> garbage(300);
    // A fixed formula (11, 48, 85, ...) gives the same bytes on every run.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = BYTE(i * 37 + 11);

    std::vector<BYTE> ddsShortHeader = DdsHeader(4, 4, 1, D3DFMT_DXT1);
    ddsShortHeader.resize(100);
    std::vector<BYTE> ddsNoData = DdsHeader(4, 4, 1, D3DFMT_DXT1);
    // Four bytes per texel times a width of 2^30 is 2^32, which wraps to 0 in 32-bit arithmetic. A
    // size check done that way would find the file long enough.
    std::vector<BYTE> ddsHuge =
        DdsHeader(0x40000000, 0x40000000, 1, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    std::vector<BYTE> ddsZero = DdsHeader(0, 4, 1, D3DFMT_DXT1);
    std::vector<BYTE> ddsFourCc = DdsHeader(4, 4, 1, MAKEFOURCC('A', 'T', 'I', '2'));
    // A 4x4 block at 16 bytes is supplied, so missing data cannot be the cause of the refusal; the
    // next case likewise has a full 64 bytes.
    ddsFourCc.resize(128 + 16);
    std::vector<BYTE> ddsOddBits = DdsHeader(4, 4, 1, 0, 7, 0x7F, 0, 0, 0);
    ddsOddBits.resize(128 + 64);
    std::vector<BYTE> ddsCube = DdsHeader(4, 4, 1, D3DFMT_DXT1);
    // Offset 112 holds the second caps field, and 0xFE00 marks a cube map with all six faces. One
    // 8-byte block per face follows, so the data is complete.
    PutLe32(ddsCube, 112, 0xFE00);
    ddsCube.resize(128 + 8 * 6);
    std::vector<BYTE> ddsBadSize = DdsHeader(4, 4, 1, D3DFMT_DXT1);
    // Overwrites the header's own size field, which must be 124; the file around it keeps its
    // proper length.
    PutLe32(ddsBadSize, 4, 100);
    ddsBadSize.resize(128 + 8);

    struct Case {
        const char* name;
        const std::vector<BYTE>* bytes;
    } cases[] = {
        {"huge png", &hugePng},
        {"png over the side limit", &widePng},
        {"cut png", &cutPng},
        {"png chunk longer than the file", &claimingPng},
        {"cut jpeg", &cutJpg},
        {"jpeg table of 4080 codes", &bogusTable},
        {"garbage", &garbage},
        {"short dds header", &ddsShortHeader},
        {"dds without data", &ddsNoData},
        {"huge dds", &ddsHuge},
        {"zero-width dds", &ddsZero},
        {"unknown fourcc", &ddsFourCc},
        {"7-bit texels", &ddsOddBits},
        {"cube map", &ddsCube},
        {"bad header size", &ddsBadSize},
        {"cut tga", &cutTga},
        {"cut bmp", &cutBmp},
        {"jpeg cut in its scan", &cutScan},
        {"tiny tga of a huge image", &tinyTga},
        {"cut gif", &cutGif},
    };
    for (const Case& c : cases) {
        ImageFile decoded;
        EXPECT_EQ(DecodeImageFile(c.bytes->data(), c.bytes->size(), &decoded), D3DXERR_INVALIDDATA)
            << c.name;
        EXPECT_TRUE(decoded.levels.empty()) << c.name;
    }
    ImageFile decoded;
    // An empty input with a null pointer must be refused as well, not read.
    EXPECT_EQ(DecodeImageFile(nullptr, 0, &decoded), D3DXERR_INVALIDDATA);
    // What the header already shows the decoder would refuse, the header read refuses too.
    for (const Case& c : cases) {
        // The copy to std::string makes != compare text; on the const char* itself it would
        // compare addresses. Cases skipped below are not asserted either way for the header read.
        const std::string name = c.name;
        if (name != "huge png" && name != "png over the side limit" && name != "huge dds" &&
            name != "zero-width dds" && name != "tiny tga of a huge image" && name != "garbage" &&
            name != "short dds header")
            continue;
        D3DXIMAGE_INFO header{};
        EXPECT_EQ(ReadImageInfo(c.bytes->data(), c.bytes->size(), &header), D3DXERR_INVALIDDATA)
            << c.name;
        // The struct started zeroed, so this shows that a refused read leaves no width behind for
        // a caller to use.
        EXPECT_EQ(header.Width, 0u) << c.name;
    }
    D3DXIMAGE_INFO header{};
    EXPECT_EQ(ReadImageInfo(nullptr, 0, &header), D3DXERR_INVALIDDATA);
    // Four bytes hold the start marker and the beginning of the next segment, with no frame header
    // to take a size from.
    const std::vector<BYTE> jpegHead(jpg.begin(), jpg.begin() + 4);
    EXPECT_EQ(ReadImageInfo(jpegHead.data(), jpegHead.size(), &header), D3DXERR_INVALIDDATA)
        << "a JPEG whose markers end before its frame header";
}

TEST(DdsDecode, UncompressedLevelsKeepTheirStoredBytes) {
    std::vector<BYTE> dds = DdsHeader(4, 2, 3, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // Levels are 4x2, 2x1 and 1x1, that is 8 + 2 + 1 = 11 texels or 44 bytes numbered 0 to 43. A
    // byte's value is thus its offset: texel 1 of level 0 starts at 4, and level 2 at (8 + 2) * 4
    // = 40.
    for (int i = 0; i < (8 + 2 + 1) * 4; ++i) dds.push_back(BYTE(i));
    ImageFile decoded;
    ASSERT_EQ(DecodeImageFile(dds.data(), dds.size(), &decoded), D3D_OK);
    EXPECT_EQ(decoded.info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(decoded.info.MipLevels, 3u);
    ASSERT_EQ(decoded.levels.size(), 3u);
    EXPECT_EQ(decoded.levels[1].width, 2u);
    EXPECT_EQ(decoded.levels[2].height, 1u);
    EXPECT_EQ(Texel(decoded.levels[0], 1, 0), (std::vector<BYTE>{4, 5, 6, 7}));
    EXPECT_EQ(Texel(decoded.levels[2], 0, 0), (std::vector<BYTE>{40, 41, 42, 43}));
    // A layout that matches a device format also keeps the file's bytes per level; level 1 has 2
    // texels of 4 bytes, so 8.
    ASSERT_EQ(decoded.storedLevels.size(), 3u);
    EXPECT_EQ(decoded.storedLevels[1].size(), 8u);
}

TEST(DdsDecode, MaskedAndBlockFormats) {
    // R5G6B5: pure red, pure green.
    std::vector<BYTE> rgb565 = DdsHeader(2, 1, 1, 0, 16, 0xF800, 0x7E0, 0x1F, 0);
    // Little-endian words 0xF800 and 0x07E0. A full 5- or 6-bit field must widen to 255, not to
    // 248 or 252.
    rgb565.insert(rgb565.end(), {0x00, 0xF8, 0xE0, 0x07});
    // 24-bit B, G, R has no device format of its own: decoded only.
    std::vector<BYTE> rgb888 = DdsHeader(1, 1, 1, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    rgb888.insert(rgb888.end(), {10, 20, 30});
    // One DXT1 block of a 2x2 image: c0 = white, c1 = black, texel 0 white, 1 black,
    // texel 4 (the second row) two thirds white.
    std::vector<BYTE> dxt1 = DdsHeader(2, 2, 1, D3DFMT_DXT1);
    // The two end colours are 0xFFFF and 0x0000, then one index byte per row, two bits per texel
    // from the low end. 0x04 gives texel 0 index 0 and texel 1 index 1; 0x02 gives texel 4 index
    // 2. As c0 is greater than c1 the block has four colours, and index 2 is (2 * 255 + 0) / 3 =
    // 170.
    dxt1.insert(dxt1.end(), {0xFF, 0xFF, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00});

    ImageFile a, b, c;
    ASSERT_EQ(DecodeImageFile(rgb565.data(), rgb565.size(), &a), D3D_OK);
    EXPECT_EQ(a.info.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(Texel(a.levels[0], 0, 0), (std::vector<BYTE>{0, 0, 255, 255}));
    EXPECT_EQ(Texel(a.levels[0], 1, 0), (std::vector<BYTE>{0, 255, 0, 255}));

    ASSERT_EQ(DecodeImageFile(rgb888.data(), rgb888.size(), &b), D3D_OK);
    EXPECT_EQ(b.info.Format, D3DFMT_X8R8G8B8);
    // Without a matching device format there are no raw bytes to hand on, so storedLevels stays
    // empty and the decoded level is the only result.
    EXPECT_TRUE(b.storedLevels.empty());
    EXPECT_EQ(Texel(b.levels[0], 0, 0), (std::vector<BYTE>{10, 20, 30, 255}));

    ASSERT_EQ(DecodeImageFile(dxt1.data(), dxt1.size(), &c), D3D_OK);
    EXPECT_EQ(c.info.Format, D3DFMT_DXT1);
    EXPECT_EQ(Texel(c.levels[0], 0, 0), (std::vector<BYTE>{255, 255, 255, 255}));
    EXPECT_EQ(Texel(c.levels[0], 1, 0), (std::vector<BYTE>{0, 0, 0, 255}));
    EXPECT_EQ(Texel(c.levels[0], 0, 1), (std::vector<BYTE>{170, 170, 170, 255}));
}

TEST(DdsDecode, FileCutShortKeepsTheWholeLevels) {
    std::vector<BYTE> dds = DdsHeader(4, 4, 3, D3DFMT_DXT1);
    // The 2x2 level still needs a whole 8-byte block, and only 4 bytes remain. The header's count
    // of 3 must then give way to the 1 level really present.
    dds.resize(128 + 8 + 4);  // level 0 complete, level 1 cut
    ImageFile decoded;
    ASSERT_EQ(DecodeImageFile(dds.data(), dds.size(), &decoded), D3D_OK);
    EXPECT_EQ(decoded.levels.size(), 1u);
    EXPECT_EQ(decoded.info.MipLevels, 1u);
}

// Both 0 and D3DX_DEFAULT take the side from the image and round it up, leaving exact powers
// alone. An explicit size such as 100 is kept as asked, without rounding.
TEST(Sizing, DefaultRoundsUpToPowersOfTwo) {
    struct Case {
        UINT requested, image, expected;
    } cases[] = {
        {D3DX_DEFAULT, 100, 128},
        {D3DX_DEFAULT, 128, 128},
        {D3DX_DEFAULT, 129, 256},
        {0, 1, 1},
        {0, 3, 4},
        {D3DX_DEFAULT, 8192, 8192},
        {100, 37, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveSide(c.requested, c.image), c.expected) << c.image;
    // The longer side sets the length of the full chain: 128, 64, ..., 1 is 8 levels. A request
    // beyond it is cut, so 20 levels of a 4x2 image become 4, 2, 1 = 3.
    EXPECT_EQ(ResolveLevels(D3DX_DEFAULT, 128, 64), 8u);
    EXPECT_EQ(ResolveLevels(0, 1, 1), 1u);
    EXPECT_EQ(ResolveLevels(1, 256, 256), 1u);
    EXPECT_EQ(ResolveLevels(20, 4, 2), 3u);
}

TEST(Resample, BoxWeightsBySharedArea) {
    // 3 -> 2 across: destination texel 0 covers source 0 and the first half of 1.
    Image row(3, 1);
    const BYTE values[3] = {0, 90, 210};
    for (UINT x = 0; x < 3; ++x) std::fill(row.At(x, 0), row.At(x, 0) + 4, values[x]);
    Image down = Resample(row, 2, 1, D3DX_FILTER_TRIANGLE);
    EXPECT_EQ(down.At(0, 0)[0], 30);   // (2*0 + 1*90) / 3
    EXPECT_EQ(down.At(1, 0)[0], 170);  // (1*90 + 2*210) / 3

    // 2 -> 3 across: the middle texel takes a third of each.
    Image pair(2, 1);
    std::fill(pair.At(0, 0), pair.At(0, 0) + 4, 30);
    std::fill(pair.At(1, 0), pair.At(1, 0) + 4, 91);
    // Each destination texel spans 2/3 of a source texel. The outer two lie inside one source
    // texel and keep its value; only the middle one straddles the border.
    Image up = Resample(pair, 3, 1, D3DX_FILTER_TRIANGLE);
    EXPECT_EQ(up.At(0, 0)[1], 30);
    EXPECT_EQ(up.At(1, 0)[1], 61);  // (30 + 91) / 2 = 60.5, rounded
    EXPECT_EQ(up.At(2, 0)[1], 91);

    // 4x4 -> 2x2 is the average of each quarter, per channel, alpha included.
    Image square(4, 4);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) {
            BYTE* p = square.At(x, y);
            p[0] = BYTE(x * 10 + y);
            p[1] = 0;
            p[2] = 255;
            p[3] = BYTE((x + y) % 2 ? 255 : 0);
        }
    // Both expected averages end in .5 and round up. Alpha is a checkerboard, so each quarter
    // averages 127.5 and becomes 128.
    Image quarter = Resample(square, 2, 2, D3DX_FILTER_BOX);
    EXPECT_EQ(Texel(quarter, 0, 0), (std::vector<BYTE>{6, 0, 255, 128}));  // (0+10+1+11)/4 = 5.5
    EXPECT_EQ(Texel(quarter, 1, 1),
              (std::vector<BYTE>{28, 0, 255, 128}));  // (22+32+23+33)/4 = 27.5
}

TEST(Resample, BoxMatchesAnAreaAverageAtOddRatios) {
    // Reference: each destination texel averages the source over its footprint, weighting
    // texels by the length they share with it along each axis (computed in doubles).
    auto overlap = [](double a0, double a1, double b0, double b1) {
        // Length shared by the intervals a0..a1 and b0..b1; the max with 0 stops disjoint
        // intervals from giving a negative weight.
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    struct Case {
        UINT sw, sh, dw, dh;
    } cases[] = {{997, 3, 7, 2}, {5, 13, 11, 4}, {3, 2, 8, 8}, {640, 1, 512, 1}};
    std::uint32_t state = 99;
    for (const Case& c : cases) {
        Image src(c.sw, c.sh);
        // The top byte of the generator's state is used because the low bits of such a generator
        // repeat after short periods.
        for (BYTE& b : src.pixels) b = BYTE((state = state * 1664525u + 1013904223u) >> 24);
        Image out = Resample(src, c.dw, c.dh, D3DX_FILTER_TRIANGLE);
        for (UINT y = 0; y < c.dh; ++y)
            for (UINT x = 0; x < c.dw; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    double sx = double(c.sw) / c.dw, sy = double(c.sh) / c.dh, sum = 0;
                    for (UINT j = 0; j < c.sh; ++j)
                        for (UINT i = 0; i < c.sw; ++i)
                            sum += src.At(i, j)[ch] * overlap(x * sx, (x + 1) * sx, i, i + 1) *
                                   overlap(y * sy, (y + 1) * sy, j, j + 1);
                    // sx * sy is the footprint's area in source texels, equal to the sum of the
                    // weights, so dividing by it makes a constant image keep its value.
                    double mean = sum / (sx * sy);
                    // Rounding the exact mean to a byte moves it by at most 0.5; the tiny extra
                    // absorbs error in the doubles.
                    EXPECT_NEAR(out.At(x, y)[ch], mean, 0.5 + 1e-6)
                        << c.sw << "x" << c.sh << " at " << x << "," << y;
                }
    }
}

TEST(Resample, NoneAndPoint) {
    Image src = Solid(3, 2, {1, 2, 3, 4});
    // D3DX_FILTER_NONE does not scale: the source lands at the top left, texels beyond it are
    // zero, and a smaller target crops.
    Image placed = Resample(src, 4, 4, D3DX_FILTER_NONE);
    EXPECT_EQ(Texel(placed, 2, 1), (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(Texel(placed, 3, 0), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(Texel(placed, 0, 2), (std::vector<BYTE>{0, 0, 0, 0}));
    Image cropped = Resample(src, 2, 1, D3DX_FILTER_NONE);
    EXPECT_EQ(cropped.width, 2u);
    EXPECT_EQ(Texel(cropped, 1, 0), (std::vector<BYTE>{1, 2, 3, 4}));

    Image ramp(4, 1);
    for (UINT x = 0; x < 4; ++x) ramp.At(x, 0)[0] = BYTE(x * 50);
    // Destination centres map to (0.5 * 2) = 1 and (1.5 * 2) = 3, so source texels 1 and 3 are
    // picked, giving 50 and 150.
    Image nearest = Resample(ramp, 2, 1, D3DX_FILTER_POINT);
    EXPECT_EQ(nearest.At(0, 0)[0], 50);
    EXPECT_EQ(nearest.At(1, 0)[0], 150);
    EXPECT_FALSE(IsKnownFilter(3));
    // A known filter stays known when a higher flag bit is combined with it.
    EXPECT_TRUE(IsKnownFilter(D3DX_FILTER_TRIANGLE | 0x80000));
}

TEST(Resample, MipChainHalvesDownToOneTexel) {
    Image top(4, 2);
    // Row 1 sets channel 0 alone, the only channel checked at the end. The levels give 20 and 100,
    // then 60, all whole numbers, so rounding at each level cannot blur the result.
    for (UINT x = 0; x < 4; ++x)
        std::fill(top.At(x, 0), top.At(x, 0) + 4, BYTE(x * 40)), top.At(x, 1)[0] = BYTE(x * 40);
    std::vector<Image> chain = BuildMipChain(top, 3);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[1].width, 2u);
    EXPECT_EQ(chain[1].height, 1u);
    EXPECT_EQ(chain[2].width, 1u);
    EXPECT_EQ(chain[2].At(0, 0)[0], 60);  // mean of 0, 40, 80, 120
}

// Channels are only 0 or 255, which 1, 4, 5, 6 and 8 bits all hold exactly, so the round trip can
// be compared without tolerance.
TEST(PixelFormat, PackedFormatsRoundTrip) {
    Image src(2, 1);
    const BYTE texels[2][4] = {{255, 0, 255, 255}, {0, 255, 0, 0}};
    for (int i = 0; i < 2; ++i) std::memcpy(src.At(i, 0), texels[i], 4);
    struct Case {
        D3DFORMAT format;
        bool keepsAlpha;
        std::size_t pitch;
    } cases[] = {
        {D3DFMT_A8R8G8B8, true, 8},  {D3DFMT_X8R8G8B8, false, 8}, {D3DFMT_R5G6B5, false, 4},
        {D3DFMT_A1R5G5B5, true, 4},  {D3DFMT_X1R5G5B5, false, 4}, {D3DFMT_A4R4G4B4, true, 4},
        {D3DFMT_X4R4G4B4, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(FormatPitch(c.format, 2), c.pitch);
        // Three spare bytes per row hold 0xCD as a guard, and the encoder gets the wider pitch; it
        // must write the texels and leave the padding alone.
        std::vector<BYTE> bytes(c.pitch + 3, 0xCD);
        EncodePixels(src, c.format, bytes.data(), c.pitch + 3);
        EXPECT_EQ(bytes[c.pitch], 0xCD);  // nothing past the row
        Image back;
        ASSERT_TRUE(DecodePixels(c.format, bytes.data(), c.pitch, 2, 1, &back));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(back.At(i, 0)[0], texels[i][0]);
            EXPECT_EQ(back.At(i, 0)[1], texels[i][1]);
            EXPECT_EQ(back.At(i, 0)[2], texels[i][2]);
            // A format without alpha must read back as opaque, even for the second texel, whose
            // source alpha is 0.
            EXPECT_EQ(back.At(i, 0)[3], c.keepsAlpha ? texels[i][3] : 255);
        }
    }
    std::vector<BYTE> a8(2);
    // D3DFMT_A8 stores one byte per texel, the alpha alone, and ignores colour.
    EncodePixels(src, D3DFMT_A8, a8.data(), 2);
    EXPECT_EQ(a8, (std::vector<BYTE>{255, 0}));
}

TEST(PixelFormat, DxtBlocksRoundTrip) {
    // Two colours that 5:6:5 holds exactly, a transparent texel and a 6x5 image whose
    // edge blocks are partly outside it.
    Image src(6, 5);
    for (UINT y = 0; y < 5; ++y)
        for (UINT x = 0; x < 6; ++x) {
            BYTE* p = src.At(x, y);
            // The border at column 3 falls inside the first block (columns 0-3), so that block
            // must hold both colours and also the transparent texel at (1, 1).
            bool left = x < 3;
            p[0] = left ? 0 : 255;
            p[1] = left ? 255 : 0;
            p[2] = left ? 0 : 255;
            p[3] = (x == 1 && y == 1) ? 0 : 255;
        }
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        SCOPED_TRACE(format);
        std::size_t pitch = FormatPitch(format, 6);
        // Six texels need two blocks across, at 8 bytes each for DXT1 and 16 for the others; five
        // rows likewise need two rows of blocks.
        EXPECT_EQ(pitch, format == D3DFMT_DXT1 ? 16u : 32u);
        EXPECT_EQ(FormatRows(format, 5), 2u);
        std::vector<BYTE> blocks(pitch * 2);
        EncodePixels(src, format, blocks.data(), pitch);
        Image back;
        ASSERT_TRUE(DecodePixels(format, blocks.data(), pitch, 6, 5, &back));
        for (UINT y = 0; y < 5; ++y)
            for (UINT x = 0; x < 6; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const BYTE* s = src.At(x, y);
                const BYTE* d = back.At(x, y);
                EXPECT_EQ(d[3], s[3]);
                // DXT1 marks transparency through a palette entry that is also black, so the
                // colour is lost. DXT3 and DXT5 store alpha apart from colour and must keep it.
                if (s[3] == 0 && format == D3DFMT_DXT1) {
                    EXPECT_EQ(Texel(back, x, y), (std::vector<BYTE>{0, 0, 0, 0}));
                } else {
                    EXPECT_EQ(d[0], s[0]);
                    EXPECT_EQ(d[1], s[1]);
                    EXPECT_EQ(d[2], s[2]);
                }
            }
    }
}

TEST(PixelFormat, DxtGradientStaysClose) {
    Image ramp(4, 4);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) {
            BYTE* p = ramp.At(x, y);
            // The four columns are evenly spaced along the colour line, like a block's palette at
            // 0, 1/3, 2/3 and 1. What remains is mainly the rounding to 5:6:5, where a 5-bit step
            // is about 8.
            p[0] = BYTE(20 + 60 * x);
            p[1] = BYTE(30 + 50 * x);
            p[2] = BYTE(200 - 40 * x);
            p[3] = BYTE(17 * (x + 4 * y));
        }
    std::vector<BYTE> block(16);
    EncodePixels(ramp, D3DFMT_DXT5, block.data(), 16);
    Image back;
    DecodePixels(D3DFMT_DXT5, block.data(), 16, 4, 4, &back);
    // Colours lie on one line, so four palette entries hold them closely; eight alpha levels
    // over 0..255 are at most 255 / 14 away.
    for (std::size_t i = 0; i < ramp.pixels.size(); ++i)
        EXPECT_NEAR(back.pixels[i], ramp.pixels[i], i % 4 == 3 ? 19 : 8) << i;
}

TEST(NormalMap, SlopesFromCentralDifferences) {
    // Heights in red rise by 51 (0.2) per texel across; the wrap makes the edge columns steep
    // the other way. Green and blue must not matter for D3DX_CHANNEL_RED.
    Image heights(4, 2);
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 4; ++x) {
            BYTE* p = heights.At(x, y);
            p[2] = BYTE(51 * x);
            p[1] = BYTE(97 * y);
            p[0] = 200;
            p[3] = 255;
        }
    // The amplitude 2 scales the slopes before the vector is normalised, which turns 0.2 into the
    // 0.4 used below.
    Image normals = ComputeNormalMap(heights, D3DX_CHANNEL_RED, 2.0f);
    // Column 1: dh/du = (0.4 - 0) / 2 = 0.2, n = normalize(-0.4, 0, 1).
    float len = std::sqrt(0.16f + 1.0f);
    // A component n in -1..1 is stored as (n + 1) / 2 * 255, with x in red, y in green and z in
    // blue. Here red is about 80 and blue about 246.
    EXPECT_EQ(normals.At(1, 0)[2], BYTE(std::lround((1 - 0.4f / len) * 0.5f * 255)));
    // Red does not change between rows, so the slope down is 0 and encodes as 127.5, rounded to
    // 128. If green leaked into the height, this would differ.
    EXPECT_EQ(normals.At(1, 0)[1], 128);
    EXPECT_EQ(normals.At(1, 0)[0], BYTE(std::lround((1 + 1 / len) * 0.5f * 255)));
    EXPECT_EQ(normals.At(1, 0)[3], 255);
    // Column 0 wraps: dh/du = (0.2 - 0.6) / 2 = -0.2, n = normalize(0.4, 0, 1).
    EXPECT_EQ(normals.At(0, 1)[2], BYTE(std::lround((1 + 0.4f / len) * 0.5f * 255)));

    // Equal heights give a zero slope at any amplitude, so the normal points straight along z.
    // Alpha comes out as 255 although the source has 9.
    Image flat = ComputeNormalMap(Solid(3, 3, {9, 9, 9, 9}), D3DX_CHANNEL_LUMINANCE, 10.0f);
    EXPECT_EQ(Texel(flat, 1, 1), (std::vector<BYTE>{255, 128, 128, 255}));
}

TEST(ImageDecode, CutAndMutatedFilesNeverBreakTheReader) {
    // Every prefix, then byte and run mutations with a fixed seed: each result is either
    // a refusal or a consistent image within the size limit.
    std::vector<BYTE> dds = DdsHeader(8, 8, 4, D3DFMT_DXT1);
    // Blocks for 8x8 (four, 32 bytes), 4x4, 2x2 and 1x1 (one each, 8 bytes), so the unaltered seed
    // is complete.
    dds.resize(128 + 32 + 8 + 8 + 8, 0x5A);
    std::vector<BYTE> argb = DdsHeader(4, 4, 3, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // 4x4, 2x2 and 1x1 texels at four bytes each.
    argb.resize(128 + 64 + 16 + 4, 0x33);
    const std::vector<std::vector<BYTE>> seeds = {
        Write("png", 7, 5, 4, PatternRgba(7, 5, true)),
        Write("jpg", 9, 9, 3, PatternRgba(9, 9, false)),
        Write("bmp", 5, 3, 3, PatternRgba(5, 3, false)),
        Write("tga", 5, 3, 4, PatternRgba(5, 3, true)),
        Gif,
        dds,
        argb,
    };
    auto check = [](const std::vector<BYTE>& bytes) {
        ImageFile decoded;
        HRESULT hr = DecodeImageFile(bytes.data(), bytes.size(), &decoded);
        // A refusal is a valid outcome, but only with the one error code; any other failure value
        // fails the test.
        if (FAILED(hr)) {
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
            return;
        }
        // On failure this returns from the lambda only, so the remaining mutations still run.
        ASSERT_FALSE(decoded.levels.empty());
        EXPECT_LE(decoded.info.Width, limits::MaxImageSide);
        EXPECT_LE(decoded.info.Height, limits::MaxImageSide);
        for (const Image& level : decoded.levels)
            EXPECT_EQ(level.pixels.size(), std::size_t(level.width) * level.height * 4);
    };
    std::uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (const std::vector<BYTE>& seed : seeds) {
        // Starts at length 0, so the empty file is covered, and stops one byte short of the whole
        // seed.
        for (std::size_t n = 0; n < seed.size(); ++n)
            check(std::vector<BYTE>(seed.begin(), seed.begin() + n));
        for (int round = 0; round < 1500; ++round) {
            // Each round edits a fresh copy, so damage does not pile up and the files stay close
            // to valid.
            std::vector<BYTE> bytes = seed;
            int edits = 1 + int(next() % 4);
            for (int e = 0; e < edits; ++e) {
                std::size_t at = next() % bytes.size();
                // About a third of the edits write a run of up to four 0xFF or 0x00 bytes, enough
                // to push a whole 32-bit field to an extreme. The min trims runs that start near
                // the end.
                if (next() % 3 == 0)
                    std::fill(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 4),
                              BYTE(next() % 2 ? 0xFF : 0));
                else
                    bytes[at] = BYTE(next());
            }
            check(bytes);
        }
    }
}
