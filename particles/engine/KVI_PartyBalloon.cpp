/*
 * Draws a leaf's quads with the "PartyBalloon" technique, blending a base picture with two
 * optional light maps, and loads and stores the two map strengths. Render takes its mesh by the
 * running index, binds the textures and gets the weights from LightMapsOpacity. The rest is left
 * to the leaf, whose section is nested after the two strengths.
 */
#include "particles/engine/KVI_PartyBalloon.h"

#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<KVI_PartyBalloon, KVI_IOF_Item> balloonReader(u"KVI_PartyBalloon");

}  // namespace

void KVI_PartyBalloon::LightMapsOpacity(float weights[3]) const {
    weights[0] = 1.0f;
    weights[1] = FrameTexture(1) ? lightMap1.Derived() : 0.0f;
    weights[2] = FrameTexture(2) ? lightMap2.Derived() : 0.0f;
}

void KVI_PartyBalloon::Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect, VX_ABRender&,
                              int&) {
    // The index moves on before any early return, so a balloon that draws nothing still uses up
    // its mesh and what is drawn next finds its own.
    const int at = index++;
    if (!mesh || !effect || at < 0 || std::size_t(at) >= mesh->meshes.size()) return;
    IDirect3DTexture9* base = FrameTexture(0);
    if (!base) return;
    IDirect3DTexture9* map1 = FrameTexture(1);
    IDirect3DTexture9* map2 = FrameTexture(2);
    effect->SetTexture("Texture0", base);
    // A missing map is sampled from the base picture, with no weight.
    effect->SetTexture("Texture1", map1 ? map1 : base);
    effect->SetTexture("Texture2", map2 ? map2 : base);
    float weights[3];
    LightMapsOpacity(weights);
    effect->SetFloatArray("LightMapsOpacity", weights, 3);
    mesh->meshes[std::size_t(at)].DrawWithEffect(effect, "PartyBalloon");
}

bool KVI_PartyBalloon::Load(VX_IOF_Archive& archive, int) {
    // The strengths come before the leaf's section header, in the order Store writes them.
    lightMap1.SetValue(archive.ReadUInt());
    lightMap2.SetValue(archive.ReadUInt());
    return KVI_PSTree_Leaf::Load(archive, archive.ReadSectionHeader());
}

void KVI_PartyBalloon::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PartyBalloon", 1);
    archive.Stream()->WriteUInt(&lightMap1.value);
    archive.Stream()->WriteUInt(&lightMap2.value);
    StoreLeafSection(archive);
}
