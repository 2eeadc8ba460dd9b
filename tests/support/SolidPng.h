// A PNG of one colour written row by row through zlib, for tests that need a large picture
// without holding its pixels (an 8192 x 8192 picture deflates to a few hundred kilobytes).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// One chunk (length, type, data, CRC) at the end of png.
inline void AppendPngChunk(std::vector<std::uint8_t>& png, const char* type,
                           const std::vector<std::uint8_t>& data) {
    const auto n = std::uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(n >> s));
    const std::size_t start = png.size();
    for (int i = 0; i < 4; ++i) png.push_back(std::uint8_t(type[i]));
    png.insert(png.end(), data.begin(), data.end());
    const auto crc = std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start)));
    for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(crc >> s));
}

// 8-bit RGB, `side` pixels square.
inline std::vector<std::uint8_t> SolidPng(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        AppendPngChunk(png, type, data);
    };
    std::vector<std::uint8_t> header;
    for (int i = 0; i < 2; ++i)
        for (int s = 24; s >= 0; s -= 8) header.push_back(std::uint8_t(side >> s));
    for (std::uint8_t v : {8, 2, 0, 0, 0}) header.push_back(v);  // 8-bit RGB, not interlaced
    chunk("IHDR", header);
    std::vector<std::uint8_t> row(1 + std::size_t(side) * 3);  // filter 0, then the pixels
    for (int x = 0; x < side; ++x) {
        row[1 + 3 * std::size_t(x)] = r;
        row[2 + 3 * std::size_t(x)] = g;
        row[3 + 3 * std::size_t(x)] = b;
    }
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<std::uint8_t> deflated, out(1 << 16);
    for (int y = 0; y <= side; ++y) {
        z.next_in = y < side ? row.data() : nullptr;
        z.avail_in = y < side ? uInt(row.size()) : 0;
        const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            const std::size_t made = out.size() - z.avail_out;
            deflated.resize(deflated.size() + made);
            std::copy(out.begin(), out.begin() + std::ptrdiff_t(made),
                      deflated.end() - std::ptrdiff_t(made));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return png;
}

// 8-bit RGBA of w x h pixels given as ARGB, row by row from the top.
inline std::vector<std::uint8_t> PixelsPng(int w, int h, const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        AppendPngChunk(png, type, data);
    };
    std::vector<std::uint8_t> header;
    for (int side : {w, h})
        for (int s = 24; s >= 0; s -= 8) header.push_back(std::uint8_t(side >> s));
    for (std::uint8_t v : {8, 6, 0, 0, 0}) header.push_back(v);  // 8-bit RGBA, not interlaced
    chunk("IHDR", header);
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // filter 0
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = argb[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            for (int s : {16, 8, 0, 24}) raw.push_back(std::uint8_t(c >> s));
        }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> deflated(size);
    compress2(deflated.data(), &size, raw.data(), uLong(raw.size()), 1);
    deflated.resize(size);
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return png;
}

}  // namespace test_support
