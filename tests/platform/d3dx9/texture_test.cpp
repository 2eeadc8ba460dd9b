/*
 * Drives the D3DX texture functions through the fixture's device and compares the texels that come
 * out with values worked out by hand. Encode and Dds turn a list of ARGB colours into the bytes of
 * an image file, Load hands such bytes to the in-memory loader, and ReadLevel brings a texture
 * level back as a list of colours to compare. Other tests copy between surfaces, build mip chains
 * and derive a normal map. The last two install a ScopedBusyWait around loads and copies: one
 * expects unchanged results, the other expects E_ABORT when the callback answers false.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/d3dx9/busy_wait.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/wstring.h"
#include "tests/platform/d3dx9/device_fixture.h"
#include "tests/platform/d3dx9/picture_files.h"
#include "tests/support/SolidPng.h"

using namespace d3dx9_test;

namespace {

// An image file of ARGB texels (rows top to bottom) in the named format.
std::vector<BYTE> Encode(const std::string& kind, int w, int h, const std::vector<D3DCOLOR>& argb,
                         bool alpha) {
    // The writers take interleaved bytes, three or four to a texel, so this count has to agree
    // with what the loop below pushes.
    int channels = alpha ? 4 : 3;
    std::vector<BYTE> rgb;
    for (D3DCOLOR c : argb) {
        // D3DCOLOR keeps red above green above blue, so the shifts emit red first: 0xFF285000
        // becomes 28 50 00, followed by FF when alpha is asked for.
        rgb.insert(rgb.end(), {BYTE(c >> 16), BYTE(c >> 8), BYTE(c)});
        if (alpha) rgb.push_back(BYTE(c >> 24));
    }
    // A kind that matches none of the names below leaves this vector empty, and the caller gets a
    // file of no bytes.
    std::vector<BYTE> out;
    // PNG is the one writer here that takes the row stride explicitly; rows are packed, so it is
    // the width times the channel count.
    if (kind == "png")
        stbi_write_png_to_func(Append, &out, w, h, channels, rgb.data(), w * channels);
    if (kind == "bmp") stbi_write_bmp_to_func(Append, &out, w, h, channels, rgb.data());
    if (kind == "tga") stbi_write_tga_to_func(Append, &out, w, h, channels, rgb.data());
    // JPEG stays lossy even at quality 100, so texels read back from it need a tolerance.
    if (kind == "jpg") stbi_write_jpg_to_func(Append, &out, w, h, channels, rgb.data(), 100);
    return out;
}

// A DDS file of 32-bit ARGB texels, one level.
std::vector<BYTE> Dds(UINT w, UINT h, const std::vector<D3DCOLOR>& argb) {
    // The 128 bytes are the four of the signature and the 124 of the header. Fields not written
    // below stay zero.
    std::vector<BYTE> d(128, 0);
    // Writes a DWORD low byte first. Offsets count from the start of the file, so they are four
    // higher than the offsets inside the header structure.
    auto put = [&](std::size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) d[at + i] = BYTE(v >> (8 * i));
    };
    std::memcpy(d.data(), "DDS ", 4);
    // Height goes before width in the header. The pitch at 20 is the byte length of a row, four
    // bytes a texel: 20 for a width of 5.
    put(4, 124), put(8, 0x100F), put(12, h), put(16, w), put(20, w * 4), put(76, 32), put(80, 0x41),
        put(88, 32);
    // The red, green, blue and alpha masks describe the little-endian DWORDs the loop below
    // appends; changing either alone would swap channels.
    put(92, 0xFF0000), put(96, 0xFF00), put(100, 0xFF), put(104, 0xFF000000), put(108, 0x1000);
    for (D3DCOLOR c : argb)
        for (int i = 0; i < 4; ++i) d.push_back(BYTE(c >> (8 * i)));
    // Texels follow the header directly, with no padding between rows, so the file is 128 + 4 * w
    // * h bytes: 188 for 5x3.
    return d;
}

// Five columns by three rows of distinct opaque colours.
std::vector<D3DCOLOR> Pattern(UINT w, UINT h) {
    // Texel (x, y) ends up at index y * w + x; (4, 2) is red 160, green 160, blue 80. The channels
    // fit in a byte up to seven columns and four rows, beyond which colours would wrap and might
    // no longer be distinct.
    std::vector<D3DCOLOR> p;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) p.push_back(D3DCOLOR_ARGB(255, 40 * x, 80 * y, 200 - 30 * x));
    return p;
}

// Adds to the device fixture a shortened loader call, so that a test names only the arguments it
// is about.
class TextureTest : public DeviceTest {
protected:
    // Leaves the size to the loader, which rounds the image's own size up to powers of two. By
    // default it asks for one level and the file's own format. The mip filter is fixed to none, so
    // tests that want a generated chain call the D3DX function directly. The HRESULT is returned
    // unchecked because some tests expect a failure, and `info` may be null.
    HRESULT Load(const std::vector<BYTE>& bytes, DWORD filter, Ref<IDirect3DTexture9>* tex,
                 D3DXIMAGE_INFO* info, D3DFORMAT format = D3DFMT_UNKNOWN, UINT levels = 1) {
        return D3DXCreateTextureFromFileInMemoryEx(
            dev.get(), bytes.data(), UINT(bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0,
            format, D3DPOOL_MANAGED, filter, D3DX_FILTER_NONE, 0, info, nullptr, tex->out());
    }
};

}  // namespace

// With no filter the image is not stretched: 5x3 texels sit at the top left of an 8x4 texture and
// the rest is filled with zero.
TEST_F(TextureTest, EachFormatLoadsAtPowerOfTwoSizesWithTheImageInTheCorner) {
    const UINT w = 5, h = 3;
    std::vector<D3DCOLOR> pattern = Pattern(w, h);
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        // The format the loader should pick when none is asked for: files written with alpha give
        // A8R8G8B8, those without give X8R8G8B8.
        D3DFORMAT format;
        // Largest difference ColorNear accepts; zero demands the exact colour, and only the lossy
        // JPEG gets more.
        int tolerance;
    } cases[] = {
        {"png", Encode("png", w, h, pattern, true), D3DFMT_A8R8G8B8, 0},
        {"bmp", Encode("bmp", w, h, pattern, false), D3DFMT_X8R8G8B8, 0},
        {"tga", Encode("tga", w, h, pattern, true), D3DFMT_A8R8G8B8, 0},
        {"jpg", Encode("jpg", w, h, pattern, false), D3DFMT_X8R8G8B8, 30},
        {"dds", Dds(w, h, pattern), D3DFMT_A8R8G8B8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IDirect3DTexture9> tex;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(Load(c.bytes, D3DX_FILTER_NONE, &tex, &info), D3D_OK);
        // The info describes the file, so it keeps 5x3, while the level description below gives
        // the rounded texture size.
        EXPECT_EQ(info.Width, w);
        EXPECT_EQ(info.Height, h);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 8u);
        EXPECT_EQ(desc.Height, 4u);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(tex->GetLevelCount(), 1u);
        std::vector<D3DCOLOR> texels = ReadLevel(tex.get(), 0);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 8; ++x) {
                // The pattern is indexed by the image's width and the texture by its own width of
                // 8. Texel (1, 1) is pattern[6] but texels[9].
                D3DCOLOR expected = x < w && y < h ? pattern[y * w + x] : 0;
                // X8R8G8B8 stores no alpha and is read back as opaque, so even the zero filling
                // outside the image is expected as 0xFF000000.
                if (c.format == D3DFMT_X8R8G8B8) expected |= 0xFF000000;
                EXPECT_TRUE(ColorNear(texels[y * 8 + x], expected, c.tolerance)) << x << "," << y;
            }
    }
}

// DXT1 can hold a texel that is either opaque or fully transparent, which is enough for a GIF's
// transparent colour. The 3x2 image becomes a 4x2 texture, so column 3 lies outside the image.
TEST_F(TextureTest, GifAsDxt1KeepsItsTransparentTexel) {
    Ref<IDirect3DTexture9> tex;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(Gif, D3DX_FILTER_NONE, &tex, &info, D3DFMT_DXT1), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_GIF);
    EXPECT_EQ(info.Width, 3u);
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    // Draw it 1:1 onto a cleared target to see the decoded block.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    dev->SetTexture(0, tex.get());
    // With source alpha blending, a texel of alpha 0 leaves the green clear colour untouched and
    // an opaque one replaces it, so transparency shows up as green.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Direct3D 9 puts pixel centres at whole coordinates, so the quad starts at -0.5 to cover
    // exactly 4x2 pixels. Pixel 0 then samples u = 0.5 / 4 = 0.125, the centre of texel 0. Without
    // the shift, samples would fall on texel borders.
    struct V {
        float x, y, z, rhw, u, v;
    } quad[4] = {{-0.5f, 1.5f, 0, 1, 0, 1},
                 {-0.5f, -0.5f, 0, 1, 0, 0},
                 {3.5f, 1.5f, 0, 1, 1, 1},
                 {3.5f, -0.5f, 0, 1, 1, 0}};
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    std::vector<D3DCOLOR> px = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(px[0], 0xFFFF0000, 8));
    EXPECT_TRUE(ColorNear(px[1], 0xFF0000FF, 8));
    EXPECT_TRUE(ColorNear(px[Width + 2], 0xFF00FF00, 8));  // transparent: the clear colour shows
    EXPECT_TRUE(ColorNear(px[3], 0xFF00FF00, 8));          // outside the image: transparent black
}

// The file holds two of the four levels of an 8x4 chain. Stored levels must not be decoded and
// compressed again, which the byte comparisons would reveal.
TEST_F(TextureTest, DdsBlocksAndLevelsOfTheTextureSizeAreTakenAsStored) {
    // 8x4 DXT1 with two levels: the blocks arrive unchanged, the missing level is made.
    std::vector<BYTE> dds(128, 0);
    auto put = [&](std::size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) dds[at + i] = BYTE(v >> (8 * i));
    };
    std::memcpy(dds.data(), "DDS ", 4);
    // D3DFMT_DXT1 is itself the four characters of the format's code, so it can be written
    // straight into the header. The 2 at offset 28 is the number of levels stored.
    put(4, 124), put(8, 0x21007), put(12, 4), put(16, 8), put(28, 2), put(76, 32), put(80, 0x4),
        put(84, D3DFMT_DXT1);
    // A DXT1 block takes 8 bytes for 4x4 texels: level 0 needs two of them for 8x4, and level 1,
    // at 4x2, still needs a whole one.
    const BYTE blocks[] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF,   // level 0, red / blue
                           0xE0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // level 0, green
                           0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // level 1
    dds.insert(dds.end(), std::begin(blocks), std::end(blocks));
    Ref<IDirect3DTexture9> tex;
    D3DXIMAGE_INFO info{};
    // Called directly because Load switches the mip filter off; here the default level count and
    // mip filter make the loader fill in what the file lacks.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev.get(), dds.data(), UINT(dds.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                  D3DX_DEFAULT, 0, &info, nullptr, tex.out()),
              D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.MipLevels, 2u);
    // The sizes run 8x4, 4x2, 2x1, 1x1, so the texture has two levels more than the file.
    ASSERT_EQ(tex->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const BYTE* bytes = static_cast<const BYTE*>(lr.pBits);
        if (level == 0) {
            // The level is a single row of blocks, so its 16 bytes lie together and the pitch does
            // not matter.
            EXPECT_EQ(std::memcmp(bytes, blocks, 16), 0);
        } else if (level == 1) {
            EXPECT_EQ(std::memcmp(bytes, blocks + 16, 8), 0);
        } else {
            // A block opens with its first endpoint colour, a little-endian 5:6:5 value, so white
            // is 0xFFFF. The blocks themselves cannot be compared, as an encoder is free to choose
            // the remaining bytes.
            EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xFFFF);  // white, box-filtered from level 1
        }
        tex->UnlockRect(level);
    }
}

TEST_F(TextureTest, TriangleFilterStretchesOverTheWholeTexture) {
    // 3x1 into 4x1: destination texel x covers source [3x/4, 3(x+1)/4).
    std::vector<D3DCOLOR> row = {0xFF000000, 0xFF3C3C3C, 0xFFF0F0F0};
    Ref<IDirect3DTexture9> tex;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(Encode("png", 3, 1, row, false), D3DX_FILTER_TRIANGLE, &tex, &info), D3D_OK);
    std::vector<D3DCOLOR> t = ReadLevel(tex.get(), 0);
    ASSERT_EQ(t.size(), 4u);
    // Texel 0 covers [0, 0.75) and texel 3 covers [2.25, 3), each within one source texel, so the
    // end colours come through unmixed.
    EXPECT_EQ(t[0], 0xFF000000u);
    EXPECT_EQ(t[1], 0xFF282828u);  // (1 * 0 + 2 * 60) / 3 = 40
    EXPECT_EQ(t[2], 0xFF787878u);  // (2 * 60 + 1 * 240) / 3 = 120
    EXPECT_EQ(t[3], 0xFFF0F0F0u);
}

// A 2x2 image has just one smaller level, 1x1, whose texel is the mean of the four.
TEST_F(TextureTest, DefaultMipLevelsMakeAFullBoxFilteredChain) {
    std::vector<D3DCOLOR> texels = {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0};
    Ref<IDirect3DTexture9> tex;
    std::vector<BYTE> png = Encode("png", 2, 2, texels, false);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev.get(), png.data(), UINT(png.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, tex.out()),
              D3D_OK);
    ASSERT_EQ(tex->GetLevelCount(), 2u);
    // (0 + 0x40 + 0x80 + 0xC0) / 4 = 0x180 / 4 = 0x60 in each colour channel; alpha stays 0xFF.
    EXPECT_EQ(ReadLevel(tex.get(), 1)[0], 0xFF606060u);
}

TEST_F(TextureTest, BadInputFailsWithoutATexture) {
    std::vector<BYTE> png = Encode("png", 4, 4, Pattern(4, 4), false);
    // A PNG's signature and header chunk take 33 bytes, so 30 keep the image's size but end inside
    // that chunk's checksum, before any pixel data.
    std::vector<BYTE> cut(png.begin(), png.begin() + 30);
    std::vector<BYTE> zeros(64, 0);
    for (const std::vector<BYTE>* bytes : {&cut, &zeros}) {
        Ref<IDirect3DTexture9> tex;
        D3DXIMAGE_INFO info{};
        EXPECT_TRUE(FAILED(Load(*bytes, D3DX_FILTER_NONE, &tex, &info)));
        // Besides the error code, the output must stay null, so that a caller testing only the
        // pointer is not misled.
        EXPECT_FALSE(tex);
    }
    Ref<IDirect3DTexture9> tex;
    // The file is intact this time, so the refusal comes from the filter argument.
    EXPECT_EQ(Load(png, 3 /* no such filter here */, &tex, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(dev.get(), nullptr, 0, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                            D3DX_FILTER_NONE, 0, nullptr, nullptr, tex.out()),
        D3DERR_INVALIDCALL);
}

