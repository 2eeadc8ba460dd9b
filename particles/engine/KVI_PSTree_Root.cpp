/*
 * Runs a particle tree frame by frame. CreateRenderObject clones the scene object, gives the clone
 * a mesh and sets it up; from then on the mesh passes its Update and Render calls to the clone.
 * Update turns the running time into a step, refreshes the root particle, steps the children and
 * fills the mesh elements, which Render then draws, so it has to come first. The clone shares the
 * child nodes and the root particle with its source but keeps its own position, clock and budget.
 */
#include "particles/engine/KVI_PSTree_Root.h"

#include <algorithm>

#include "particles/engine/EngineCommon.h"
#include "player/KVI_DocResManager.h"
#include "player/VX_DocResManager.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

IOF_Virtual_ReaderT<KVI_PSTree_Root> rootReader(u"KVI_PSTree_Root");

ParticleHolder NewRootParticle() {
    auto* particle = new TransformParticle();
    particle->flags = 0;
    particle->Init();
    return ParticleHolder(particle);
}

}  // namespace

KVI_PSTree_Root::KVI_PSTree_Root() : rootParticle(NewRootParticle()) {
    speed.Configure(0.01f, 0.0f, 100u);
}

// The budget and the handed step are left out, so a copy starts with an empty count until its
// first recount.
KVI_PSTree_Root::KVI_PSTree_Root(const KVI_PSTree_Root& other)
    : VX_ABObj_Constructor(other),
      KVI_PSTree_Node_Parent(other),
      effectFile(other.effectFile),
      children(other.children),
      storedWord(other.storedWord),
      size(other.size),
      transparency(other.transparency),
      speed(other.speed),
      renderObject(other.renderObject),
      rootParticle(other.rootParticle),
      effect(other.effect) {
    position.value = other.position.value;
    restart.value = other.restart.value;
}

void KVI_PSTree_Root::SpawnChild(KVI_PSTree_Node& child) { child.SpawnForParticle(rootParticle); }

void KVI_PSTree_Root::Restart() {
    if (restart.value == 0) return;
    for (const auto& child : children.value)
        if (child) child->ClearParticles();
    // Recounted between clearing and spawning, so that the particles just dropped no longer take
    // up room when the first generation is made again.
    RecountBudget(children, budget);
    if (rootParticle) rootParticle->age = 0.0f;
    for (const auto& child : children.value)
        if (child) child->SpawnForParticle(rootParticle);
}

KVI_RenderObj* KVI_PSTree_Root::CreateRenderObject() {
    KVI_PSTree_Root* clone = Clone();
    auto* mesh = new KVI_PtclSys_Mesh(clone);
    clone->renderObject = mesh;
    clone->Setup();
    return clone->renderObject;
}

void KVI_PSTree_Root::Setup() {
    // Without a document manager the effect stays empty, and Render hands null down to the
    // children.
    effect.Release();
    if (VX_DocResManager* document = GetCurrentResManager()) document->GetEffect(effect, effectFile);
    if (!keepGuid) {
        const DocView& doc = GetCurrentDocView();
        position.value =
            D3DXVECTOR3(float(doc.sceneWidth) * 0.5f, float(doc.sceneHeight) * 0.5f, 0.0f);
    }
    for (const auto& child : children.value) {
        if (!child) continue;
        child->PrepareResources();
        child->SpawnForParticle(rootParticle);
        // The child nodes are shared with the object this one was cloned from, so their links are
        // turned here; afterwards they find this object's budget.
        child->SetParent(this);
    }
}

