// D3DFORMAT to OpenGL: the internal format, the upload format and type that keep the
// Direct3D byte layout, the swizzle that supplies missing channels, and block sizes.
#pragma once

#include <cstddef>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

struct FormatInfo {
    unsigned internalFormat = 0;  // 0: not a format this device stores
    unsigned uploadFormat = 0;
    unsigned uploadType = 0;
    int swizzle[4] = {};         // GL_RED.. GL_ONE per channel r, g, b, a
    unsigned bytesPerBlock = 0;  // bytes per pixel, or per 4x4 block when compressed
    bool compressed = false;
    bool depth = false;
    bool renderable = false;  // colour render targets and back buffers
};

const FormatInfo& LookUpFormat(D3DFORMAT format);

// Bytes per row of blocks (or pixels) and rows of blocks for a level of this size.
std::size_t RowPitch(const FormatInfo& info, unsigned width);
unsigned BlockRows(const FormatInfo& info, unsigned height);
std::size_t LevelBytes(const FormatInfo& info, unsigned width, unsigned height);

}  // namespace platform::d3d9