TEST_F(TextureTest, FromFileByWidePath) {
    // A folder of this process: the same tests of another build may run beside it.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("d3dx9_texture_test-" + std::to_string(getpid()));
    // Succeeds as well when the folder is already there, for instance left by an earlier process
    // with the same id.
    std::filesystem::create_directories(dir);
    // The two escaped bytes are one non-ASCII letter in UTF-8. Together with the space, they check
    // that the wide path reaches the file system converted and not cut down to single bytes.
    std::filesystem::path file = dir / "bild \xC3\xA4.png";
    std::vector<BYTE> png = Encode("png", 5, 3, Pattern(5, 3), true);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the loader opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    WString wide = platform::Utf8ToUtf16(file.string());
    Ref<IDirect3DTexture9> tex;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileExW(dev.get(), wide.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                           0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                           D3DX_FILTER_NONE, 0, &info, nullptr, tex.out()),
              D3D_OK);
    EXPECT_EQ(info.Width, 5u);
    WString missing = platform::Utf8ToUtf16((dir / "missing.png").string());
    Ref<IDirect3DTexture9> none;
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileExW(
        dev.get(), missing.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE, 0, nullptr, nullptr, none.out())));
    EXPECT_FALSE(none);
    std::filesystem::remove_all(dir);
}

