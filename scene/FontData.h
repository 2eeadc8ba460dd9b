// FontData: the font description held by the font parameter of the text controls.
#pragma once

#include "scene/kvi_string.h"

struct FontData {
    int height = 32;
    int weight = 700;
    // Stored and compared with the rest; the player gives it no meaning.
    int third = 0;
    kvi_string faceName = u"Arial";

    // All four fields equal, face names compared as text.
    bool operator==(const FontData&) const = default;
};
