// VX_3D_in_2D_array_Constructor: N copies of one textured mesh (leaves, petals) stored in the
// archive as embedded files, drifting across the view in a common direction, tumbling and
// swaying, and coming back in at the opposite edge. VX_3D_in_2D_array: its render object, one
// mesh part whose frame node has a child frame per copy, each moved by a VX_LeafFallAnim; the
// copies grow to the count as the show's allowance gives room.
#pragma once

#include <memory>

#include "player/MeshBuffers.h"
#include "scene/KVI_RenderObj.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/VX_FileBlob.h"
#include "scene/MeshPart.h"
#include "scene/ShowAllowance.h"
#include "text3d/VX_SreamAnim.h"

class VX_3D_in_2D_array;

// The part's buffers, counts and primitive type from the document's mesh, and the mesh's
// bounding sphere (radius, centre x, y, z) as the part's frame node data.
void AssignMeshBuffers(MeshPart& part, const MeshBuffers& buffers);

class VX_3D_in_2D_array_Constructor : public VX_ABObj_Constructor {
public:
    // Copies beyond this many are not made: each is a frame and an animator of its own.
    static constexpr unsigned int MaxCopies = 10000;

    VX_3D_in_2D_array_Constructor() = default;
    VX_3D_in_2D_array_Constructor(const VX_3D_in_2D_array_Constructor& other);
    VX_3D_in_2D_array_Constructor& operator=(const VX_3D_in_2D_array_Constructor&) = delete;

    KVI_RenderObj* CreateRenderObject() override;

    // The "VX_3D_in_2D_array_Constructor" section after its header, then the scene-object
    // section.
    bool Load(VX_IOF_Archive& archive, int version);

    VX_3D_in_2D_array* renderObject = nullptr;
    VX_EmbeddedFile meshFile;
    VX_EmbeddedFile textureFile;
    MediaParamT<unsigned int> count{0u};
    StreamAnimParams animation;
};

class VX_3D_in_2D_array final : public VX_ABObj {
public:
    // Takes ownership of the copy; loads the mesh and texture. The copies are made by the
    // updates.
    explicit VX_3D_in_2D_array(VX_3D_in_2D_array_Constructor* copy);
    ~VX_3D_in_2D_array() override;

    // Both faces of every copy, back then front, blended; nothing without copies.
    void Draw(VX_ABRender* renderer) override;
    // Syncs the copies, sets the stream clock to the object's time and moves every copy.
    void Update(float localTime) override;
    bool TestPoint(const POINT&, int) override { return false; }

    // Adds copies toward the count (each with a new animator), as many as the show's allowance
    // gives in one step, or removes the oldest first down to it.
    void SyncCopies();
    // What one copy costs of the allowance: both faces of the mesh at the stored size.
    double CopyUnits() const;

    MeshPart part;
    ShowAllowance::Account account;
    VX_3D_in_2D_array_Constructor* object;  // owned as the VX_ABObj's constructor
};
