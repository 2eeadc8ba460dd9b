// VX_DirectionBased: the base of the effects steered by a direction: an amplitude, an angle in
// degrees and the unit direction that follows the angle. Its section sits between the
// concrete class's fields and the "VX_FX_Constructor" section.
#pragma once

#include "layers/VX_FX_Constructor.h"

class VX_DirectionBased : public VX_FX_Constructor {
public:
    VX_DirectionBased();
    VX_DirectionBased(const VX_DirectionBased& other);

    // The section's fields after its header, then the "VX_FX_Constructor" section.
    bool Load(VX_IOF_Archive& archive, int version);
    // The "VX_DirectionBased" section, then the "VX_FX_Constructor" section.
    void SaveSection(VX_IOF_Archive& archive) const;
    // (cos angle, -sin angle): angle 0 points along +x, 90 along -y (up the picture).
    void UpdateDirection();

    UINTSclaleTo<float> amplitude{1.0f, 0.0f, 0};
    MediaParamT<unsigned int> angle{0u};
    D3DXVECTOR4 direction{1, 0, 0, 0};

private:
    SmartCalbackCtrl<VX_DirectionBased> angleControl{&VX_DirectionBased::UpdateDirection};
};
