// libFuzzer target: arbitrary bytes as a picture loaded onto the headless device the way the
// player loads pictures, then through the surface copies and the normal map the player makes
// of loaded textures. The first byte picks the load's arguments (below); the rest is the file.
// What a load accepts must be a texture of the D3DX size and format whose every level locks
// and reads in full; whatever a run makes, it gives back (the device's object count).
// With VX_FUZZ_SEEDS=<folder> it first writes, for each load, PNG, BMP, TGA, JPEG, GIF and DDS
// files (32-, 16- and 8-bit texels, DXT1, DXT3 and DXT5 blocks, one level or a full chain) of
// several sizes, odd and square.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/headless.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/image.h"
#include "tests/platform/d3dx9/fuzz_device.h"
#include "tests/platform/d3dx9/picture_files.h"

using platform::com::Ref;
using namespace platform::d3dx9;
using d3dx9_test::Append;
using d3dx9_test::Gif;

namespace {

// The arguments of each of the player's loads of an outside picture.
struct Load {
    UINT levels;
    D3DFORMAT format;
    DWORD filter, mipFilter;
};
const Load Loads[] = {
    // A memory, module or file picture stretched over its texture (LoadMemoryTexture).
    {1, D3DFMT_UNKNOWN, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE},
    // The frames of a scene's picture at its texture's corner, and the document's picture of a
    // GUID (CreateTexturesFromImageData with no filter, GetTextureByGuid).
    {1, D3DFMT_UNKNOWN, D3DX_FILTER_NONE, D3DX_FILTER_NONE},
    // The frames of a ".gif" link, as DXT1, unfiltered and stretched.
    {1, D3DFMT_DXT1, D3DX_FILTER_NONE, D3DX_FILTER_NONE},
    {1, D3DFMT_DXT1, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE},
    // A picture with its full chain of mip levels, box-filtered (the own resources' call,
    // taken here for outside bytes too: it is the one load that makes levels below the top).
    {D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_NONE, D3DX_DEFAULT},
};
constexpr std::size_t LoadCount = sizeof Loads / sizeof Loads[0];

// Pictures whose sides are larger than this are skipped, to keep a run within a millisecond
// or so: left out are the resampling of large pictures and the work done beside a waiting
// caller (from 2^20 texels), which the texture tests cover.
constexpr UINT MaxSide = 256;

IDirect3DDevice9* Device() {
    static IDirect3DDevice9* device = MakeFuzzDevice(false);
    return device;
}

// Every level of the texture has the size of its place in the chain, and locks with every
// one of its rows readable.
void CheckLevels(IDirect3DTexture9* texture, UINT width, UINT height, D3DFORMAT format) {
    const UINT levels = texture->GetLevelCount();
    if (levels == 0) std::abort();
    for (UINT i = 0; i < levels; ++i) {
        D3DSURFACE_DESC desc{};
        if (FAILED(texture->GetLevelDesc(i, &desc))) std::abort();
        const UINT w = width >> i ? width >> i : 1, h = height >> i ? height >> i : 1;
        if (desc.Width != w || desc.Height != h || desc.Format != format) std::abort();
        D3DLOCKED_RECT rect{};
        if (FAILED(texture->LockRect(i, &rect, nullptr, D3DLOCK_READONLY))) std::abort();
        const std::size_t row = FormatPitch(format, w);
        if (!rect.pBits || rect.Pitch < INT(row)) std::abort();
        unsigned sum = 0;
        for (UINT y = 0; y < FormatRows(format, h); ++y) {
            const BYTE* p = static_cast<const BYTE*>(rect.pBits) + std::size_t(y) * rect.Pitch;
            for (std::size_t x = 0; x < row; ++x) sum += p[x];
        }
        texture->UnlockRect(i);
        if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
    }
}

// What the player does with a loaded picture: a managed copy of it at its size through the
// triangle filter (CopyTextureResized), a normal map of that copy's red channel (the fake
// lake's bump), and its top level copied onto a render target (RenderTargetSet).
void UseTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture, float amplitude) {
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(0, &desc))) std::abort();
    Ref<IDirect3DSurface9> from;
    if (FAILED(texture->GetSurfaceLevel(0, from.out()))) std::abort();

    Ref<IDirect3DTexture9> copy, normals, target;
    Ref<IDirect3DSurface9> to;
    if (FAILED(D3DXCreateTexture(device, desc.Width, desc.Height, 0, 0, D3DFMT_A8R8G8B8,
                                 D3DPOOL_MANAGED, copy.out())) ||
        FAILED(copy->GetSurfaceLevel(0, to.out())) ||
        FAILED(D3DXLoadSurfaceFromSurface(to.get(), nullptr, nullptr, from.get(), nullptr, nullptr,
                                          D3DX_FILTER_TRIANGLE, 0)))
        std::abort();
    if (FAILED(D3DXCreateTexture(device, desc.Width, desc.Height, 0, 0, D3DFMT_A8R8G8B8,
                                 D3DPOOL_MANAGED, normals.out())) ||
        FAILED(D3DXComputeNormalMap(normals.get(), copy.get(), nullptr, 0, D3DX_CHANNEL_RED,
                                    amplitude)))
        std::abort();
    CheckLevels(normals.get(), desc.Width, desc.Height, D3DFMT_A8R8G8B8);

    Ref<IDirect3DSurface9> rt;
    if (FAILED(device->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET,
                                     D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.out(), nullptr)) ||
        FAILED(target->GetSurfaceLevel(0, rt.out())) ||
        FAILED(D3DXLoadSurfaceFromSurface(rt.get(), nullptr, nullptr, from.get(), nullptr, nullptr,
                                          D3DX_FILTER_TRIANGLE, 0)))
        std::abort();
}