void KVI_PSTree_Root::Update(float t, KVI_PtclSys_Mesh* mesh) {
    // The speed's clock words: step, total (running) and the last time seen (elapsed).
    if (t < speed.elapsed) speed.elapsed = t;
    // A time that runs backwards gives a step of 0. A long pause is cut: from 5.0 to 8.0 the step
    // is 0.2, not 3, before the speed factor.
    float step = t - speed.elapsed;
    speed.elapsed = t;
    step = std::min(step, 0.2f) * speed.Derived();
    speed.step = step;
    // The children get 0 until the running total has left 0. With a speed factor of 1, updates at
    // 0.04 and 0.08 hand down 0 and then 0.04.
    handedStep = speed.running != 0.0f ? step : 0.0f;
    speed.running += step;

    TransformParticle* root = rootParticle.Get();
    if (!root) return;
    const D3DXVECTOR3 at = position.value;
    root->position = at;
    root->opacity = transparency.Derived();
    const float s = size.Derived();
    root->pointTransform = PointScaling::About(at, s);

    const ParticleList parents{rootParticle};
    // Deaths are not taken off the count as they happen, so it is made afresh before this step's
    // births ask for room.
    RecountBudget(children, budget);
    int count = 0;
    for (const auto& child : children.value)
        if (child) count += child->Advance(handedStep, parents);
    // Raised after the children's step, so they emit with the age the root particle had when the
    // step began.
    root->age += handedStep;

    if (!mesh) return;
    mesh->meshes.resize(std::size_t(std::max(count, 0)));
    int index = 0;
    for (auto it = children.value.rbegin(); it != children.value.rend(); ++it)
        if (*it) (*it)->UpdateParticles(mesh, index);
}

void KVI_PSTree_Root::Render(KVI_PtclSys_Mesh* mesh, VX_ABRender& layer, int& depth) {
    int index = 0;
    for (auto it = children.value.rbegin(); it != children.value.rend(); ++it)
        if (*it) (*it)->Render(mesh, index, effect.Get(), layer, depth);
}

int KVI_PSTree_Root::NeedsScreenCopy() const {
    int sum = 0;
    for (auto it = children.value.rbegin(); it != children.value.rend(); ++it)
        if (*it) sum += (*it)->NeedsScreenCopy();
    return sum;
}

// Fields added by later versions are read when the version says they are there; otherwise the
// defaults stay, such as a restart flag of 1 for version 1. The base class section follows the
// child list under a header of its own.
bool KVI_PSTree_Root::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadFileLink(effectFile);
    position.value = ReadVector(archive);
    storedWord = archive.ReadLong();
    if (version > 1) restart.value = archive.ReadLong();
    if (version > 2) {
        const std::uint32_t sizeRaw = archive.ReadUInt();
        if (sizeRaw != size.value) size.SetValue(sizeRaw);
        const std::uint32_t transparencyRaw = archive.ReadUInt();
        if (transparencyRaw != transparency.value) transparency.SetValue(transparencyRaw);
    }
    if (version > 3) {
        const std::uint32_t speedRaw = archive.ReadUInt();
        if (speedRaw != speed.value) speed.SetValue(speedRaw);
    }
    ReadNodeList(archive, children);
    AttachChildren(children, this);
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSTree_Root::StoreRootSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSTree_Root", 4);
    archive.WriteFileLink(effectFile);
    WriteVector(archive, position.value);
    archive.Stream()->WriteLong(&storedWord);
    const std::int32_t restartFlag = restart.value;
    archive.Stream()->WriteLong(&restartFlag);
    archive.Stream()->WriteUInt(&size.value);
    archive.Stream()->WriteUInt(&transparency.value);
    archive.Stream()->WriteUInt(&speed.value);
    WriteNodeList(archive, children);
    VX_ABObj_Constructor::Store(archive);
}

void KVI_PSTree_Root::Store(VX_IOF_Archive& archive) const { StoreRootSection(archive); }

KVI_PtclSys_Mesh::KVI_PtclSys_Mesh(KVI_PSTree_Root* clone) : VX_ABObj(clone), root(clone) {}

void KVI_PtclSys_Mesh::Render(VX_ABRender* renderer, int& depth) {
    if (!renderer) return;
    // One switch for the whole tree, however many leaves want it: with three leaves in glow mode
    // 2, the first to ask gets it and the others are refused.
    switchesLeft = NeedsScreenCopy() ? 1 : 0;
    root->Render(this, *renderer, depth);
    switchesLeft = 0;
}

bool KVI_PtclSys_Mesh::TakeTargetSwitch() {
    if (switchesLeft <= 0) return false;
    --switchesLeft;
    return true;
}
