/*
 * Keeps a particle tree with its speed and clock, and runs it through a render object. The render
 * object works on a clone that shares the tree, so spawning through the scene object also shows in
 * what is drawn. Update has to come before Render: it moves the tree and fills the meshes that
 * Render then walks.
 */
#include "particles/engine/KVI_PtclSys_Constructor.h"

#include "particles/engine/EngineCommon.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "particles/engine/PhysicsParams.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT<KVI_PtclSys_Constructor> constructorReader(u"KVI_PtclSys_Constructor");
IOF_Virtual_ReaderT<KVI_PtclSys_Builder> builderReader(u"KVI_PtclSys_Builder");

}  // namespace

KVI_PtclSys_Constructor::KVI_PtclSys_Constructor() : root(new KVI_PtclSysNode_Root()) {}

KVI_PtclSys_Constructor::KVI_PtclSys_Constructor(const KVI_PtclSys_Constructor& other)
    : VX_ABObj_Constructor(other),
      root(other.root),
      speed(other.speed),
      step(other.step),
      runningTime(other.runningTime),
      lastTime(other.lastTime) {}

// The reset comes before the spawn, or the new first generation would join the old particles. The
// clock fields are not touched.
void KVI_PtclSys_Constructor::Restart() {
    if (!root) return;
    root->Reset();
    root->SpawnFor(nullptr);
}

KVI_RenderObj* KVI_PtclSys_Constructor::CreateRenderObject() {
    // Clone is virtual, so a builder yields a builder. The clone holds the same root, which is why
    // preparing and spawning through this object's root serves it too.
    auto* object = new KVI_PtclSys_Obj(Clone());
    if (root) {
        root->PrepareResources();
        root->SpawnFor(nullptr);
    }
    return object;
}

bool KVI_PtclSys_Constructor::Load(VX_IOF_Archive& archive, int version) {
    root = ptcl::KeepIf<KVI_PtclSysNode_Root>(archive.ReadNode());
    // Version 1 stored no speed; a new object then stays at raw 100, a factor of 1.0.
    if (version > 1) speed.SetValue(archive.ReadUInt());
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSys_Constructor::StoreConstructorSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSys_Constructor", 2);
    if (root) root->Store(archive);
    archive.Stream()->WriteUInt(&speed.value);
    VX_ABObj_Constructor::Store(archive);
}

void KVI_PtclSys_Constructor::Store(VX_IOF_Archive& archive) const {
    StoreConstructorSection(archive);
}

// Adds no fields: the section is a bare header around the constructor section.
bool KVI_PtclSys_Builder::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSys_Constructor::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSys_Builder::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSys_Builder", 1);
    StoreConstructorSection(archive);
}

KVI_PtclSys_Obj::KVI_PtclSys_Obj(KVI_PtclSys_Constructor* clone) : VX_ABObj(clone), system(clone) {}

void KVI_PtclSys_Obj::Update(float total) {
    KVI_PtclSys_Constructor& s = *system;
    // When the clock jumps back, say from 5 s to 3 s, the last time follows it and this frame's
    // step is zero, not negative.
    if (s.lastTime > total) s.lastTime = total;
    float dt = total - s.lastTime;
    s.lastTime = total;
    // The last time has already moved on, so the excess is dropped, not caught up: a gap of 1.5 s
    // counts as 0.2 s, and a speed of 2.0 makes that a step of 0.4.
    if (dt > 0.2f) dt = 0.2f;
    s.step = dt * s.speed.Derived();
    s.runningTime += s.step;
    if (!s.root) {
        meshes.clear();
        return;
    }
    const KVI_Timing* line = s.timing.Current();
    const float fade = line ? line->GetFade() : 1.0f;
    const int n = s.root->Emit(s.step);
    // Only clock mode 1 passes the fade on. It is set before the meshes are filled, so they can
    // take it up in this frame.
    if (s.timing.clockMode.value == 1)
        if (TransformParticle* rootParticle = s.root->RootParticle()) rootParticle->opacity = fade;
    // Emit's result sizes the list before the nodes fill it; a negative result counts as none.
    meshes.resize(std::size_t(n > 0 ? n : 0));
    int counter = 0;
    s.root->FillMeshes(meshes, counter);
}

void KVI_PtclSys_Obj::Render(VX_ABRender* renderer, int& depth) {
    if (!system->root) return;
    // The counter starts at zero as it did for filling, so each node finds its own mesh again.
    int counter = 0;
    system->root->Render(meshes, counter, renderer, depth);
}
