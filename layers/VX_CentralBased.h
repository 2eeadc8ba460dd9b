// VX_CentralBased: the base of the effects steered by a centre point in scene-picture pixels.
// VX_LineBased: a centre with a line through it; it keeps the implicit equations of the line
// and of its perpendicular in normalised picture coordinates for the shader.
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "scene/MediaDirection.h"

class VX_CentralBased : public VX_FX_Constructor {
public:
    VX_CentralBased() = default;
    VX_CentralBased(const VX_CentralBased& other) = default;

    // Puts the centre in the middle of the picture when the object does not keep its own
    // identity, then the base's prepare.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;

    // Centre x, y, z, then the "VX_FX_Constructor" section.
    bool Load(VX_IOF_Archive& archive, int version);
    void SaveSection(VX_IOF_Archive& archive) const;

    // The scene picture's width and height from the view state (1 where it has none), so
    // that a normalised position never divides by zero.
    static void SceneSize(float& w, float& h);
    // (cx / W, cy / H) with the view state's picture size.
    void NormalisedCentre(float out[2]) const;
    // The common parameters and "Center" (the normalised centre); the effect, or null when
    // there is none to bind to.
    ID3DXEffect* BindCentreParameters(VX_ABRender* renderer);

    // An object made here starts at the picture's corner; scenes always store their centre.
    MediaParamT<D3DXVECTOR3> centre{D3DXVECTOR3(0, 0, 0)};
};

class VX_LineBased : public VX_CentralBased {
public:
    VX_LineBased();
    VX_LineBased(const VX_LineBased& other);

    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;

    // The section's header, the line angle, then the centre and the "VX_FX_Constructor"
    // section.
    bool Load(VX_IOF_Archive& archive);
    void SaveSection(VX_IOF_Archive& archive) const;

    // Ln along the line direction and Lt along its perpendicular through the centre, each
    // normalised so that l1^2 + l2^2 = 1.
    void ComputeLines();
    // Ln as above; Lt divided by Ln's length instead of its own, so it stays unnormalised.
    void ComputeLinesUnscaledLt();
    // The common parameters, then "Center", "Ln", "Lt", "t" and "n".
    void BindLineParameters(VX_ABRender* renderer);

    MediaDirection lineDirection;
    float ln[3] = {0, 0, 0};
    float lt[3] = {0, 0, 0};

private:
    // The raw triples of both lines through the centre and the picture size used.
    void RawLines(double rawLn[3], double rawLt[3]) const;
};
