/*
 * Drives a bump-map effect from a second clock that is stepped beside the base one. Draw only
 * reads what Prepare loaded and AdvanceTime advanced, and it does nothing when the base binding
 * yields no effect.
 */
#include "layers/VX_HeatDistortion.h"

#include <cstdint>

#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

VX_HeatDistortion::VX_HeatDistortion() { risingSpeed.Configure(0.001f, 0.0f, 1); }

void VX_HeatDistortion::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    VX_FX_Constructor::Prepare(mask);
    MakeQuadGrid();
    static const VX_ImageFileLink bumpImage(62, Module);
    TakeCurrentTexture(bumpTexture, bumpImage);
}

void VX_HeatDistortion::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    StepClock(risingSpeed, objectTime);
}

void VX_HeatDistortion::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCommonParameters(renderer);
    if (!fx) return;
    fx->SetFloat("stenght", strength.Derived() * 0.05f);
    const float h = risingSpeed.running;
    // Opposite signs make the scroll diagonal: a running time of 0.25 gives (0.25, -0.25).
    const float offset[2] = {h, -h};
    fx->SetFloatArray("Offset", offset, 2);
    const unsigned int w = renderer->GetWidth(), ht = renderer->GetHeight();
    const float b = bumpScale.Derived();
    // Height over width corrects for the aspect: b = 1 at 800 x 600 gives (1, 0.75). A zero width
    // falls back to b rather than dividing by zero.
    const float scale[2] = {b, w ? b * float(ht) / float(w) : b};
    fx->SetFloatArray("bump_scale", scale, 2);
    fx->SetTexture("Bumpmap", bumpTexture.Get());
    DrawGridOrScreen(renderer);
}

bool VX_HeatDistortion::Load(VX_IOF_Archive& archive, int) {
    // Same order as Store writes, with the base section last.
    ReadRaws(archive, risingSpeed, strength, bumpScale);
    return LoadBaseSection(archive);
}

void VX_HeatDistortion::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {risingSpeed.value, strength.value, bumpScale.value});
    Save(archive);
}
