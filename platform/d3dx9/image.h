// Image work behind the D3DX texture functions, free of any device: decoding image files,
// the D3DX sizing rules, resampling filters, pixel format conversion and normal maps.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/d3dx9/d3dx9tex.h"

namespace platform::d3dx9 {

namespace limits {
// Largest image side accepted from a file (the device's largest texture).
constexpr UINT MaxImageSide = 8192;
}  // namespace limits

// Pixels in the A8R8G8B8 byte order (B, G, R, A), rows top to bottom, tightly packed.
struct Image {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> pixels;

    Image() = default;
    Image(UINT w, UINT h) : width(w), height(h), pixels(std::size_t(w) * h * 4, 0) {}
    BYTE* At(UINT x, UINT y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
    const BYTE* At(UINT x, UINT y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

// A decoded file: level 0 (and, for a DDS file, its further levels) as pixels, plus the
// stored bytes of a DDS file so that a texture of its size and format takes them unchanged.
struct ImageFile {
    D3DXIMAGE_INFO info{};
    bool hasAlpha = false;
    std::vector<Image> levels;
    std::vector<std::vector<BYTE>> storedLevels;  // DDS only, in info.Format
};

// D3D_OK, or D3DXERR_INVALIDDATA for bytes that are not a readable image. Never reads
// outside [data, data + size) and refuses sizes beyond limits::MaxImageSide.
HRESULT DecodeImageFile(const void* data, std::size_t size, ImageFile* out);
// The size, format and kind DecodeImageFile would give, from the file's header alone (a DDS
// file is read whole); D3DXERR_INVALIDDATA where the header already shows it would refuse
// the file. Pixel data the header promises may still fail to decode.
HRESULT ReadImageInfo(const void* data, std::size_t size, D3DXIMAGE_INFO* out);
HRESULT DecodeDds(const BYTE* data, std::size_t size, ImageFile* out);
// Baseline and progressive JPEG, grey or colour; false for anything it cannot decode.
bool DecodeJpeg(const BYTE* data, std::size_t size, Image* out);

UINT NextPowerOfTwo(UINT v);
// The number of levels of a full chain for this size.
UINT FullChainLevels(UINT width, UINT height);
// The D3DX rule for a requested size: 0 or D3DX_DEFAULT gives the image size rounded up to a
// power of two; anything else is taken as it is.
UINT ResolveSide(UINT requested, UINT imageSide);
// 0 or D3DX_DEFAULT give the full chain; larger requests are cut to it.
UINT ResolveLevels(UINT requested, UINT width, UINT height);

// True for the filters these functions know (flags above the low byte are ignored).
bool IsKnownFilter(DWORD filter);
// The image at width x height by the filter: NONE copies into the top-left corner (cropping,
// and transparent black elsewhere), POINT takes the nearest texel, TRIANGLE and BOX average
// by shared area. D3DX_DEFAULT means TRIANGLE.
Image Resample(const Image& src, UINT width, UINT height, DWORD filter);
// Half-size levels below `top`, box-filtered, down to `levels` in all.
std::vector<Image> BuildMipChain(const Image& top, UINT levels);
// Texels equal to the key (A8R8G8B8) become transparent black.
void ApplyColorKey(Image& image, D3DCOLOR key);

// Formats the texture code converts to and from.
bool IsConvertibleFormat(D3DFORMAT format);
bool IsCompressedFormat(D3DFORMAT format);
// The Direct3D row pitch of a level (bytes per row of 4x4 blocks for DXT formats) and the
// number of such rows.
std::size_t FormatPitch(D3DFORMAT format, UINT width);
UINT FormatRows(D3DFORMAT format, UINT height);
// Writes the image into memory of the format laid out with `pitch` bytes per row.
void EncodePixels(const Image& image, D3DFORMAT format, BYTE* dst, std::size_t pitch);
// Reads width x height texels of the format; false for a format it does not read.
bool DecodePixels(D3DFORMAT format, const BYTE* src, std::size_t pitch, UINT width, UINT height,
                  Image* out);

// The normal map of the heights in one channel of `heights` (see d3dx9tex.h).
Image ComputeNormalMap(const Image& heights, DWORD channel, float amplitude);

}  // namespace platform::d3dx9
