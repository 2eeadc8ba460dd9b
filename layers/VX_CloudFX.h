// VX_CloudFX: drifting clouds over the placement quad, drawn from the effect's own cloud
// picture with two colours, a threshold and a density, moving along the direction with the
// effect time, on a cloud plane tilted in perspective (CloudPerspective).
#pragma once

#include "layers/VX_DirectionBased.h"
#include "player/TextureFrames.h"
#include "scene/SmartCOLORREF.h"
#include "scene/VX_FileLink3.h"

// The tilt of the cloud plane: depth, height, a texture offset and a vertical flip.
struct CloudPerspective {
    UINTSclaleTo<float> depth{0.02f, 1.0f, 0};
    UINTSclaleTo<float> height{0.25f, 0.0f, 0};
    UINTSclaleTo<float> textureOffset{0.01f, 0.0f, 0};
    MediaParamT<int> flip{0};
    UINTSclaleTo<float> firstReserve{0.1f, 1.0f, 0};
    UINTSclaleTo<float> secondReserve{0.01f, 0.0f, 0};

    void Load(VX_IOF_Archive& archive);
    void Save(VX_IOF_Archive& archive) const;
    // "PX_Transform", "PY_TransformH", "PY_TransformZ" and "tex_shift".
    void Bind(ID3DXEffect* fx) const;
};

class VX_CloudFX final : public VX_FXClass<VX_CloudFX, VX_DirectionBased> {
public:
    static constexpr const char16_t* Name = u"VX_CloudFX";

    VX_CloudFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The cloud picture's frames from the document, the base's prepare, a 2 x 2 grid.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The grid over the placement quad with texture coordinates 0 to 1, and the quad's place
    // in the picture for the mask.
    void BuildQuad() override;
    void Draw(VX_ABRender* renderer) override;

    bool Load(VX_IOF_Archive& archive, int version);

    SmartCOLORREF firstColour{0};
    SmartCOLORREF secondColour{0};
    VX_ImageFileLink cloudImage;
    VX_ImageFileLink secondImage;
    UINTSclaleTo<float> threshold{0.02f, 1.0f, 0};
    UINTSclaleTo<float> density{0.02f, 0.0f, 0};
    CloudPerspective perspective;
    DocImageFrames cloudFrames;
    DocImageFrames spareFrames;
    float maskShift[4] = {0, 0, 0, 0};
};