TEST_F(TextureTest, CreateTextureMakesTheFullChain) {
    Ref<IDirect3DTexture9> tex;
    ASSERT_EQ(
        D3DXCreateTexture(dev.get(), 256, 64, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, tex.out()),
        D3D_OK);
    // Zero levels asks for the whole chain. The longer side decides its length: 256 halves eight
    // times to reach 1, giving nine levels, while the height is already 1 at level 6 and stays
    // there.
    EXPECT_EQ(tex->GetLevelCount(), 9u);
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(8, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
}

// Three copies in turn: between managed textures, between render targets, and between rectangles
// without scaling.
TEST_F(TextureTest, SurfaceCopyWithTriangleFilterMatchesHandComputedTexels) {
    // 4x2 source, 2x1 destination: each destination texel is the mean of a 2x2 square.
    std::vector<D3DCOLOR> src = {0xFF000000, 0xFF101010, 0xFF204060, 0xFF80C000,
                                 0xFF202020, 0xFF303030, 0xFF406080, 0xFF0000FF};
    Ref<IDirect3DTexture9> source = MakeTexture(4, 2, src);
    Ref<IDirect3DTexture9> dest;
    ASSERT_EQ(
        D3DXCreateTexture(dev.get(), 2, 1, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, dest.out()),
        D3D_OK);
    Ref<IDirect3DSurface9> s, d;
    source->GetSurfaceLevel(0, s.out());
    dest->GetSurfaceLevel(0, d.out());
    // The null rectangles stand for the whole of both surfaces, so the scale follows from their
    // sizes, here one half each way.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(d.get(), nullptr, nullptr, s.get(), nullptr, nullptr,
                                         D3DX_FILTER_TRIANGLE, 0),
              D3D_OK);
    std::vector<D3DCOLOR> out = ReadLevel(dest.get(), 0);
    EXPECT_EQ(out[0], 0xFF181818u);  // (0 + 0x10 + 0x20 + 0x30) / 4
    // r (0x20+0x80+0x40+0) / 4 = 0x38, g (0x40+0xC0+0x60+0) / 4 = 0x58, b (0x60+0+0x80+0xFF) / 4 =
    // 0x78 (rounded)
    EXPECT_EQ(out[1], 0xFF385878u);

    // From a render target (3x1 of it into 2x1) and into a render target.
    Ref<IDirect3DTexture9> rt, rt2;
    ASSERT_EQ(dev->CreateTexture(3, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 rt.out(), nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 rt2.out(), nullptr),
              D3D_OK);
    Ref<IDirect3DSurface9> rts, rt2s, old;
    rt->GetSurfaceLevel(0, rts.out());
    rt2->GetSurfaceLevel(0, rt2s.out());
    // Remembered because the clears below need the source bound as the target; it is put back
    // before the copy, so the device is left as it was found.
    dev->GetRenderTarget(0, old.out());
    dev->SetRenderTarget(0, rts.get());
    const D3DCOLOR colours[3] = {0xFF000000, 0xFF3C3C3C, 0x00F0F0F0};
    // Clearing one-texel rectangles writes exact colours, alpha included, without drawing
    // anything.
    for (LONG x = 0; x < 3; ++x) {
        D3DRECT r{x, 0, x + 1, 1};
        dev->Clear(1, &r, D3DCLEAR_TARGET, colours[x], 1.0f, 0);
    }
    dev->SetRenderTarget(0, old.get());
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(rt2s.get(), nullptr, nullptr, rts.get(), nullptr, nullptr,
                                         D3DX_FILTER_TRIANGLE, 0),
              D3D_OK);
    std::vector<D3DCOLOR> back = ReadTarget(rt2s.get());
    EXPECT_EQ(back[0], 0xFF141414u);  // (2 * 0 + 1 * 60) / 3 = 20
    // The last source texel has alpha 0 but still counts in full, so channels are averaged
    // independently. Weighting colours by alpha would give 60 here instead of 180.
    EXPECT_EQ(back[1], 0x55B4B4B4u);  // (1 * 60 + 2 * 240) / 3 = 180, alpha (255 + 0) / 3 = 85

    // A source rectangle copied unscaled into a destination rectangle; the rest stays.
    RECT from{1, 0, 3, 2}, to{0, 0, 2, 2};
    Ref<IDirect3DTexture9> square = MakeTexture(3, 2, std::vector<D3DCOLOR>(6, 0xFF123456));
    Ref<IDirect3DSurface9> sq;
    square->GetSurfaceLevel(0, sq.out());
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(sq.get(), nullptr, &to, s.get(), nullptr, &from,
                                         D3DX_FILTER_NONE, 0),
              D3D_OK);
    std::vector<D3DCOLOR> sqTexels = ReadLevel(square.get(), 0);
    // Destination (0, 0) takes source (1, 0), index 1 in a row of 4. Destination (1, 1), index 4
    // in a row of 3, takes source (2, 1), index 6. Column 2 lies outside the rectangle and keeps
    // its fill.
    EXPECT_EQ(sqTexels[0], src[1]);
    EXPECT_EQ(sqTexels[4], src[6]);
    EXPECT_EQ(sqTexels[2], 0xFF123456u);
    RECT outside{0, 0, 5, 1};
    // The rectangle is 5 wide on a surface of 3, and is refused rather than clipped.
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(sq.get(), nullptr, &outside, s.get(), nullptr, nullptr,
                                         D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
}

