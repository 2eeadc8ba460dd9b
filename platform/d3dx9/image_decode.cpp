// Image files to pixels: DDS through our own reader, JPEG through libjpeg-turbo, PNG, BMP,
// TGA and GIF through stb_image, whose size limit is set to ours so that a hostile header
// cannot ask for a huge buffer.
#include <climits>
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

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

}  // namespace

HRESULT DecodeImageFile(const void* data, std::size_t size, ImageFile* out) {
    *out = ImageFile{};
    if (!data || size == 0) return D3DXERR_INVALIDDATA;
    const auto* bytes = static_cast<const BYTE*>(data);
    D3DXIMAGE_FILEFORMAT kind = Sniff(bytes, size);
    if (kind == D3DXIFF_DDS) return DecodeDds(bytes, size, out);
    if (kind == D3DXIFF_JPG) {
        Image image;
        if (!DecodeJpeg(bytes, size, &image)) return D3DXERR_INVALIDDATA;
        out->info = {image.width, image.height, 1, 1, D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_JPG};
        out->levels.push_back(std::move(image));
        return D3D_OK;
    }
    if (size > std::size_t(INT_MAX)) return D3DXERR_INVALIDDATA;

    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels)) return D3DXERR_INVALIDDATA;
    if (w <= 0 || h <= 0 || UINT(w) > limits::MaxImageSide || UINT(h) > limits::MaxImageSide)
        return D3DXERR_INVALIDDATA;
    std::unique_ptr<stbi_uc, StbFree> rgba(stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4));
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
