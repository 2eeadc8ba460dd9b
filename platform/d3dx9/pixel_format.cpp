// Pixel formats the texture functions convert between: 32- and 16-bit RGB with and without
// alpha, A8, and the DXT1/3/5 block formats (4x4 texels per block). DXT1 keeps one bit of
// alpha: texels with alpha below 128 become the block's transparent black.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/d3dx9/image.h"

namespace platform::d3dx9 {
namespace {

// Converts images of 8-bit B, G, R, A texels to and from the stored bytes of a D3DFORMAT.
// EncodePixels and DecodePixels are the entry points: block formats go on to EncodeBlocks and
// DecodeBlocks, which treat each 4x4 block as a colour block preceded, outside DXT1, by eight
// bytes of alpha; other formats are converted texel by texel. FormatPitch and FormatRows give the
// tight layout from which a caller sizes its buffer. Encoder and decoder share the palette
// helpers, so indices are chosen against the very values that decoding yields. Nothing is kept
// between calls.
struct Rgb {
    int r, g, b;
};

WORD Pack565(Rgb c) {
    // Adding 127 before dividing by 255 rounds to nearest: red 128 gives (3968 + 127) / 255 = 16.
    return WORD(((c.r * 31 + 127) / 255) << 11 | ((c.g * 63 + 127) / 255) << 5 |
                ((c.b * 31 + 127) / 255));
}

Rgb Unpack565(WORD v) {
    int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    // The top bits are repeated in the low ones so that both ends of the range are exact: red 31
    // becomes 248 | 7 = 255, and 0 stays 0.
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

// Weighted average, rounded to nearest by the n / 2 term: 255 and 0 with weights 2 and 1 give (510
// + 1) / 3 = 170.
Rgb Mix(Rgb a, Rgb b, int wa, int wb) {
    int n = wa + wb;
    return {(a.r * wa + b.r * wb + n / 2) / n, (a.g * wa + b.g * wb + n / 2) / n,
            (a.b * wa + b.b * wb + n / 2) / n};
}

int Distance(Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The palette of a colour block; `threeColour` blocks have transparent black as entry 3.
std::array<Rgb, 4> Palette(WORD c0, WORD c1, bool threeColour) {
    Rgb a = Unpack565(c0), b = Unpack565(c1);
    if (threeColour) return {a, b, Mix(a, b, 1, 1), Rgb{0, 0, 0}};
    return {a, b, Mix(a, b, 2, 1), Mix(a, b, 1, 2)};
}

// Encodes 16 texels (B, G, R, A each). With `punchThrough`, texels whose alpha is below
// 128 are written as the transparent entry.
void EncodeColourBlock(const BYTE texels[16][4], bool punchThrough, BYTE* out) {
    bool transparent[16];
    bool anyTransparent = false;
    float mean[3] = {0, 0, 0};
    int opaque = 0;
    for (int i = 0; i < 16; ++i) {
        // Without punchThrough no texel is left out, as DXT3 and DXT5 keep alpha in a block of its
        // own.
        transparent[i] = punchThrough && texels[i][3] < 128;
        anyTransparent |= transparent[i];
        if (transparent[i]) continue;
        // Texels are B, G, R while mean, covariance and axis are R, G, B, hence the index 2 - c.
        for (int c = 0; c < 3; ++c) mean[c] += texels[i][2 - c];
        ++opaque;
    }
    WORD c0 = 0, c1 = 0;
    // When every texel is transparent the endpoints stay 0 and equal, which selects three-colour
    // mode, and each index becomes 3.
    if (opaque > 0) {
        for (float& m : mean) m /= float(opaque);
        // The principal axis of the colours, by a few power iterations on their covariance.
        float cov[3][3] = {};
        for (int i = 0; i < 16; ++i) {
            if (transparent[i]) continue;
            float d[3];
            for (int c = 0; c < 3; ++c) d[c] = float(texels[i][2 - c]) - mean[c];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) cov[a][b] += d[a] * d[b];
        }
        float axis[3] = {1, 1, 1};
        for (int iter = 0; iter < 8; ++iter) {
            float next[3];
            for (int a = 0; a < 3; ++a)
                next[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
            float len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
            // A block of one colour has zero covariance; stopping here avoids dividing by zero and
            // keeps the last axis.
            if (len < 1e-6f) break;
            for (int a = 0; a < 3; ++a) axis[a] = next[a] / len;
        }
        float lo = 1e30f, hi = -1e30f;
        int loIndex = 0, hiIndex = 0;
        for (int i = 0; i < 16; ++i) {
            if (transparent[i]) continue;
            float t = 0;
            for (int c = 0; c < 3; ++c) t += (float(texels[i][2 - c]) - mean[c]) * axis[c];
            if (t < lo) lo = t, loIndex = i;
            if (t > hi) hi = t, hiIndex = i;
        }
        // The endpoints are the real texels lying furthest apart along the axis, not points on the
        // axis itself.
        c0 = Pack565({texels[hiIndex][2], texels[hiIndex][1], texels[hiIndex][0]});
        c1 = Pack565({texels[loIndex][2], texels[loIndex][1], texels[loIndex][0]});
    }
    // Four-colour blocks need c0 > c1, three-colour blocks c0 <= c1.
    if (anyTransparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    // After the swap, an opaque block is three-colour only when c0 == c1. Its first three entries
    // are then equal and the strict comparison below settles on index 0, which means the same
    // colour in either mode, so DXT3 and DXT5 decode it correctly too.
    bool threeColour = c0 <= c1;
    std::array<Rgb, 4> palette = Palette(c0, c1, threeColour);
    DWORD indices = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 3;
        if (!transparent[i]) {
            Rgb t{texels[i][2], texels[i][1], texels[i][0]};
            // Entry 3 of a three-colour block decodes as transparent, so an opaque texel must not
            // pick it, even if black is nearest.
            int usable = threeColour ? 3 : 4;
            int bestDistance = 1 << 30;
            for (int p = 0; p < usable; ++p) {
                int d = Distance(t, palette[p]);
                if (d < bestDistance) bestDistance = d, best = p;
            }
        }
        // Two bits per texel, the first texel in the lowest bits; DecodeColourBlock relies on the
        // same order.
        indices |= DWORD(best) << (2 * i);
    }
    out[0] = BYTE(c0), out[1] = BYTE(c0 >> 8), out[2] = BYTE(c1), out[3] = BYTE(c1 >> 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = BYTE(indices >> (8 * i));
}

// DXT3 and DXT5 colour blocks always use four colours.
void DecodeColourBlock(const BYTE* in, bool allowThreeColour, BYTE texels[16][4]) {
    WORD c0 = WORD(in[0] | in[1] << 8), c1 = WORD(in[2] | in[3] << 8);
    bool threeColour = allowThreeColour && c0 <= c1;
    std::array<Rgb, 4> palette = Palette(c0, c1, threeColour);
    DWORD indices = DWORD(in[4]) | DWORD(in[5]) << 8 | DWORD(in[6]) << 16 | DWORD(in[7]) << 24;
    for (int i = 0; i < 16; ++i) {
        int p = (indices >> (2 * i)) & 3;
        texels[i][0] = BYTE(palette[p].b);
        texels[i][1] = BYTE(palette[p].g);
        texels[i][2] = BYTE(palette[p].r);
        texels[i][3] = threeColour && p == 3 ? 0 : 255;
    }
}

// The order of the endpoints selects the mode. With a0 > a1 six values are interpolated between
// them: 255 and 0 give p[2] = (6 * 255 + 3) / 7 = 219, down to p[7] = 36. Otherwise only four are,
// and entries 6 and 7 are fixed at 0 and 255.
std::array<int, 8> AlphaPalette(int a0, int a1) {
    std::array<int, 8> p{a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) p[1 + i] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i < 5; ++i) p[1 + i] = ((5 - i) * a0 + i * a1 + 2) / 5;
        p[6] = 0;
        p[7] = 255;
    }
    return p;
}

// Storing the highest alpha first selects the mode with six interpolated values. If all alphas are
// equal the search is skipped: every index stays 0, which is the first endpoint and so exact.
void EncodeAlphaBlock(const BYTE texels[16][4], BYTE* out) {
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i)
        lo = std::min<int>(lo, texels[i][3]), hi = std::max<int>(hi, texels[i][3]);
    std::array<int, 8> palette = AlphaPalette(hi, lo);
    std::uint64_t bits = 0;
    for (int i = 0; i < 16 && hi != lo; ++i) {
        int best = 0;
        for (int p = 1; p < 8; ++p)
            if (std::abs(palette[p] - texels[i][3]) < std::abs(palette[best] - texels[i][3]))
                best = p;
        bits |= std::uint64_t(best) << (3 * i);
    }
    out[0] = BYTE(hi);
    out[1] = BYTE(lo);
    for (int i = 0; i < 6; ++i) out[2 + i] = BYTE(bits >> (8 * i));
}

// The 48 index bits are gathered into one integer first, because 3-bit indices straddle byte
// boundaries.
void DecodeAlphaBlock(const BYTE* in, BYTE texels[16][4]) {
    std::array<int, 8> palette = AlphaPalette(in[0], in[1]);
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t(in[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) texels[i][3] = BYTE(palette[(bits >> (3 * i)) & 7]);
}

// Meaningful for the block formats only; everything but DXT1 is counted as 16 bytes.
std::size_t BlockBytes(D3DFORMAT format) { return format == D3DFMT_DXT1 ? 8 : 16; }

void EncodeBlocks(const Image& image, D3DFORMAT format, BYTE* dst, std::size_t pitch) {
    for (UINT by = 0; by < (image.height + 3) / 4; ++by) {
        BYTE* row = dst + by * pitch;
        for (UINT bx = 0; bx < (image.width + 3) / 4; ++bx) {
            // Texels past the edge repeat the last row and column.
            BYTE texels[16][4];
            for (int i = 0; i < 16; ++i) {
                // For a width of 6, the second block wants columns 4 to 7 and gets 4, 5, 5, 5. An
                // empty image has no blocks, so width - 1 is never taken from 0.
                UINT x = std::min(bx * 4 + (i & 3), image.width - 1);
                UINT y = std::min(by * 4 + (i >> 2), image.height - 1);
                std::memcpy(texels[i], image.At(x, y), 4);
            }
            BYTE* block = row + bx * BlockBytes(format);
            if (format == D3DFMT_DXT1) {
                EncodeColourBlock(texels, true, block);
            } else if (format == D3DFMT_DXT3) {
                // DXT3 alpha is 4 bits per texel, the even texel in the low half: 128 becomes
                // (1920 + 127) / 255 = 8, which DecodeBlocks turns into 8 * 17 = 136.
                for (int i = 0; i < 8; ++i)
                    block[i] = BYTE((texels[2 * i][3] * 15 + 127) / 255 |
                                    ((texels[2 * i + 1][3] * 15 + 127) / 255) << 4);
                EncodeColourBlock(texels, false, block + 8);
            } else {
                EncodeAlphaBlock(texels, block);
                EncodeColourBlock(texels, false, block + 8);
            }
        }
    }
}

void DecodeBlocks(D3DFORMAT format, const BYTE* src, std::size_t pitch, Image* out) {
    for (UINT by = 0; by < (out->height + 3) / 4; ++by) {
        const BYTE* row = src + by * pitch;
        for (UINT bx = 0; bx < (out->width + 3) / 4; ++bx) {
            const BYTE* block = row + bx * BlockBytes(format);
            BYTE texels[16][4];
            if (format == D3DFMT_DXT1) {
                DecodeColourBlock(block, true, texels);
            } else {
                // The colour block must be decoded first: it sets every alpha to 255, which the
                // alpha block then overwrites.
                DecodeColourBlock(block + 8, false, texels);
                if (format == D3DFMT_DXT3) {
                    for (int i = 0; i < 16; ++i)
                        texels[i][3] = BYTE(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
                } else {
                    DecodeAlphaBlock(block, texels);
                }
            }
            for (int i = 0; i < 16; ++i) {
                UINT x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                // Texels that only pad the last block lie outside the image and are dropped.
                if (x < out->width && y < out->height) std::memcpy(out->At(x, y), texels[i], 4);
            }
        }
    }
}

// 16-bit layouts, bits per channel from the top; a negative alpha width is unused X bits.
struct Packed16 {
    int aBits, rBits, gBits, bBits;
};

// Doubles as the test for a 16-bit format: for any other it returns false and leaves *p as it was.
bool Packed16Of(D3DFORMAT format, Packed16* p) {
    switch (format) {
        case D3DFMT_R5G6B5:
            *p = {0, 5, 6, 5};
            return true;
        case D3DFMT_A1R5G5B5:
            *p = {1, 5, 5, 5};
            return true;
        case D3DFMT_X1R5G5B5:
            *p = {-1, 5, 5, 5};
            return true;
        case D3DFMT_A4R4G4B4:
            *p = {4, 4, 4, 4};
            return true;
        case D3DFMT_X4R4G4B4:
            *p = {-4, 4, 4, 4};
            return true;
        default:
            return false;
    }
}

// Quantise and Expand both round to nearest, so 0 and 255 survive the round trip while values
// between may shift: with 5 bits, 128 is stored as 16 and comes back as 132.
int Quantise(int v, int bits) { return (v * ((1 << bits) - 1) + 127) / 255; }
int Expand(int v, int bits) { return (v * 255 + ((1 << bits) - 1) / 2) / ((1 << bits) - 1); }

}  // namespace

bool IsCompressedFormat(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

bool IsConvertibleFormat(D3DFORMAT format) {
    Packed16 p{};
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8 ||
           IsCompressedFormat(format) || Packed16Of(format, &p);
}

// Bytes in one tightly packed row, which for block formats is a row of blocks: DXT1 at width 5
// needs 2 blocks, 16 bytes. Formats not recognised here count as 4 bytes per texel, so check
// IsConvertibleFormat first.
std::size_t FormatPitch(D3DFORMAT format, UINT width) {
    if (IsCompressedFormat(format)) return std::size_t((width + 3) / 4) * BlockBytes(format);
    if (format == D3DFMT_A8) return width;
    Packed16 p{};
    if (Packed16Of(format, &p)) return std::size_t(width) * 2;
    return std::size_t(width) * 4;
}

UINT FormatRows(D3DFORMAT format, UINT height) {
    return IsCompressedFormat(format) ? (height + 3) / 4 : height;
}

// The format is not checked here: whatever is neither a block format, A8 nor 16-bit is written as
// 32-bit texels. dst must hold FormatRows rows spaced pitch bytes apart.
void EncodePixels(const Image& image, D3DFORMAT format, BYTE* dst, std::size_t pitch) {
    if (IsCompressedFormat(format)) return EncodeBlocks(image, format, dst, pitch);
    Packed16 p{};
    bool packed = Packed16Of(format, &p);
    for (UINT y = 0; y < image.height; ++y) {
        BYTE* row = dst + y * pitch;
        for (UINT x = 0; x < image.width; ++x) {
            const BYTE* s = image.At(x, y);
            if (format == D3DFMT_A8) {
                row[x] = s[3];
            } else if (packed) {
                // A negative width fills the unused bits with ones, -4 giving 15; a width of 0
                // gives 0 and adds nothing.
                int a = p.aBits > 0 ? Quantise(s[3], p.aBits) : (1 << -p.aBits) - 1;
                WORD v = WORD(a << (p.rBits + p.gBits + p.bBits) |
                              Quantise(s[2], p.rBits) << (p.gBits + p.bBits) |
                              Quantise(s[1], p.gBits) << p.bBits | Quantise(s[0], p.bBits));
                row[2 * x] = BYTE(v);
                row[2 * x + 1] = BYTE(v >> 8);
            } else {
                std::memcpy(row + 4 * x, s, 4);
                if (format == D3DFMT_X8R8G8B8) row[4 * x + 3] = 255;
            }
        }
    }
}

// Returns false, with *out untouched, for a format it cannot convert; otherwise *out is replaced
// by a new image. The size of src is not known here, so the caller must make sure it covers all
// the rows.
bool DecodePixels(D3DFORMAT format, const BYTE* src, std::size_t pitch, UINT width, UINT height,
                  Image* out) {
    if (!IsConvertibleFormat(format)) return false;
    *out = Image(width, height);
    if (IsCompressedFormat(format)) {
        DecodeBlocks(format, src, pitch, out);
        return true;
    }
    Packed16 p{};
    bool packed = Packed16Of(format, &p);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = src + y * pitch;
        for (UINT x = 0; x < width; ++x) {
            BYTE* d = out->At(x, y);
            if (format == D3DFMT_A8) {
                d[0] = d[1] = d[2] = 0;
                d[3] = row[x];
            } else if (packed) {
                int v = row[2 * x] | row[2 * x + 1] << 8;
                d[0] = BYTE(Expand(v & ((1 << p.bBits) - 1), p.bBits));
                d[1] = BYTE(Expand((v >> p.bBits) & ((1 << p.gBits) - 1), p.gBits));
                d[2] = BYTE(Expand((v >> (p.bBits + p.gBits)) & ((1 << p.rBits) - 1), p.rBits));
                int shift = p.bBits + p.gBits + p.rBits;
                // Formats without alpha, or with unused bits in its place, read as opaque whatever
                // those bits hold.
                d[3] =
                    p.aBits > 0 ? BYTE(Expand((v >> shift) & ((1 << p.aBits) - 1), p.aBits)) : 255;
            } else {
                std::memcpy(d, row + 4 * x, 4);
                if (format == D3DFMT_X8R8G8B8) d[3] = 255;
            }
        }
    }
    return true;
}

}  // namespace platform::d3dx9
