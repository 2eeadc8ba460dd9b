/*
 * Translates Direct3D surface formats into the GL values needed to store, upload and sample them,
 * and works out how many bytes a level takes. Three small helpers build constant descriptions that
 * live inside the lookup function, which hands out references to them. The size functions rely
 * only on a description's block size and compressed flag, so they work for any entry.
 */
#include "platform/d3d9/formats.h"

#include <epoxy/gl.h>

namespace platform::d3d9 {
namespace {

// The r, g, b and a arguments name the stored channel or constant that each sampled channel reads;
// they are not bit counts. The compressed and depth flags stay false for the two helpers below to
// set.
FormatInfo Make(unsigned internal, unsigned format, unsigned type, int r, int g, int b, int a,
                unsigned bytes, bool renderable) {
    FormatInfo f;
    f.internalFormat = internal;
    f.uploadFormat = format;
    f.uploadType = type;
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
    f.bytesPerBlock = bytes;
    f.renderable = renderable;
    return f;
}

// Upload format and type are 0 because GL's compressed uploads identify the data by its internal
// format.
FormatInfo Compressed(unsigned internal, unsigned bytes) {
    FormatInfo f = Make(internal, 0, 0, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, bytes, false);
    f.compressed = true;
    return f;
}

// Renderable stays false, as that flag speaks of colour targets only.
FormatInfo Depth(unsigned internal, unsigned format, unsigned type, unsigned bytes) {
    FormatInfo f = Make(internal, format, type, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, bytes, false);
    f.depth = true;
    return f;
}

}  // namespace

// The entries are built once, on the first call, and last until the program exits, so callers may
// keep the reference. Unknown formats yield an entry whose internalFormat is 0, which is the value
// to test for.
const FormatInfo& LookUpFormat(D3DFORMAT format) {
    // Little-endian Direct3D layouts: A8R8G8B8 is the bytes B, G, R, A, which GL reads as
    // GL_BGRA / GL_UNSIGNED_BYTE; the 16-bit ARGB words match GL's *_REV packed types.
    static const FormatInfo none{};
    static const FormatInfo a8r8g8b8 =
        Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, 4, true);
    // The unused byte is stored as alpha, but the swizzle makes sampling return 1 whatever it
    // holds.
    static const FormatInfo x8r8g8b8 =
        Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_RED, GL_GREEN, GL_BLUE, GL_ONE, 4, true);
    // Red is in the top bits here, which is GL's plain packed order, so no reversed type is
    // needed.
    static const FormatInfo r5g6b5 = Make(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RED,
                                          GL_GREEN, GL_BLUE, GL_ONE, 2, true);
    // Blue is in the lowest bits and alpha in bit 15: 0xFC00 is opaque red.
    static const FormatInfo a1r5g5b5 = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
                                            GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, 2, true);
    static const FormatInfo x1r5g5b5 = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
                                            GL_RED, GL_GREEN, GL_BLUE, GL_ONE, 2, true);
    static const FormatInfo a4r4g4b4 = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
                                            GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, 2, false);
    static const FormatInfo x4r4g4b4 = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
                                            GL_RED, GL_GREEN, GL_BLUE, GL_ONE, 2, false);
    // The single byte is kept in red and routed to alpha, while colour samples as black.
    static const FormatInfo a8 =
        Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED, 1, false);
    // Signed bump data: U is the first (low) byte or word.
    static const FormatInfo v8u8 =
        Make(GL_RG8_SNORM, GL_RG, GL_BYTE, GL_RED, GL_GREEN, GL_ONE, GL_ONE, 2, false);
    // The absent blue channel reads as 1, as it does for V8U8.
    static const FormatInfo v16u16 =
        Make(GL_RG16_SNORM, GL_RG, GL_SHORT, GL_RED, GL_GREEN, GL_ONE, GL_ONE, 4, false);
    // The RGBA variant keeps the transparent texels that DXT1 blocks can encode.
    static const FormatInfo dxt1 = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8);
    static const FormatInfo dxt3 = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16);
    static const FormatInfo dxt5 = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16);
    static const FormatInfo d16 =
        Depth(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2);
    static const FormatInfo d24x8 =
        Depth(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4);
    // The only entry that carries stencil bits, hence the combined depth and stencil upload type.
    static const FormatInfo d24s8 =
        Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4);
    static const FormatInfo d32 =
        Depth(GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4);
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return a8r8g8b8;
        case D3DFMT_X8R8G8B8:
            return x8r8g8b8;
        case D3DFMT_R5G6B5:
            return r5g6b5;
        case D3DFMT_A1R5G5B5:
            return a1r5g5b5;
        case D3DFMT_X1R5G5B5:
            return x1r5g5b5;
        case D3DFMT_A4R4G4B4:
            return a4r4g4b4;
        case D3DFMT_X4R4G4B4:
            return x4r4g4b4;
        case D3DFMT_A8:
            return a8;
        case D3DFMT_V8U8:
            return v8u8;
        case D3DFMT_V16U16:
            return v16u16;
        case D3DFMT_DXT1:
            return dxt1;
        case D3DFMT_DXT3:
            return dxt3;
        case D3DFMT_DXT5:
            return dxt5;
        case D3DFMT_D16:
            return d16;
        case D3DFMT_D24X8:
            return d24x8;
        case D3DFMT_D24S8:
            return d24s8;
        case D3DFMT_D32:
            return d32;
        default:
            return none;
    }
}

// Partial blocks count as whole ones: a DXT1 row 5 pixels wide takes 2 blocks, 16 bytes. Plain
// rows are packed without padding, so 3 pixels of R5G6B5 take 6 bytes, where GL's default unpack
// alignment would expect 8. Widening before the multiplication avoids 32-bit overflow.
std::size_t RowPitch(const FormatInfo& info, unsigned width) {
    if (info.compressed) return std::size_t((width + 3) / 4) * info.bytesPerBlock;
    return std::size_t(width) * info.bytesPerBlock;
}

unsigned BlockRows(const FormatInfo& info, unsigned height) {
    return info.compressed ? (height + 3) / 4 : height;
}

// A 5 x 5 DXT1 level is 16 bytes times 2 block rows, 32 in all; a 1 x 1 level still takes a whole
// block.
std::size_t LevelBytes(const FormatInfo& info, unsigned width, unsigned height) {
    return RowPitch(info, width) * BlockRows(info, height);
}

}  // namespace platform::d3d9
