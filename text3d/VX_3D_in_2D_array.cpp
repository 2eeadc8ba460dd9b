/*
 * Copies of one mesh are kept as child frames of a single part, so one two-sided call draws them.
 * Each update first brings the number of children toward the archived count, within the show's
 * allowance, then puts the object's time on the shared stream clock, which the children's
 * animators read while the frame tree is updated. Those animators point into the render object's
 * own copy of the settings, so that copy has to outlive the children.
 */
#include "text3d/VX_3D_in_2D_array.h"

#include <algorithm>

#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"
#include "text3d/VX_3D_Obj_Ctrl.h"

void AssignMeshBuffers(MeshPart& part, const MeshBuffers& buffers) {
    part.mesh.vertices.buffer = buffers.vertexBuffer;
    part.mesh.vertices.vertexCount = buffers.vertexCount;
    part.mesh.indexBuffer = buffers.indexBuffer;
    part.mesh.indexedPrimitiveCount = int(buffers.faceCount);
    part.mesh.primitiveType = D3DPT_TRIANGLELIST;
    part.mesh.nodeData[0] = buffers.radius;
    part.mesh.nodeData[1] = buffers.center.x;
    part.mesh.nodeData[2] = buffers.center.y;
    part.mesh.nodeData[3] = buffers.center.z;
}

// renderObject is not copied: it stays null until the render object made for this copy enters
// itself there.
VX_3D_in_2D_array_Constructor::VX_3D_in_2D_array_Constructor(
    const VX_3D_in_2D_array_Constructor& other)
    : VX_ABObj_Constructor(other),
      meshFile(other.meshFile),
      textureFile(other.textureFile),
      count(other.count),
      animation(other.animation) {}

KVI_RenderObj* VX_3D_in_2D_array_Constructor::CreateRenderObject() {
    return new VX_3D_in_2D_array(new VX_3D_in_2D_array_Constructor(*this));
}

bool VX_3D_in_2D_array_Constructor::Load(VX_IOF_Archive& archive, int) {
    name = archive.ReadWString();
    count.value = archive.ReadUInt();
    archive.ReadEmbeddedFile(meshFile);
    archive.ReadEmbeddedFile(textureFile);
    animation.size.value = archive.ReadUInt();
    animation.speed.value = archive.ReadUInt();
    animation.spread.value = archive.ReadUInt();
    animation.changeRate.value = archive.ReadUInt();
    animation.spin.value = archive.ReadUInt();
    animation.direction.SetAngle(archive.ReadUInt());
    if (archive.Failed()) return false;
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}

VX_3D_in_2D_array::VX_3D_in_2D_array(VX_3D_in_2D_array_Constructor* copy)
    : VX_ABObj(copy), object(copy) {
    object->renderObject = this;
    if (VX_DocResManager* document = GetCurrentResManager()) {
        TextureInfo texture = document->textureCache.GetTexture(object->textureFile);
        part.texture = texture.texture;
        MeshBuffers buffers;
        document->textureCache.GetMesh(buffers, object->meshFile, sizeof(MeshPartVertex));
        AssignMeshBuffers(part, buffers);
    }
}

VX_3D_in_2D_array::~VX_3D_in_2D_array() {
    // SyncCopies released the children to the frame as plain pointers, so they are deleted by hand
    // here.
    for (VX_Frame* child : part.mesh.children) delete child;
    part.mesh.children.clear();
}

double VX_3D_in_2D_array::CopyUnits() const {
    // A copy is scaled to the stored size across, both faces drawn.
    const double radius = 0.5 * double(object->animation.size.value);
    // A size of 200 gives a radius of 100. The vertex count is doubled for the two faces: 500
    // vertices count as 1000.
    return ShowAllowance::ItemUnits(MeshPixels(radius, 2),
                                    2.0 * double(part.mesh.vertices.vertexCount));
}

void VX_3D_in_2D_array::SyncCopies() {
    const std::size_t wanted =
        std::min(object->count.value, VX_3D_in_2D_array_Constructor::MaxCopies);
    auto& children = part.mesh.children;
    if (children.size() < wanted) {
        // Each copy's two faces are draw calls of their own: at the least the ceiling's share.
        account.SetItemUnits(std::max(
            CopyUnits(), ShowAllowance::CeilingShare(VX_3D_in_2D_array_Constructor::MaxCopies)));
        // Only the shortfall is asked for: with 500 wanted and 120 present, 380. The loop below
        // adds as many as the account then holds, and later updates ask for the rest.
        account.GrantStep(wanted - children.size());
    }
    while (children.size() < account.Held()) {
        auto child = std::make_unique<VX_Frame>();
        // VX_LeafFallAnim reads nodeData[0] of its own frame as the mesh radius, and a radius of 0
        // would scale the copy to nothing.
        std::copy(std::begin(part.mesh.nodeData), std::end(part.mesh.nodeData), child->nodeData);
        child->SetAnimation(std::make_unique<VX_LeafFallAnim>(&object->animation));
        // The mesh turns about its centre.
        D3DXMatrixTranslation(&child->local, -part.mesh.nodeData[1], -part.mesh.nodeData[2],
                              -part.mesh.nodeData[3]);
        part.mesh.AddChild(child.release());
    }
    while (children.size() > wanted) {
        delete children.front();
        children.pop_front();
    }
    // The account is told the number really present, so copies removed above no longer count as
    // held.
    account.Hold(children.size());
}

void VX_3D_in_2D_array::Update(float localTime) {
    // Comes before the world update so that copies added now are also placed now.
    SyncCopies();
    StreamClock() = localTime;
    part.mesh.UpdateWorld(nullptr);
}

void VX_3D_in_2D_array::Draw(VX_ABRender* renderer) {
    if (!renderer || part.mesh.children.empty()) return;
    renderer->DrawTwoSided(part);
}
