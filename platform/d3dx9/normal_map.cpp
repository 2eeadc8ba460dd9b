// Normal maps from height images: central differences with wrapped edges, the normal
// (-A dh/du, -A dh/dv, 1) normalised and stored as (n + 1) / 2, alpha 1.
#include <cmath>

#include "platform/d3dx9/image.h"

namespace platform::d3dx9 {
namespace {

// Builds a normal map from one channel of a height image: ComputeNormalMap reads each texel's four
// neighbours through Height, which scales them to 0..1, and stores the resulting unit vector
// through Encode.
float Height(const Image& image, UINT x, UINT y, DWORD channel) {
    const BYTE* p = image.At(x, y);
    switch (channel) {
        case D3DX_CHANNEL_BLUE:
            return p[0] / 255.0f;
        case D3DX_CHANNEL_GREEN:
            return p[1] / 255.0f;
        case D3DX_CHANNEL_ALPHA:
            return p[3] / 255.0f;
        case D3DX_CHANNEL_LUMINANCE:
            return (0.2125f * p[2] + 0.7154f * p[1] + 0.0721f * p[0]) / 255.0f;
        default:
            return p[2] / 255.0f;
    }
}

// Maps -1..1 to 0..255. Zero lands on 127.5, which lround takes up to 128, so flat ground is
// stored as blue 255, green 128, red 128.
BYTE Encode(float v) { return BYTE(std::lround((v + 1.0f) * 0.5f * 255.0f)); }

}  // namespace

Image ComputeNormalMap(const Image& heights, DWORD channel, float amplitude) {
    Image out(heights.width, heights.height);
    const UINT w = heights.width, h = heights.height;
    for (UINT y = 0; y < h; ++y) {
        for (UINT x = 0; x < w; ++x) {
            // Adding w - 1 instead of subtracting 1 keeps the unsigned column from going below
            // zero: with w = 4, x = 0 reads column 3.
            float du = (Height(heights, (x + 1) % w, y, channel) -
                        Height(heights, (x + w - 1) % w, y, channel)) *
                       0.5f;
            float dv = (Height(heights, x, (y + 1) % h, channel) -
                        Height(heights, x, (y + h - 1) % h, channel)) *
                       0.5f;
            float nx = -amplitude * du, ny = -amplitude * dv, nz = 1.0f;
            // nz is 1, so the length is at least 1 and the divisions below cannot be by zero.
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            BYTE* d = out.At(x, y);
            d[0] = Encode(nz / len);
            d[1] = Encode(ny / len);
            d[2] = Encode(nx / len);
            d[3] = 255;
        }
    }
    return out;
}

}  // namespace platform::d3dx9
