// VX_BackgroundCopy: draws the frame drawn so far again, shifted by a pixel offset (or by a
// whole picture more on either axis).
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "scene/MediaRectangle.h"

class VX_BackgroundCopy final : public VX_FXClass<VX_BackgroundCopy> {
public:
    static constexpr const char16_t* Name = u"VX_BackgroundCopy";

    VX_BackgroundCopy();

    void Store(VX_IOF_Archive& archive) const override;
    // "offset" = (shift x / W (+1 with add x), shift y / H (+1 with add y)), then the quad.
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);

    MediaRectangle placementRect;  // its two further values are the shift in pixels
    MediaParamT<int> addY{0};
    MediaParamT<int> addX{0};
};
