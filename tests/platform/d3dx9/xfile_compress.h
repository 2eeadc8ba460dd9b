// Writes the compressed .X forms for the reader's tests: a plain file's body cut into
// blocks, each deflated with the blocks before it as its dictionary, behind the "CK"
// signature; the header's format becomes "tzip" or "bzip".
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace d3dx9_test {

inline void PutU16(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline std::vector<std::uint8_t> CompressX(const std::vector<std::uint8_t>& plain,
                                           std::size_t blockBytes = 32768) {
    if (plain.size() < 16) throw std::invalid_argument("not an .X file");
    std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 16);
    bool text = std::equal(out.begin() + 8, out.begin() + 12, "txt ");
    std::copy_n(text ? "tzip" : "bzip", 4, out.begin() + 8);
    std::uint32_t total = std::uint32_t(plain.size());
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(total >> (8 * i)));
    for (std::size_t at = 16; at < plain.size(); at += blockBytes) {
        std::size_t n = std::min(blockBytes, plain.size() - at);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::size_t dict = std::min<std::size_t>(at - 16, 32768);
        if (dict) deflateSetDictionary(&z, plain.data() + at - dict, uInt(dict));
        std::vector<std::uint8_t> packed(deflateBound(&z, uLong(n)));
        z.next_in = const_cast<Bytef*>(plain.data() + at);
        z.avail_in = uInt(n);
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        PutU16(out, n);
        PutU16(out, packed.size() + 2);
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace d3dx9_test
