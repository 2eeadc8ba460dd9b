// TextEffectParams: one optional effect of a text (outline, shadow ...): a switch, a colour with
// transparency and an amount.
#pragma once

#include "scene/MediaParam.h"
#include "scene/SmartCOLORREF.h"

class VX_IOF_Archive;

struct TextEffectParams {
    MediaParamT<int> switchValue{0};
    SmartCOLORREF colour;
    MediaParamT<unsigned int> amount{0u};
};

// The four fields an owner keeps inside its own section: switch, colour (both stored directly),
// raw transparency (applied with announcement when it differs) and amount (stored directly).
void ReadTextEffectParams(VX_IOF_Archive& archive, TextEffectParams& record);
void WriteTextEffectParams(VX_IOF_Archive& archive, const TextEffectParams& record);
