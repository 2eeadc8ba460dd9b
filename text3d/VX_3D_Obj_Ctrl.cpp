/*
 * Binds meshes and textures to parts and keeps a changing number of frame trees that those parts
 * are drawn at. The parts' lists hold plain pointers into trees the render object owns, so after
 * trees are added or removed the control attaches the frames again before the next draw. A count
 * change only deletes at once; an update first grows toward the wanted number, then steps the
 * control's clock and moves the trees.
 */
#include "text3d/VX_3D_Obj_Ctrl.h"

#include <algorithm>

#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"
#include "text3d/VX_3D_in_2D_array.h"

void BindMeshPart(MeshPart& part, const VX_FileLink3& meshLink, const VX_FileLink3& imageLink) {
    ComHolder<IDirect3DTexture9> texture;
    if (VX_DocResManager* document = GetCurrentResManager()) {
        if (IDirect3DTexture9* current = document->GetAnimatedTexture(imageLink).CurrentTexture()) {
            // Attach takes over a reference without adding one, so the holder's own is added
            // first.
            current->AddRef();
            texture.Attach(current);
        }
    }
    part.texture = std::move(texture);
    LoadPartMesh(part, meshLink);
}

void AttachRootsAndChildren(std::list<VX_Frame*>& frames, std::vector<MeshPart>& parts) {
    if (parts.size() < 2) return;
    parts[0].frames.clear();
    parts[1].frames.clear();
    for (VX_Frame* root : frames) {
        if (!root) continue;
        // With roots A and B holding a1, a2 and b1, b2, part 0 gets A, B but part 1 gets b1, b2,
        // a1, a2, so positions in the two lists do not correspond.
        parts[1].frames.insert(parts[1].frames.begin(), root->children.begin(),
                               root->children.end());
        parts[0].frames.push_back(root);
    }
}

void LoadPartMesh(MeshPart& part, const VX_FileLink3& meshLink) {
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    AssignMeshBuffers(part, document->GetMesh(meshLink, sizeof(MeshPartVertex)));
}

void DeleteFrameTree(VX_Frame* root) {
    if (!root) return;
    for (VX_Frame* child : root->children) DeleteFrameTree(child);
    root->children.clear();
    delete root;
}

VX_3D_Obj_Ctrl::VX_3D_Obj_Ctrl() { viewSpeed.SetValue(50u); }

VX_3D_Obj_Ctrl::VX_3D_Obj_Ctrl(const VX_3D_Obj_Ctrl& other)
    : VX_ViewObjCtrl(other),
      count(other.count),
      size(other.size),
      imageLink(other.imageLink),
      meshLink(other.meshLink) {}

double VX_3D_Obj_Ctrl::InstanceUnits(const std::vector<MeshPart>& parts) const {
    double pixels = 0.0, vertices = 0.0;
    for (const MeshPart& part : parts) {
        const double r = part.mesh.nodeData[0];
        pixels += MeshPixels(r);
        vertices += part.mesh.vertices.vertexCount;
    }
    return ShowAllowance::ItemUnits(pixels, vertices);
}

double MeshPixels(double radius, int passes) {
    // A disc of the mesh's bounding radius, no more than the stage, each pass.
    const SceneSize stage = CurrentSceneSize();
    // On an 800 by 600 stage a radius of 100 counts about 31,416 pixels; 400 would give 502,655
    // and is cut to 480,000, which two passes double to 960,000.
    const double disc = 3.14159265358979 * radius * radius;
    return passes * std::min(disc, double(stage.w) * double(stage.h));
}

KVI_RenderObj* VX_3D_Obj_Ctrl::CreateRenderObject() { return new VX_3DObjArray(Clone()); }

bool VX_3D_Obj_Ctrl::Load(VX_IOF_Archive& archive, int) {
    count.value = archive.ReadUInt();
    size.value = archive.ReadUInt();
    archive.ReadImageFileLink(imageLink);
    archive.ReadFileLink(meshLink);
    if (archive.Failed()) return false;
    return VX_ViewObjCtrl::Load(archive, archive.ReadSectionHeader());
}

VX_3DObjArray::VX_3DObjArray(VX_3D_Obj_Ctrl* clone) : VX_ABObj(clone), control(clone) {
    control->SetupMeshParts(parts);
    callbacks.BindValue(control->count, &VX_3DObjArray::OnCountChanged);
}

VX_3DObjArray::~VX_3DObjArray() {
    for (VX_Frame* root : frames) DeleteFrameTree(root);
    frames.clear();
    parts.clear();
    // The bound count lives in the clone, which the base class deletes after this body, so the
    // callback is removed while the count still exists.
    callbacks.DeleteAll();
}

void VX_3DObjArray::OnCountChanged(unsigned int n) {
    wanted = std::min(n, VX_3D_Obj_Ctrl::MaxInstances);
    if (frames.size() <= wanted) return;
    while (frames.size() > wanted) {
        DeleteFrameTree(frames.front());
        frames.pop_front();
    }
    account.Hold(frames.size());
    // The parts' lists may still point to the deleted roots and their children, so they are
    // rebuilt before anything draws.
    control->AttachFrames(frames, parts);
}

void VX_3DObjArray::Grow() {
    if (frames.size() >= wanted) return;
    // An instance draws each of its meshes in a call of its own, which costs the software
    // rasteriser more than its fill: at the least, as much as the ceiling's share.
    account.SetItemUnits(std::max(control->InstanceUnits(parts),
                                  ShowAllowance::CeilingShare(VX_3D_Obj_Ctrl::MaxInstances)));
    // The early return above keeps this unsigned difference from wrapping. With 10 wanted and 4
    // held it asks for 6; a grant of 2 leaves 4 for later updates.
    const std::size_t n = account.GrantStep(wanted - frames.size());
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) frames.push_back(control->BuildFrameTree());
    control->AttachFrames(frames, parts);
}

void VX_3DObjArray::Update(float localTime) {
    Grow();
    control->StepClock(localTime);
    for (VX_Frame* root : frames)
        if (root) root->UpdateWorld(nullptr);
}

void VX_3DObjArray::Draw(VX_ABRender* renderer) {
    if (!renderer) return;
    for (MeshPart& part : parts)
        if (!part.frames.empty()) renderer->DrawParts(part);
}

bool VX_3DObjArray::TestPoint(const POINT& point, int) {
    return control->HitTest(float(point.x), float(point.y));
}
