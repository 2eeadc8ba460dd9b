// SmartCOLORREF: a COLORREF colour 0x00BBGGRR (red in the lowest byte) with a transparency
// percentage whose derived byte is the alpha 255 - raw * 2.55 (raw 0 opaque, 100 transparent).
#pragma once

#include "platform/d3d9/d3d9types.h"
#include "scene/UINTSclaleTo.h"

class SmartCOLORREF : public MediaParamT<COLORREF> {
public:
    explicit SmartCOLORREF(COLORREF colour = 0x00FFFFFF) : MediaParamT<COLORREF>(colour) {}

    BYTE Alpha() const { return transparency.Derived(); }
    // A << 24 | R << 16 | G << 8 | B, with R the lowest byte of the COLORREF.
    D3DCOLOR ToD3DColor() const {
        return D3DCOLOR_ARGB(Alpha(), GetRValue(value), GetGValue(value), GetBValue(value));
    }

    UINTSclaleTo<unsigned char> transparency{-2.55f, 255.0f, 0};
};
