/*
 * Draws moving clouds from an image sequence, two colours and a perspective tilt. Prepare fetches
 * the frames and makes the grid, BuildQuad places grid and mask over the quad, and Draw sends the
 * current state to the effect. The record is positional, so Load and Store, like the pair in
 * CloudPerspective, must keep the same order.
 */
#include "layers/VX_CloudFX.h"

#include "player/KVI_DocResManager.h"
#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

void CloudPerspective::Load(VX_IOF_Archive& archive) {
    ReadRaws(archive, depth, height, textureOffset);
    flip.value = archive.ReadLong();
    // The two reserve values play no part in Bind but hold their places in the record; leaving
    // them out would shift everything read after them.
    ReadRaws(archive, firstReserve, secondReserve);
}

void CloudPerspective::Save(VX_IOF_Archive& archive) const {
    WriteUInts(archive, {depth.value, height.value, textureOffset.value});
    WriteLongs(archive, {flip.value});
    WriteUInts(archive, {firstReserve.value, secondReserve.value});
}

void CloudPerspective::Bind(ID3DXEffect* fx) const {
    // The depth's offset keeps it at 1 or more for every raw value.
    const float b = depth.Derived(), h = height.Derived(), o = textureOffset.Derived();
    // With b = 2 and h = 1 the three values are 0.5, 1.5 and 1; at the smallest depth, b = 1, the
    // first one is 0.
    fx->SetFloat("PX_Transform", (b - 1.0f) / b);
    fx->SetFloat("PY_TransformH", h / b + 1.0f);
    fx->SetFloat("PY_TransformZ", h);
    // With flip set, the -1 and the final 1 are the factor and offset that turn a coordinate v
    // into 1 - v.
    const float flipped[4] = {1, -1, -o, 1}, plain[4] = {1, 1, -o, 0};
    fx->SetFloatArray("tex_shift", flip.value ? flipped : plain, 4);
}

VX_CloudFX::VX_CloudFX() {
    scale.Configure(0.008f, 0.0f, 50);
    speed.Configure(0.001f, 0.0f, 1);
}

bool VX_CloudFX::Load(VX_IOF_Archive& archive, int) {
    firstColour.value = COLORREF(archive.ReadInt());
    secondColour.value = COLORREF(archive.ReadInt());
    archive.ReadImageFileLink(cloudImage);
    archive.ReadImageFileLink(secondImage);
    ReadRaws(archive, threshold, density);
    perspective.Load(archive);
    return LoadBaseSection(archive);
}

void VX_CloudFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteInts(archive, {std::int32_t(firstColour.value), std::int32_t(secondColour.value)});
    WriteImageLink(archive, cloudImage);
    WriteImageLink(archive, secondImage);
    WriteUInts(archive, {threshold.value, density.value});
    perspective.Save(archive);
    SaveSection(archive);
}

void VX_CloudFX::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    if (VX_DocResManager* document = GetCurrentResManager())
        cloudFrames = document->GetAnimatedTexture(cloudImage);
    VX_FX_Constructor::Prepare(mask);
    MakeQuadGrid();
}

void VX_CloudFX::BuildQuad() {
    float ws, hs;
    PictureSize(ws, hs);
    const D3DXVECTOR3 &c0 = placement.Corner(0), &c1 = placement.Corner(1),
                      &c2 = placement.Corner(2), &c3 = placement.Corner(3);
    // Extent and start of the quad as picture fractions, x then y: from x = 200 to 600 in an 800
    // wide picture gives 0.5 and 0.25. They are set before the grid test, so the mask mapping is
    // kept up even without a vertex buffer.
    maskShift[0] = (c2.x - c0.x) / ws;
    maskShift[1] = c0.x / ws;
    maskShift[2] = (c3.y - c2.y) / hs;
    maskShift[3] = c0.y / hs;
    if (!grid.vertices.buffer) return;
    grid.FillBilinear({c0.x, c0.y, c0.z, 0, 0}, {c1.x, c1.y, c1.z, 0, 1}, {c2.x, c2.y, c2.z, 1, 0},
                      {c3.x, c3.y, c3.z, 1, 1});
}

void VX_CloudFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    fx->SetTexture("Mask", maskTexture.Get());
    // The remainder keeps the frame index within the list, and the test on n avoids a division by
    // zero when the image gave no frames.
    const std::size_t n = cloudFrames.textures.size();
    fx->SetTexture("Background",
                   n ? cloudFrames.textures[cloudFrames.frameIndex % n].Get() : nullptr);
    // The clouds cover the frame where they are thin: when the frame was handed over to be
    // read (draw modes above 0), "Frame" is what they are drawn over, so it is not lost.
    fx->SetTexture("Frame", renderer->GetTargetTexture().Get());
    const unsigned int w = renderer->GetWidth(), h = renderer->GetHeight();
    // The aspect ratio widens only x, so the pattern keeps its proportions: 1600 x 800 at a scale
    // of 0.5 gives (4, 2).
    const float s = SafeScale(), aspect = h ? float(w) / float(h) : 1.0f;
    const float sc[2] = {aspect / s, 1.0f / s};
    fx->SetFloatArray("Scale", sc, 2);
    fx->SetFloat("Threshold", threshold.Derived());
    fx->SetFloat("Density", density.Derived());
    for (const auto& [name, colour] :
         {std::pair{"ColorK1", &firstColour}, std::pair{"ColorK2", &secondColour}}) {
        const COLORREF c = colour->value;
        const float rgb[3] = {float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f,
                              float(GetBValue(c)) / 255.0f};
        fx->SetFloatArray(name, rgb, 3);
    }
    // This is a displacement, not a rate: direction (1, 0) at effect time 2.5 sends (-2.5, 0).
    const float v[2] = {-direction.x * effectTime, -direction.y * effectTime};
    fx->SetFloatArray("Velocity", v, 2);
    fx->SetFloatArray("mask_tex_shift", maskShift, 4);
    perspective.Bind(fx);
    fx->SetTechnique(Technique());
    DrawGridOrScreen(renderer);
}
