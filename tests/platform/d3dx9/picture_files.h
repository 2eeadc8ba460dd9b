// What the picture tests and the texture fuzzer make their files with: the image writer (PNG,
// BMP, TGA and JPEG into memory), the callback that appends what it writes to a byte vector,
// and a small GIF with a transparent colour.
#pragma once

#include <vector>

#include "platform/win32/types.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace d3dx9_test {

// The image writer's callback: `context` is the std::vector<BYTE> written to.
inline void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<BYTE>*>(context);
    out->insert(out->end(), static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
}

// A 3x2 GIF written by ImageMagick: red, with blue at (1, 0) and (2, 1) transparent.
inline const std::vector<BYTE> Gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00,
                                      0xf1, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                      0x00, 0x02, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                                      0x02, 0x00, 0x00, 0x02, 0x03, 0x44, 0x80, 0x52, 0x00, 0x3b};

}  // namespace d3dx9_test
