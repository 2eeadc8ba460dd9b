// The D3DX sizing rules and the resampling filters. The box filter weighs texels by exact
// shared area: along one axis, with the destination texel x covering [x sw, (x+1) sw) and
// the source texel i covering [i dw, (i+1) dw) in units of 1/(sw dw) source texels, the
// integer overlap is the weight, and each destination texel's weights sum to sw.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/d3dx9/image.h"

namespace platform::d3dx9 {
namespace {

struct Tap {
    UINT source;
    std::uint32_t weight;
};

// For each destination texel, the source texels it covers and their overlaps.
std::vector<std::vector<Tap>> BoxTaps(UINT sourceSize, UINT destSize) {
    std::vector<std::vector<Tap>> taps(destSize);
    for (UINT x = 0; x < destSize; ++x) {
        std::uint64_t begin = std::uint64_t(x) * sourceSize, end = begin + sourceSize;
        for (UINT i = UINT(begin / destSize); i < sourceSize && std::uint64_t(i) * destSize < end;
             ++i) {
            std::uint64_t lo = std::max<std::uint64_t>(begin, std::uint64_t(i) * destSize);
            std::uint64_t hi = std::min<std::uint64_t>(end, std::uint64_t(i + 1) * destSize);
            if (hi > lo) taps[x].push_back({i, std::uint32_t(hi - lo)});
        }
    }
    return taps;
}

Image Box(const Image& src, UINT width, UINT height) {
    auto across = BoxTaps(src.width, width);
    auto down = BoxTaps(src.height, height);
    // Horizontal sums first (at most 255 * src.width each), then the vertical ones.
    std::vector<std::uint32_t> rows(std::size_t(width) * src.height * 4);
    for (UINT y = 0; y < src.height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (const Tap& t : across[x]) {
                const BYTE* s = src.At(t.source, y);
                for (int c = 0; c < 4; ++c) sum[c] += s[c] * t.weight;
            }
            std::memcpy(&rows[(std::size_t(y) * width + x) * 4], sum, sizeof(sum));
        }
    }
    Image out(width, height);
    const std::uint64_t total = std::uint64_t(src.width) * src.height;
    // (sum + total / 2) / total, rounded to nearest: a multiply by the reciprocal, then one
    // correction step makes it the exact integer quotient.
    const double reciprocal = 1.0 / double(total);
    auto divide = [&](std::uint64_t n) {
        std::uint64_t q = std::uint64_t(double(n) * reciprocal);
        if (q * total > n)
            --q;
        else if ((q + 1) * total <= n)
            ++q;
        return BYTE(q);
    };
    const std::size_t rowValues = std::size_t(width) * 4;
    std::vector<std::uint64_t> sums(rowValues);
    for (UINT y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), total / 2);
        for (const Tap& t : down[y]) {
            const std::uint32_t* r = &rows[std::size_t(t.source) * rowValues];
            for (std::size_t i = 0; i < rowValues; ++i) sums[i] += std::uint64_t(r[i]) * t.weight;
        }
        BYTE* d = out.At(0, y);
        for (std::size_t i = 0; i < rowValues; ++i) d[i] = divide(sums[i]);
    }
    return out;
}

Image Point(const Image& src, UINT width, UINT height) {
    Image out(width, height);
    for (UINT y = 0; y < height; ++y) {
        UINT sy = UINT((std::uint64_t(2 * y + 1) * src.height) / (2ull * height));
        for (UINT x = 0; x < width; ++x) {
            UINT sx = UINT((std::uint64_t(2 * x + 1) * src.width) / (2ull * width));
            std::memcpy(out.At(x, y), src.At(sx, sy), 4);
        }
    }
    return out;
}

Image TopLeft(const Image& src, UINT width, UINT height) {
    Image out(width, height);
    UINT w = std::min(width, src.width), h = std::min(height, src.height);
    for (UINT y = 0; y < h; ++y) std::memcpy(out.At(0, y), src.At(0, y), std::size_t(w) * 4);
    return out;
}

}  // namespace

UINT NextPowerOfTwo(UINT v) { return v <= 1 ? 1 : std::bit_ceil(v); }

UINT FullChainLevels(UINT width, UINT height) {
    return UINT(std::bit_width(std::max({width, height, 1u})));
}

UINT ResolveSide(UINT requested, UINT imageSide) {
    return requested == 0 || requested == D3DX_DEFAULT ? NextPowerOfTwo(imageSide) : requested;
}

UINT ResolveLevels(UINT requested, UINT width, UINT height) {
    UINT full = FullChainLevels(width, height);
    return requested == 0 || requested == D3DX_DEFAULT ? full : std::min(requested, full);
}

bool IsKnownFilter(DWORD filter) {
    if (filter == D3DX_DEFAULT) return true;
    DWORD kind = filter & 0xFF;
    return kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_TRIANGLE ||
           kind == D3DX_FILTER_BOX;
}

Image Resample(const Image& src, UINT width, UINT height, DWORD filter) {
    DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter & 0xFF;
    if (src.width == width && src.height == height) return src;
    if (kind == D3DX_FILTER_NONE || src.width == 0 || src.height == 0)
        return TopLeft(src, width, height);
    if (kind == D3DX_FILTER_POINT) return Point(src, width, height);
    return Box(src, width, height);
}

std::vector<Image> BuildMipChain(const Image& top, UINT levels) {
    std::vector<Image> chain;
    chain.push_back(top);
    for (UINT i = 1; i < levels; ++i) {
        const Image& prev = chain.back();
        chain.push_back(Box(prev, std::max(1u, prev.width / 2), std::max(1u, prev.height / 2)));
    }
    return chain;
}

void ApplyColorKey(Image& image, D3DCOLOR key) {
    if (key == 0) return;
    const BYTE k[4] = {BYTE(key), BYTE(key >> 8), BYTE(key >> 16), BYTE(key >> 24)};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        if (std::memcmp(&image.pixels[i], k, 4) == 0) std::memset(&image.pixels[i], 0, 4);
}

}  // namespace platform::d3dx9
