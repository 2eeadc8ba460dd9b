/*
 * Redraws the frame shifted: Load and Store keep the shift and two whole-picture flags, and Draw
 * turns them into one offset in fractions of the renderer's size.
 */
#include "layers/VX_BackgroundCopy.h"

#include "scene/VX_IOF_Archive.h"

VX_BackgroundCopy::VX_BackgroundCopy() { effectFile = VX_HLSLEffectFile(75, Module); }

bool VX_BackgroundCopy::Load(VX_IOF_Archive& archive, int) {
    ReadMediaRectangle(archive, placementRect);
    ReadLongValues(archive, addY, addX);
    return LoadBaseSection(archive);
}

void VX_BackgroundCopy::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteMediaRectangle(archive, placementRect);
    WriteLongs(archive, {addY.value, addX.value});
    Save(archive);
}

void VX_BackgroundCopy::Draw(VX_ABRender* renderer) {
    if (!effect) return;
    const unsigned int w = renderer->GetWidth(), h = renderer->GetHeight();
    float x = w ? float(placementRect.extra1.value) / float(w) : 0.0f;
    float y = h ? float(placementRect.extra2.value) / float(h) : 0.0f;
    // A whole picture is 1.0 here: a shift of 100 on a 400 wide target gives 0.25, and 1.25 with
    // addX set.
    if (addX.value) x += 1.0f;
    if (addY.value) y += 1.0f;
    const float offset[2] = {x, y};
    effect->SetFloatArray("offset", offset, 2);
    DrawScreenQuad(renderer);
}
