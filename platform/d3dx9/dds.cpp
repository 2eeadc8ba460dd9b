// DDS files: the 128-byte header, then the levels of one 2D surface, largest first. Reads
// DXT1/3/5 blocks and uncompressed texels described by channel masks (8 to 32 bits per
// texel); cube maps, volumes and every other variant are refused. Every size is checked
// against the bytes present before anything is allocated.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/d3dx9/image.h"

namespace platform::d3dx9 {
namespace {

constexpr std::size_t HeaderBytes = 128;  // "DDS " and the 124-byte header

constexpr DWORD FlagMipMapCount = 0x20000;
constexpr DWORD PfAlphaPixels = 0x1;
constexpr DWORD PfAlpha = 0x2;
constexpr DWORD PfFourCc = 0x4;
constexpr DWORD PfRgb = 0x40;
constexpr DWORD PfLuminance = 0x20000;
constexpr DWORD Caps2CubeMap = 0x200;
constexpr DWORD Caps2Volume = 0x200000;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// Four bytes must be readable at p; DecodeDds calls it only after checking that the whole header
// is there.
DWORD Read32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

struct MaskFormat {
    UINT bits;
    DWORD r, g, b, a;
};

// The stored format these masks name on the device, or D3DFMT_UNKNOWN.
D3DFORMAT FormatOfMasks(const MaskFormat& m, bool luminance) {
    // A luminance file keeps its grey level in the red mask, which no entry below describes, so it
    // is decoded but has no stored format.
    if (luminance) return D3DFMT_UNKNOWN;
    struct Known {
        D3DFORMAT format;
        MaskFormat masks;
    };
    static constexpr Known known[] = {
        {D3DFMT_A8R8G8B8, {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {D3DFMT_X8R8G8B8, {32, 0xFF0000, 0xFF00, 0xFF, 0}},
        {D3DFMT_R5G6B5, {16, 0xF800, 0x7E0, 0x1F, 0}},
        {D3DFMT_A1R5G5B5, {16, 0x7C00, 0x3E0, 0x1F, 0x8000}},
        {D3DFMT_X1R5G5B5, {16, 0x7C00, 0x3E0, 0x1F, 0}},
        {D3DFMT_A4R4G4B4, {16, 0xF00, 0xF0, 0xF, 0xF000}},
        {D3DFMT_X4R4G4B4, {16, 0xF00, 0xF0, 0xF, 0}},
        {D3DFMT_A8, {8, 0, 0, 0, 0xFF}},
    };
    // All five values must agree: the first two entries differ in the alpha mask alone. DecodeDds
    // therefore clears the masks that the flags disown before it calls this.
    for (const Known& k : known)
        if (k.masks.bits == m.bits && k.masks.r == m.r && k.masks.g == m.g && k.masks.b == m.b &&
            k.masks.a == m.a)
            return k.format;
    return D3DFMT_UNKNOWN;
}

// One channel of a texel scaled to 8 bits; `fill` when the mask is empty.
BYTE Channel(DWORD texel, DWORD mask, BYTE fill) {
    if (!mask) return fill;
    // Rescales with rounding to nearest. For the mask 0xF800 the shift is 11 and maxValue 31, so a
    // stored 16 gives (16 * 255 + 15) / 31 = 132. The 64-bit types keep v * 255 from overflowing
    // when a mask is wider than 24 bits.
    int shift = std::countr_zero(mask);
    std::uint64_t maxValue = mask >> shift;
    std::uint64_t v = (texel & mask) >> shift;
    return BYTE((v * 255 + maxValue / 2) / maxValue);
}

// Rows are read back to back with no padding, which matches the pitch DecodeDds works out for
// masked files; src must hold width * height * bits / 8 bytes. Texels come out in blue, green,
// red, alpha order.
void DecodeMasked(const MaskFormat& m, bool luminance, const BYTE* src, UINT width, UINT height,
                  Image* out) {
    *out = Image(width, height);
    UINT bytes = m.bits / 8;
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x, src += bytes) {
            DWORD texel = 0;
            for (UINT i = 0; i < bytes; ++i) texel |= DWORD(src[i]) << (8 * i);
            BYTE* d = out->At(x, y);
            if (luminance) {
                BYTE l = Channel(texel, m.r, 0);
                d[0] = d[1] = d[2] = l;
            } else {
                d[0] = Channel(texel, m.b, 0);
                d[1] = Channel(texel, m.g, 0);
                d[2] = Channel(texel, m.r, 0);
            }
            d[3] = Channel(texel, m.a, 255);
        }
    }
}

}  // namespace

HRESULT DecodeDds(const BYTE* data, std::size_t size, ImageFile* out) {
    *out = ImageFile{};
    if (size < HeaderBytes || std::memcmp(data, "DDS ", 4) != 0) return D3DXERR_INVALIDDATA;
    const BYTE* h = data + 4;
    // Offsets from h skip the four magic bytes. These two fields hold the sizes of the header and
    // of the pixel format inside it.
    if (Read32(h) != 124 || Read32(h + 72) != 32) return D3DXERR_INVALIDDATA;
    DWORD flags = Read32(h + 4);
    UINT height = Read32(h + 8);
    UINT width = Read32(h + 12);
    UINT mipCount = (flags & FlagMipMapCount) ? Read32(h + 24) : 1;
    DWORD pfFlags = Read32(h + 76);
    DWORD fourCc = Read32(h + 80);
    MaskFormat masks{Read32(h + 84), Read32(h + 88), Read32(h + 92), Read32(h + 96),
                     Read32(h + 100)};
    DWORD caps2 = Read32(h + 108);

    if (width == 0 || height == 0 || width > limits::MaxImageSide || height > limits::MaxImageSide)
        return D3DXERR_INVALIDDATA;
    if (caps2 & (Caps2CubeMap | Caps2Volume)) return D3DXERR_INVALIDDATA;
    // A count of 0 becomes 1, and one beyond the full chain is cut to it.
    mipCount = std::max(1u, std::min(mipCount, FullChainLevels(width, height)));

    D3DFORMAT stored = D3DFMT_UNKNOWN;
    bool luminance = (pfFlags & PfLuminance) != 0;
    bool hasAlpha = false;
    if (pfFlags & PfFourCc) {
        if (fourCc == D3DFMT_DXT1 || fourCc == D3DFMT_DXT3 || fourCc == D3DFMT_DXT5)
            stored = D3DFORMAT(fourCc);
        else
            return D3DXERR_INVALIDDATA;
        // DXT1 counts too, since its blocks can hold transparent texels.
        hasAlpha = true;
    } else if (pfFlags & (PfRgb | PfLuminance | PfAlpha)) {
        if (masks.bits != 8 && masks.bits != 16 && masks.bits != 24 && masks.bits != 32)
            return D3DXERR_INVALIDDATA;
        // A mask counts only if its flag is set; with PfAlpha the colour masks go as well, so an
        // 8-bit alpha file can match D3DFMT_A8.
        if (!(pfFlags & (PfAlphaPixels | PfAlpha))) masks.a = 0;
        if (pfFlags & PfAlpha) masks.r = masks.g = masks.b = 0;
        hasAlpha = masks.a != 0;
        stored = FormatOfMasks(masks, luminance);
    } else {
        return D3DXERR_INVALIDDATA;
    }

    std::size_t offset = HeaderBytes;
    for (UINT level = 0; level < mipCount; ++level) {
        UINT w = std::max(1u, width >> level);
        UINT hgt = std::max(1u, height >> level);
        std::size_t pitch, rows;
        if (IsCompressedFormat(stored)) {
            pitch = FormatPitch(stored, w);
            rows = FormatRows(stored, hgt);
        } else {
            pitch = std::size_t(w) * (masks.bits / 8);
            rows = hgt;
        }
        std::size_t bytes = pitch * rows;
        // offset never passes size, so the subtraction cannot wrap. With 32-bit texels a 4x4 image
        // has levels of 64, 16 and 4 bytes: a 210-byte file ends two bytes into the last one, and
        // the result has two levels.
        if (bytes > size - offset) {
            // A file cut short keeps the levels it holds in full; without level 0 it is invalid.
            if (level == 0) return D3DXERR_INVALIDDATA;
            break;
        }
        const BYTE* src = data + offset;
        Image image;
        if (IsCompressedFormat(stored))
            DecodePixels(stored, src, pitch, w, hgt, &image);
        else
            DecodeMasked(masks, luminance, src, w, hgt, &image);
        out->levels.push_back(std::move(image));
        // Either empty or parallel to levels: the raw bytes are kept only when they are in a
        // format the device can store.
        if (stored != D3DFMT_UNKNOWN) out->storedLevels.emplace_back(src, src + bytes);
        offset += bytes;
    }

    out->hasAlpha = hasAlpha;
    out->info.Width = width;
    out->info.Height = height;
    out->info.Depth = 1;
    out->info.MipLevels = UINT(out->levels.size());
    out->info.Format = stored != D3DFMT_UNKNOWN ? stored
                       : hasAlpha               ? D3DFMT_A8R8G8B8
                                                : D3DFMT_X8R8G8B8;
    out->info.ResourceType = D3DRTYPE_TEXTURE;
    out->info.ImageFileFormat = D3DXIFF_DDS;
    return D3D_OK;
}

}  // namespace platform::d3dx9
