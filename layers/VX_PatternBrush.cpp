/*
 * Tiles a picture over the screen by handing the effect a 2 x 2 matrix for its coordinates, along
 * with a scale, an offset and a colour mix. Prepare fetches the frames, AdvanceTime moves
 * frameIndex on by effect time, and Draw reads the chosen frame and the current settings.
 * StoreFields and Load have to keep the same field order, since the record carries no field names.
 */
#include "layers/VX_PatternBrush.h"

#include "player/VX_DocResManager.h"
#include "scene/KVI_SmartTiming.h"
#include "scene/VX_IOF_Archive.h"

VX_PatternBrush::VX_PatternBrush() {
    effectFile = VX_HLSLEffectFile(78, Module);
    speed.Configure(0.02f, 0.0f, 50);
    timing.clockMode.value = 1;
    timing.flags |= 1;
    reserved = 6;
}

bool VX_PatternBrush::Load(VX_IOF_Archive& archive, int) {
    archive.ReadImageFileLink(pattern);
    ReadLongValues(archive, mirrorVertically, mirrorHorizontally);
    angle.value = archive.ReadUInt();
    ReadRaws(archive, size, offsetX, offsetY);
    return LoadBaseSection(archive);
}

void VX_PatternBrush::StoreFields(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_PatternBrush", 1);
    WriteImageLink(archive, pattern);
    WriteLongs(archive, {mirrorVertically.value, mirrorHorizontally.value});
    WriteUInts(archive, {angle.value, size.value, offsetX.value, offsetY.value});
    Save(archive);
}

void VX_PatternBrush::Store(VX_IOF_Archive& archive) const { StoreFields(archive); }

void VX_PatternBrush::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    VX_FX_Constructor::Prepare(mask);
    if (VX_DocResManager* document = GetCurrentResManager())
        frames = pattern.GetExtension() == u".dll" ? document->GetModuleImageSequence(pattern)
                                                   : document->GetAnimatedTexture(pattern);
    // Playback starts again at the first frame. frameStart keeps its value until AdvanceTime moves
    // it.
    frameIndex = 0;
}

void VX_PatternBrush::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    const float t = effectTime;
    // After a rewind, effect time lies before the frame's start; without this the animation would
    // stand still until time caught up.
    if (t - frameStart < 0.0f) frameStart = t;
    const std::size_t n = frames.delays.size();
    // One step per call, and the surplus is dropped: with a delay of 0.1 and 0.25 elapsed, the
    // index moves by one and the next delay counts from t.
    if (n >= 1 && frames.delays[frameIndex % n] < t - frameStart) {
        frameStart = t;
        frameIndex = unsigned((frameIndex + 1) % n);
    }
}

void VX_PatternBrush::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    const float a = timing.clockMode.value == 1 ? Fade() : 1.0f;
    const float mix[4] = {1.0f, 1.0f, 1.0f, a};
    fx->SetFloatArray("mix_color", mix, 4);
    const float iw = float(frames.width), ih = float(frames.height);
    // The height divides the width in "scale" below, so an empty picture has to leave here.
    if (frames.height == 0) return;
    if (!frames.textures.empty())
        fx->SetTexture("Pattern", frames.textures[frameIndex % frames.textures.size()].Get());
    const float s = size.Derived();
    // A size of 0 (or a picture of no width) has no tile count: one tile then covers it all.
    float sx = iw * s != 0.0f ? float(renderer->GetWidth()) / (iw * s) : 1.0f;
    // A renderer 1080 high, a picture 270 high and a size of 0.5 give 1080 / 135 = 8 tiles.
    float sy = ih * s != 0.0f ? float(renderer->GetHeight()) / (ih * s) : 1.0f;
    const float scaleValues[2] = {iw / ih, 1.0f};
    fx->SetFloatArray("scale", scaleValues, 2);
    const float offset[2] = {offsetX.Derived(), offsetY.Derived()};
    fx->SetFloatArray("offset", offset, 2);
    if (mirrorHorizontally.value) sx = -sx;
    if (mirrorVertically.value) sy = -sy;
    D3DXMATRIX scaling, rotation, m;
    D3DXMatrixScaling(&scaling, sx, sy, 1.0f);
    // The cast to int lets a negative angle stored as unsigned work: 0xFFFFFFFF turns by -1
    // degree.
    D3DXMatrixRotationZ(&rotation, float(int(angle.value)) * 3.1415927f / 180.0f);
    // Scaling comes first, so the mirror signs act along the tile's own axes before the turn.
    D3DXMatrixMultiply(&m, &scaling, &rotation);
    const float transform[4] = {m._11, m._12, m._21, m._22};
    fx->SetFloatArray("coord_transf", transform, 4);
    DrawScreenQuad(renderer);
}

bool VX_PatternBrushC::Load(VX_IOF_Archive& archive, int) {
    const std::int32_t version = archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return VX_PatternBrush::Load(archive, version);
}

// Writes two headers, its own and then the inner one from StoreFields, which Load consumes before
// the fields.
void VX_PatternBrushC::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    StoreFields(archive);
}