// ---- seeds ----------------------------------------------------------------------------------

// RGBA texels of a w x h gradient with a transparent corner.
std::vector<BYTE> Texels(int w, int h) {
    std::vector<BYTE> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {BYTE(x * 255 / w), BYTE(y * 255 / h), BYTE(128 + x - y),
                                     BYTE(x == 0 && y == 0 ? 0 : 255)});
    return rgba;
}

void Put32(std::vector<BYTE>& d, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) d[at + i] = BYTE(v >> (8 * i));
}

// The stored formats of the DDS seeds: bits and channel masks (none for block formats).
struct DdsFormat {
    D3DFORMAT format;
    DWORD bits, r, g, b, a;
};
const DdsFormat DdsFormats[] = {
    {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_A8, 8, 0, 0, 0, 0xFF},
    {D3DFMT_DXT1},
    {D3DFMT_DXT3},
    {D3DFMT_DXT5},
};

// A DDS file of w x h with `levels` levels in the format; the texels or blocks hold a
// pattern (their contents are the fuzzer's to vary).
std::vector<BYTE> Dds(UINT w, UINT h, UINT levels, const DdsFormat& f) {
    std::vector<BYTE> d(128, 0);
    std::memcpy(d.data(), "DDS ", 4);
    const bool blocks = f.bits == 0;
    Put32(d, 4, 124);
    Put32(d, 8, 0x1007 | (levels > 1 ? 0x20000 : 0) | (blocks ? 0x80000 : 0x8));
    Put32(d, 12, h);
    Put32(d, 16, w);
    Put32(d, 20, DWORD(FormatPitch(f.format, w) * (blocks ? FormatRows(f.format, h) : 1)));
    Put32(d, 28, levels);
    Put32(d, 76, 32);
    if (blocks) {
        Put32(d, 80, 0x4);  // a four-character code
        Put32(d, 84, DWORD(f.format));
    } else {
        Put32(d, 80, (f.r ? 0x40 : 0) | (f.a ? 0x1 : 0) | (f.r ? 0 : 0x2));
        Put32(d, 88, f.bits);
        Put32(d, 92, f.r), Put32(d, 96, f.g), Put32(d, 100, f.b), Put32(d, 104, f.a);
    }
    Put32(d, 108, 0x1000 | (levels > 1 ? 0x400008 : 0));
    for (UINT i = 0; i < levels; ++i) {
        const UINT lw = w >> i ? w >> i : 1, lh = h >> i ? h >> i : 1;
        const std::size_t bytes = FormatPitch(f.format, lw) * FormatRows(f.format, lh);
        for (std::size_t b = 0; b < bytes; ++b) d.push_back(BYTE(b * 37 + i * 11));
    }
    return d;
}

