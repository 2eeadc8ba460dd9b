/*
 * Builds a stem and leaf particle tree once, then plays it through a render object that shares the
 * tree's nodes. The particles therefore gather in geometries that Tree can still reach, which is
 * how Play counts them and Stop clears them.
 */
#include "benchmarks/particles/controls/engine_tree.h"

#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "particles/engine/KVI_PSTree_Leaf.h"
#include "particles/engine/KVI_PtclSysPreset.h"

namespace engine_tree {

// The stem and leaf are plain pointers to nodes held by the preset's tree, valid only while they
// stay in it.
struct Tree::Parts {
    KVI_PtclSysPreset preset;
    KVI_PSTree_Stem* stem = nullptr;
    KVI_PSTree_Leaf* leaf = nullptr;
    std::unique_ptr<KVI_RenderObj> played;
};

Tree::Tree() : parts(std::make_unique<Parts>()) {
    KVI_PtclSysPreset& preset = parts->preset;
    preset.keepGuid = true;
    preset.position.value = D3DXVECTOR3(640, 360, 0);
    parts->stem = new KVI_PSTree_Stem();
    auto* spray = new KVI_PSGeomEmit_Sector();
    spray->count.AssignValue(4000u);
    spray->lifetime.value = 10.0f;
    spray->sector.halfWidth.AssignValue(180u);
    spray->speed.SetValue(100u);
    parts->stem->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(spray);
    parts->leaf = new KVI_PSTree_Leaf();
    parts->leaf->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
    parts->leaf->size.AssignValue(16u);
    parts->stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(parts->leaf));
    preset.children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(parts->stem));
}

Tree::~Tree() { Stop(); }

std::size_t Tree::Play() {
    // The render object holds a clone of the preset, which shares its nodes.
    parts->played.reset(parts->preset.CreateRenderObject());
    float t = 0.0f;
    // The time advances before each update, so the first step is at 1/60 s and the last at about 2
    // s.
    for (int step = 0; step < 120; ++step) parts->played->Update(t += 1.0f / 60.0f);
    return parts->stem->geometry->particles.size() + parts->leaf->geometry->particles.size();
}

// The nodes outlive the render object, so their particles are cleared separately, once nothing is
// left to update them.
void Tree::Stop() {
    parts->played.reset();
    for (KVI_PSTree_Node* node :
         {static_cast<KVI_PSTree_Node*>(parts->leaf), static_cast<KVI_PSTree_Node*>(parts->stem)})
        node->ClearParticles();
}

}  // namespace engine_tree