TEST_F(TextureTest, NormalMapFromAHeightImage) {
    // Heights in red: a ramp of 0.2 per texel across, flat down.
    std::vector<D3DCOLOR> heights;
    // 51 / 255 is 0.2, so the heights across a row are 0, 0.2, 0.4 and 0.6, without rounding error
    // in the bytes.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) heights.push_back(D3DCOLOR_ARGB(255, 51 * x, 0, 0));
    Ref<IDirect3DTexture9> src = MakeTexture(4, 4, heights);
    Ref<IDirect3DTexture9> normals;
    ASSERT_EQ(
        D3DXCreateTexture(dev.get(), 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, normals.out()),
        D3D_OK);
    // The amplitude of 2 doubles the slope, which turns 0.2 per texel into the 0.4 of the expected
    // normal.
    ASSERT_EQ(D3DXComputeNormalMap(normals.get(), src.get(), nullptr, 0, D3DX_CHANNEL_RED, 2.0f),
              D3D_OK);
    std::vector<D3DCOLOR> n = ReadLevel(normals.get(), 0);
    // Inner columns: dh/du = 0.2, n = (-0.4, 0, 1) / sqrt(1.16); edge columns wrap.
    float len = std::sqrt(1.16f);
    // Maps -1..1 to 0..255. Zero lands on 127.5 and rounds up to 128, the green value expected for
    // a ramp that is flat downwards.
    auto encode = [](float v) { return DWORD(std::lround((v + 1) * 0.5f * 255)); };
    // In numbers: red (1 - 0.371) * 127.5 = 80 and blue (1 + 0.928) * 127.5 = 246.
    D3DCOLOR inner = D3DCOLOR_ARGB(255, encode(-0.4f / len), 128, encode(1 / len));
    EXPECT_EQ(n[1 * 4 + 1], inner);
    EXPECT_EQ(n[2 * 4 + 2], inner);
    // At column 0 the left neighbour is column 3, so the slope turns negative and the normal leans
    // the other way: red is 175.
    EXPECT_EQ(Channel(n[0], 16), int(encode(0.4f / len)));  // (0.2 - 0.6) / 2 = -0.2
    EXPECT_EQ(
        D3DXComputeNormalMap(normals.get(), src.get(), nullptr, 0x10000, D3DX_CHANNEL_RED, 1.0f),
        D3DERR_INVALIDCALL);
}