std::vector<std::vector<BYTE>> SeedFiles() {
    std::vector<std::vector<BYTE>> files;
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {8, 8}, {17, 30}, {64, 16}}) {
        const std::vector<BYTE> rgba = Texels(w, h);
        std::vector<BYTE> rgb;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        for (int channels : {3, 4}) {
            const BYTE* texels = channels == 4 ? rgba.data() : rgb.data();
            std::vector<BYTE> out;
            stbi_write_png_to_func(Append, &out, w, h, channels, texels, w * channels);
            files.push_back(std::move(out));
            out.clear();
            stbi_write_bmp_to_func(Append, &out, w, h, channels, texels);
            files.push_back(std::move(out));
            out.clear();
            stbi_write_tga_to_func(Append, &out, w, h, channels, texels);
            files.push_back(std::move(out));
        }
        std::vector<BYTE> jpeg;
        stbi_write_jpg_to_func(Append, &jpeg, w, h, 3, rgb.data(), 90);
        files.push_back(std::move(jpeg));
    }
    files.push_back(Gif);
    for (const DdsFormat& format : DdsFormats) {
        for (auto [w, h] : {std::pair{4u, 4u}, {16u, 4u}, {6u, 5u}}) {
            files.push_back(Dds(w, h, 1, format));
            files.push_back(Dds(w, h, FullChainLevels(w, h), format));
        }
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    int n = 0;
    const std::vector<std::vector<BYTE>> files = SeedFiles();
    for (std::size_t load = 0; load < LoadCount; ++load) {
        for (const std::vector<BYTE>& file : files) {
            std::ofstream out(std::string(folder) + "/seed" + std::to_string(n++),
                              std::ios::binary);
            out.put(char(load));
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Load& load = Loads[data[0] % LoadCount];
    const BYTE* file = data + 1;
    const std::size_t bytes = size - 1;
    {
        ImageFile decoded;
        if (FAILED(DecodeImageFile(file, bytes, &decoded))) return 0;
        if (decoded.info.Width > MaxSide || decoded.info.Height > MaxSide) return 0;
    }
    IDirect3DDevice9* device = Device();
    const std::size_t objects = platform::d3d9::ObjectCount(device);
    {
        D3DXIMAGE_INFO info{};
        Ref<IDirect3DTexture9> texture;
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device, file, UINT(bytes), D3DX_DEFAULT, D3DX_DEFAULT, load.levels, 0, load.format,
            D3DPOOL_MANAGED, load.filter, load.mipFilter, 0, &info, nullptr, texture.out());
        if (SUCCEEDED(hr)) {
            if (!texture || info.Width == 0 || info.Height == 0) std::abort();
            const UINT w = ResolveSide(D3DX_DEFAULT, info.Width);
            const UINT h = ResolveSide(D3DX_DEFAULT, info.Height);
            if (texture->GetLevelCount() != ResolveLevels(load.levels, w, h)) std::abort();
            D3DSURFACE_DESC desc{};
            texture->GetLevelDesc(0, &desc);
            CheckLevels(texture.get(), w, h, desc.Format);
            // The last byte of the file stands for the bump's amplitude (raw, 0 to 255).
            UseTexture(device, texture.get(), float(file[bytes - 1]));
        } else if (texture) {
            std::abort();
        }
    }
    if (platform::d3d9::ObjectCount(device) != objects) std::abort();
    return 0;
}
