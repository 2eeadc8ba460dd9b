// Image files to pixels: DDS through our own reader, JPEG through libjpeg-turbo, PNG, BMP,
// TGA and GIF through stb_image, whose size limit is set to ours so that a hostile header
// cannot ask for a huge buffer.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/d3dx9/image.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#define STBI_NO_FAILURE_STRINGS
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace platform::d3dx9 {
namespace {

static_assert(STBI_MAX_DIMENSIONS == limits::MaxImageSide);

bool StartsWith(const BYTE* data, std::size_t size, const char* magic) {
    std::size_t n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
}

// TGA files carry no signature; whatever is not one of the others is tried as TGA.
D3DXIMAGE_FILEFORMAT Sniff(const BYTE* data, std::size_t size) {
    if (StartsWith(data, size, "\x89PNG")) return D3DXIFF_PNG;
    if (StartsWith(data, size, "\xFF\xD8")) return D3DXIFF_JPG;
    if (StartsWith(data, size, "BM")) return D3DXIFF_BMP;
    if (StartsWith(data, size, "GIF8")) return D3DXIFF_GIF;
    if (StartsWith(data, size, "DDS ")) return D3DXIFF_DDS;
    return D3DXIFF_TGA;
}

std::uint64_t Le16(const BYTE* p) { return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8; }
std::uint64_t Le32(const BYTE* p) { return Le16(p) | Le16(p + 2) << 16; }

// Skips GIF data sub-blocks (a length byte, that many bytes, up to a zero length); false
// when the file ends first.
bool SkipSubBlocks(const BYTE* d, std::size_t size, std::uint64_t& at) {
    for (;;) {
        if (at >= size) return false;
        std::uint64_t n = d[at++];
        if (n == 0) return true;
        at += n;
    }
}

std::uint64_t Be32(const BYTE* p) {
    return std::uint64_t(p[0]) << 24 | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 8 | p[3];
}

// stb_image reads zeros past the end of BMP, TGA and GIF data, so a file cut short (or a
// tiny file declaring a huge image) would decode as a picture, and it allocates what a PNG
// chunk header claims before reading it. Refuse files too short to hold what their headers
// declare.
bool HoldsDeclaredPixels(D3DXIMAGE_FILEFORMAT kind, const BYTE* d, std::size_t size) {
    if (kind == D3DXIFF_PNG) {
        // Chunks of length, type, data and CRC, each complete, up to IEND.
        for (std::uint64_t at = 8;;) {
            if (at + 12 > size) return false;
            std::uint64_t length = Be32(d + at);
            if (length > size - at - 12) return false;
            if (std::memcmp(d + at + 4, "IEND", 4) == 0) return true;
            at += 12 + length;
        }
    }
    if (kind == D3DXIFF_GIF) {
        // Header and screen descriptor, colour table, then extensions up to the first
        // image, whose descriptor, colour table and data must all be there.
        if (size < 13) return false;
        std::uint64_t at = 13;
        if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
        for (;;) {
            if (at >= size) return false;
            BYTE block = d[at++];
            if (block == 0x21) {
                ++at;  // the extension's label
                if (!SkipSubBlocks(d, size, at)) return false;
            } else if (block == 0x2C) {
                if (at + 9 > size) return false;
                BYTE flags = d[at + 8];
                at += 9;
                if (flags & 0x80) at += 3u << ((flags & 7) + 1);
                ++at;  // the LZW code size
                return SkipSubBlocks(d, size, at);
            } else {
                return false;
            }
        }
    }
    if (kind == D3DXIFF_TGA) {
        if (size < 18) return false;
        std::uint64_t pixels = Le16(d + 12) * Le16(d + 14);
        std::uint64_t bytesPerPixel = (std::uint64_t(d[16]) + 7) / 8;
        std::uint64_t offset =
            18 + d[0] + (d[1] ? Le16(d + 5) * ((std::uint64_t(d[7]) + 7) / 8) : 0);
        if (d[2] >= 1 && d[2] <= 3) return offset + pixels * bytesPerPixel <= size;
        if (d[2] < 9 || d[2] > 11) return true;  // stb refuses other kinds itself
        // Run-length packets: a count byte, then one texel for a run or `count` raw texels.
        std::uint64_t at = offset;
        for (std::uint64_t done = 0; done < pixels;) {
            if (at >= size) return false;
            std::uint64_t count = (d[at] & 0x7F) + 1;
            at += 1 + ((d[at] & 0x80) ? 1 : count) * bytesPerPixel;
            done += count;
        }
        return at <= size;
    }
    if (kind == D3DXIFF_BMP) {
        if (size < 30) return false;
        std::uint64_t headerSize = Le32(d + 14);
        std::uint64_t width, height, bits, compression = 0;
        if (headerSize == 12) {
            width = Le16(d + 18), height = Le16(d + 20), bits = Le16(d + 24);
        } else {
            if (size < 34) return false;
            width = Le32(d + 18), bits = Le16(d + 28), compression = Le32(d + 30);
            std::int32_t h = std::int32_t(Le32(d + 22));
            height = h < 0 ? std::uint64_t(-std::int64_t(h)) : std::uint64_t(h);
        }
        if (compression != 0 && compression != 3 && compression != 6)
            return true;  // stb refuses these itself
        std::uint64_t stride = (width * bits + 31) / 32 * 4;
        std::uint64_t offset = std::max<std::uint64_t>(Le32(d + 10), 14 + headerSize);
        return offset + stride * height <= size;
    }
    return true;
}

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// The frame header of a baseline, extended or progressive JPEG (the kinds the decoder reads):
// its width and height. False when the markers end or break before one.
bool JpegFrameSize(const BYTE* d, std::size_t size, UINT& w, UINT& h) {
    std::size_t at = 2;  // past the start of image
    while (at + 4 <= size) {
        if (d[at] != 0xFF) return false;
        const BYTE marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(d[at + 2]) << 8 | d[at + 3];
        if (length < 2) return false;
        if (marker >= 0xC0 && marker <= 0xC2) {
            if (at + 9 > size || length < 7) return false;
            h = UINT(d[at + 5]) << 8 | d[at + 6];
            w = UINT(d[at + 7]) << 8 | d[at + 8];
            return w > 0 && h > 0;
        }
        if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;  // lossless or arithmetic coding: not decoded
        at += 2 + length;
    }
    return false;
}

}  // namespace

HRESULT ReadImageInfo(const void* data, std::size_t size, D3DXIMAGE_INFO* out) {
    *out = D3DXIMAGE_INFO{};
    if (!data || size == 0) return D3DXERR_INVALIDDATA;
    const auto* bytes = static_cast<const BYTE*>(data);
    const D3DXIMAGE_FILEFORMAT kind = Sniff(bytes, size);
    UINT w = 0, h = 0;
    bool alpha = false;
    if (kind == D3DXIFF_DDS) {
        ImageFile file;
        const HRESULT hr = DecodeDds(bytes, size, &file);
        if (SUCCEEDED(hr)) *out = file.info;
        return hr;
    }
    if (kind == D3DXIFF_JPG) {
        if (!JpegFrameSize(bytes, size, w, h)) return D3DXERR_INVALIDDATA;
    } else {
        if (size > std::size_t(INT_MAX)) return D3DXERR_INVALIDDATA;
        int sw = 0, sh = 0, channels = 0;
        if (!stbi_info_from_memory(bytes, int(size), &sw, &sh, &channels) || sw <= 0 || sh <= 0)
            return D3DXERR_INVALIDDATA;
        if (!HoldsDeclaredPixels(kind, bytes, size)) return D3DXERR_INVALIDDATA;
        w = UINT(sw), h = UINT(sh);
        alpha = channels == 2 || channels == 4;
    }
    if (w > limits::MaxImageSide || h > limits::MaxImageSide) return D3DXERR_INVALIDDATA;
    *out = {w, h, 1, 1, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, kind};
    return D3D_OK;
}

HRESULT DecodeImageFile(const void* data, std::size_t size, ImageFile* out) {
    *out = ImageFile{};
    if (!data || size == 0) return D3DXERR_INVALIDDATA;
    const auto* bytes = static_cast<const BYTE*>(data);
    D3DXIMAGE_FILEFORMAT kind = Sniff(bytes, size);
    if (kind == D3DXIFF_DDS) return DecodeDds(bytes, size, out);
    if (kind == D3DXIFF_JPG) {
        Image image;
        if (!DecodeJpeg(bytes, size, &image)) return D3DXERR_INVALIDDATA;
        out->info = {image.width,     image.height,     1,          1,
                     D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_JPG};
        out->levels.push_back(std::move(image));
        return D3D_OK;
    }
    if (size > std::size_t(INT_MAX)) return D3DXERR_INVALIDDATA;

    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels)) return D3DXERR_INVALIDDATA;
    if (w <= 0 || h <= 0 || UINT(w) > limits::MaxImageSide || UINT(h) > limits::MaxImageSide)
        return D3DXERR_INVALIDDATA;
    if (!HoldsDeclaredPixels(kind, bytes, size)) return D3DXERR_INVALIDDATA;
    std::unique_ptr<stbi_uc, StbFree> rgba(
        stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4));
    if (!rgba) return D3DXERR_INVALIDDATA;

    Image image{UINT(w), UINT(h)};
    const stbi_uc* s = rgba.get();
    BYTE* d = image.pixels.data();
    for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
    }
    out->hasAlpha = channels == 2 || channels == 4;
    out->info.Width = UINT(w);
    out->info.Height = UINT(h);
    out->info.Depth = 1;
    out->info.MipLevels = 1;
    out->info.Format = out->hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out->info.ResourceType = D3DRTYPE_TEXTURE;
    out->info.ImageFileFormat = kind;
    out->levels.push_back(std::move(image));
    return D3D_OK;
}

}  // namespace platform::d3dx9
