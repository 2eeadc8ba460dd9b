// TextFontParams: the font record of the text objects and the text texture source: face, height,
// weight, style and a colour with transparency.
#pragma once

#include <cstdint>

#include "scene/MediaParam.h"
#include "scene/SmartCOLORREF.h"

class VX_IOF_Archive;

struct TextFontParams {
    TextFontParams() = default;
    // Copies the kind and every value; the copy's parameters start with their own controls only.
    TextFontParams(const TextFontParams&) = default;
    TextFontParams& operator=(const TextFontParams&) = default;

    std::int32_t kind = 1;
    MediaParamT<kvi_string> face;
    MediaParamT<unsigned int> height{0u};
    MediaParamT<int> weight{0};
    MediaParamT<int> style{0};
    SmartCOLORREF colour;
};

// Kind (read and dropped: the record keeps its own), face, height, weight, style and colour
// stored without announcement, then the raw transparency, applied with announcement when it
// differs so that the alpha byte follows.
void ReadTextFontParams(VX_IOF_Archive& archive, TextFontParams& record);
void WriteTextFontParams(VX_IOF_Archive& archive, const TextFontParams& record);