// A caller that waits (a message loop loading a scene) has files decoded and large images
// resampled beside it: the results are the same, and its wait runs on its own thread.
TEST_F(TextureTest, AWaitingCallerGetsTheSameTexturesWithTheWorkDoneBeside) {
    std::vector<D3DCOLOR> pattern = Pattern(5, 3);
    const std::vector<BYTE> png = Encode("png", 5, 3, pattern, false);
    std::vector<D3DCOLOR> large(1024 * 1024);
    // 251 does not divide 1024, so rows start at shifted values (row 1 starts at red 1024 % 251 =
    // 20). Rows or strips resampled in the wrong place would change the result.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = D3DCOLOR_ARGB(255, i % 251, (i / 1024) % 253, (i * 7) % 255);
    Ref<IDirect3DTexture9> source = MakeTexture(1024, 1024, large);

    // The texels of a file stretched over 8 x 4, and of the large texture copied to 256 x 128.
    auto results = [&] {
        std::vector<std::vector<D3DCOLOR>> out;
        Ref<IDirect3DTexture9> file;
        D3DXIMAGE_INFO info{};
        // The checks here are EXPECT because a fatal ASSERT can only return from a void function,
        // and this lambda returns its texels.
        EXPECT_EQ(Load(png, D3DX_FILTER_TRIANGLE, &file, &info), D3D_OK);
        EXPECT_EQ(info.Width, 5u);
        // A failed load adds nothing, so the size check on the first run catches it instead of a
        // null texture being read.
        if (file) out.push_back(ReadLevel(file.get(), 0));
        Ref<IDirect3DTexture9> copy;
        EXPECT_EQ(D3DXCreateTexture(dev.get(), 256, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                    copy.out()),
                  D3D_OK);
        Ref<IDirect3DSurface9> from, to;
        source->GetSurfaceLevel(0, from.out());
        copy->GetSurfaceLevel(0, to.out());
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(to.get(), nullptr, nullptr, from.get(), nullptr,
                                             nullptr, D3DX_FILTER_TRIANGLE, 0),
                  D3D_OK);
        out.push_back(ReadLevel(copy.get(), 0));
        return out;
    };
    // The reference run, made before any wait is installed.
    const auto alone = results();
    ASSERT_EQ(alone.size(), 2u);
    int waits = 0;
    bool elsewhere = false;
    const auto caller = std::this_thread::get_id();
    std::vector<std::vector<D3DCOLOR>> beside;
    {
        // The wait is in force only within this block. Answering true lets the work go on; the
        // callback counts its calls and remembers whether one ever came from another thread.
        platform::d3dx9::ScopedBusyWait wait([&] {
            ++waits;
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            return true;
        });
        beside = results();
    }
    EXPECT_EQ(beside, alone);
    EXPECT_GE(waits, 2);  // at least once before each piece of work
    EXPECT_FALSE(elsewhere);
    // Once the wait is gone, the work is done here again: the wait is not called.
    const int before = waits;
    EXPECT_EQ(results(), alone);
    EXPECT_EQ(waits, before);
}

