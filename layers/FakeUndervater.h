// FakeUndervater: a 2D light layer that shows the whole slide as if seen under water. Every
// frame is gathered off-screen; at its end the layer's own under-water effect copies it to
// the back buffer with its wobbling distortion.
#pragma once

#include "layers/VX_WavesFX.h"
#include "player/VX_2D_Light.h"

class FakeUndervater final : public VX_2D_Light {
public:
    void Store(VX_IOF_Archive& archive) const override;
    // The base, then the effect is prepared without a mask.
    void RestoreDeviceResources() override;
    // The off-screen frame through the effect onto the back buffer, then the view borders.
    void DrawViewBorders(int argument) override;
    // The camera, then the effect's clock.
    void Update(float t) override;
    bool WantsOffscreen() override { return true; }

    // The "FakeUndervater" section (versions 1 and 2) after its header, then the layer's.
    bool Load(VX_IOF_Archive& archive, int version);

    VX_UnderwaterFX effect;
};
