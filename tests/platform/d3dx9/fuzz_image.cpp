// libFuzzer target: arbitrary bytes through the image file readers, then through what the
// texture functions do with a decoded image (D3DX sizing, resampling, DXT1 encoding).
#include <cstddef>
#include <cstdint>

#include "platform/d3dx9/image.h"

using namespace platform::d3dx9;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ImageFile file;
    if (FAILED(DecodeImageFile(data, size, &file))) return 0;
    const Image& top = file.levels[0];
    if (std::size_t(top.width) * top.height > 512 * 512) return 0;  // keep each run short
    UINT w = ResolveSide(D3DX_DEFAULT, file.info.Width),
         h = ResolveSide(D3DX_DEFAULT, file.info.Height);
    Image scaled = Resample(top, w, h, D3DX_FILTER_TRIANGLE);
    std::vector<BYTE> blocks(FormatPitch(D3DFMT_DXT1, w) * FormatRows(D3DFMT_DXT1, h));
    EncodePixels(scaled, D3DFMT_DXT1, blocks.data(), FormatPitch(D3DFMT_DXT1, w));
    return 0;
}