// A wait that answers false gives the load up at once: E_ABORT, no texture, the destination
// as it was. The worker finishes alone on its own copy of the data (the caller's bytes and
// source go right after the call; the sanitizers would report a worker that read them).
TEST_F(TextureTest, AWaitThatGivesUpAbandonsTheWorkAtOnce) {
    struct Case {
        const char* what;
        int answersBeforeGivingUp;  // true answers first: 0 gives up before the work starts
        bool file;                  // a file's decoding, else a large surface copy
    };
    const Case cases[] = {
        {"file, before it starts", 0, true},
        {"file, while it decodes", 1, true},
        {"copy, before it starts", 0, false},
        {"copy, while it resamples", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int waits = 0;
        // The comparison uses the count before it is raised. With 1 allowed, the first call
        // answers 0 < 1, true, and the second 1 < 1, false. The counter is declared first so that
        // it outlives the wait that refers to it.
        platform::d3dx9::ScopedBusyWait wait([&] { return waits++ < c.answersBeforeGivingUp; });
        if (c.file) {
            // Held by pointer so the bytes can be freed straight after the call, while a worker
            // might still be decoding.
            auto png = std::make_unique<std::vector<BYTE>>(test_support::SolidPng(4096, 1, 2, 3));
            Ref<IDirect3DTexture9> texture;
            EXPECT_EQ(Load(*png, D3DX_FILTER_NONE, &texture, nullptr), E_ABORT);
            EXPECT_FALSE(texture);
            png.reset();
        } else {
            Ref<IDirect3DTexture9> source =
                MakeTexture(4096, 4096, std::vector<D3DCOLOR>(4096 * 4096, 0xFF102030));
            Ref<IDirect3DTexture9> copy =
                MakeTexture(64, 64, std::vector<D3DCOLOR>(64 * 64, 0xFFABCDEF));
            Ref<IDirect3DSurface9> from, to;
            source->GetSurfaceLevel(0, from.out());
            copy->GetSurfaceLevel(0, to.out());
            EXPECT_EQ(D3DXLoadSurfaceFromSurface(to.get(), nullptr, nullptr, from.get(), nullptr,
                                                 nullptr, D3DX_FILTER_TRIANGLE, 0),
                      E_ABORT);
            // The whole destination must keep its fill colour; a copy given up halfway may not
            // leave some rows written.
            EXPECT_EQ(ReadLevel(copy.get(), 0), std::vector<D3DCOLOR>(64 * 64, 0xFFABCDEF));
        }
        // One false answer must end the call, with no further question. The wait is also installed
        // while the textures are made and read back, so the count holds only if those steps do not
        // call it.
        EXPECT_EQ(waits, c.answersBeforeGivingUp + 1);
    }
}
