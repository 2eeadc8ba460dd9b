// libFuzzer target: arbitrary bytes through the image file readers (the header read and the
// decode), then through what the texture functions do with a decoded image (D3DX sizing,
// resampling, DXT1 encoding); what each reader decodes is checked against what it reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/d3dx9/image.h"

using namespace platform::d3dx9;

namespace {

// What a decoded file promises the texture functions: as many levels as its information
// reports, each of the size of its place in the chain with a buffer of that size, and stored
// levels (DDS) that match the reported format byte for byte.
void CheckDecoded(const ImageFile& file) {
    const D3DXIMAGE_INFO& info = file.info;
    if (file.levels.empty() || file.levels.size() != info.MipLevels) std::abort();
    if (info.Width == 0 || info.Height == 0 || info.Width > limits::MaxImageSide ||
        info.Height > limits::MaxImageSide || info.Depth != 1 ||
        info.ResourceType != D3DRTYPE_TEXTURE)
        std::abort();
    if (!file.storedLevels.empty() && file.storedLevels.size() != file.levels.size()) std::abort();
    for (std::size_t i = 0; i < file.levels.size(); ++i) {
        const Image& level = file.levels[i];
        UINT w = std::max(1u, info.Width >> i), h = std::max(1u, info.Height >> i);
        if (level.width != w || level.height != h || level.pixels.size() != std::size_t(w) * h * 4)
            std::abort();
        if (!file.storedLevels.empty() &&
            file.storedLevels[i].size() != FormatPitch(info.Format, w) * FormatRows(info.Format, h))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The header read gives a size within the limits or nothing.
    D3DXIMAGE_INFO header{};
    if (SUCCEEDED(ReadImageInfo(data, size, &header)) &&
        (header.Width == 0 || header.Height == 0 || header.Width > limits::MaxImageSide ||
         header.Height > limits::MaxImageSide))
        std::abort();
    ImageFile file;
    if (FAILED(DecodeImageFile(data, size, &file))) return 0;
    CheckDecoded(file);
    const Image& top = file.levels[0];
    if (std::size_t(top.width) * top.height > 512 * 512) return 0;  // keep each run short
    UINT w = ResolveSide(D3DX_DEFAULT, file.info.Width),
         h = ResolveSide(D3DX_DEFAULT, file.info.Height);
    Image scaled = Resample(top, w, h, D3DX_FILTER_TRIANGLE);
    std::vector<BYTE> blocks(FormatPitch(D3DFMT_DXT1, w) * FormatRows(D3DFMT_DXT1, h));
    EncodePixels(scaled, D3DFMT_DXT1, blocks.data(), FormatPitch(D3DFMT_DXT1, w));
    return 0;
}
