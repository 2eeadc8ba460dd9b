// VX_3D_Obj_Ctrl: the base of the scene objects that show textured 3D models inside the 2D
// scene (butterflies, clocks). A model instance is a small tree of frames, each moved by its
// animator; the meshes live apart in mesh parts, each drawn at every frame of its list, so one
// wing mesh serves the wings of every butterfly. VX_3DObjArray: its render object, owning the
// parts and one frame tree per instance, growing their number to the control's count as the
// show's allowance gives room.
#pragma once

#include <list>
#include <vector>

#include "scene/KVI_RenderObj.h"
#include "scene/MediaControlSet.h"
#include "scene/MeshPart.h"
#include "scene/ShowAllowance.h"
#include "scene/VX_FileLink3.h"
#include "sprites/VX_ViewObjCtrl.h"

class VX_3DObjArray;

// The part's texture: the current frame of the image link's frames in the current document;
// then its mesh from the mesh link (LoadPartMesh).
void BindMeshPart(MeshPart& part, const VX_FileLink3& meshLink, const VX_FileLink3& imageLink);
// The document's mesh of the link handed to AssignMeshBuffers; no document, no mesh.
void LoadPartMesh(MeshPart& part, const VX_FileLink3& meshLink);
// Deletes the frame, its children's trees first; each frame deletes its animator.
void DeleteFrameTree(VX_Frame* root);
// The frames of a model of two parts: every root into part 0's frame list and its children
// (each root's in front of the earlier ones') into part 1's; nothing with fewer parts.
void AttachRootsAndChildren(std::list<VX_Frame*>& frames, std::vector<MeshPart>& parts);
// The scene pixels a mesh of bounding radius `radius` (scene units) fills in `passes` passes:
// its bounding disc, at most the stage, each pass.
double MeshPixels(double radius, int passes = 1);

class VX_3D_Obj_Ctrl : public VX_ViewObjCtrl {
public:
    // Instances beyond this many are not made: each is a frame tree with its animators.
    static constexpr unsigned int MaxInstances = 10000;

    // View speed 50, announced.
    VX_3D_Obj_Ctrl();
    // Count, size, both links and the view-object part.
    VX_3D_Obj_Ctrl(const VX_3D_Obj_Ctrl& other);
    VX_3D_Obj_Ctrl& operator=(const VX_3D_Obj_Ctrl&) = delete;

    // A new VX_3DObjArray on a clone.
    KVI_RenderObj* CreateRenderObject() override;

    // Fills the render object's part vector.
    virtual void SetupMeshParts(std::vector<MeshPart>& parts) = 0;
    // Puts the root frames (and their children) into the parts' frame lists.
    virtual void AttachFrames(std::list<VX_Frame*>& frames, std::vector<MeshPart>& parts) {}
    // One model instance with its animators; the caller owns the tree.
    virtual VX_Frame* BuildFrameTree() = 0;
    // Whether the model's parts are fixed whatever the links say (the clock's are).
    virtual int UsesFixedParts() { return 0; }
    // What one instance costs of the show's allowance (ShowAllowance::ItemUnits): by default
    // every part drawn once at its mesh's size.
    virtual double InstanceUnits(const std::vector<MeshPart>& parts) const;
    virtual VX_3D_Obj_Ctrl* Clone() const = 0;

    // The "VX_3D_Obj_Ctrl" section after its header: count and size (stored directly), the
    // image and mesh links, then the view-object section.
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> count{1u};
    MediaParamT<unsigned int> size{50u};  // percent for the butterfly, pixels for the clock
    VX_ImageFileLink imageLink;
    VX_MeshFile meshLink;
};

class VX_3DObjArray final : public VX_ABObj {
public:
    // Takes ownership of the clone; builds its parts and as many instances as its count.
    explicit VX_3DObjArray(VX_3D_Obj_Ctrl* clone);
    // The frame trees, the parts, the count callback, then the clone.
    ~VX_3DObjArray() override;

    // The count wanted is n (at most MaxInstances): deletes the oldest first down to it, or
    // leaves the growth to the next updates.
    void OnCountChanged(unsigned int n);
    // Builds instances at the end toward the count, as many as the show's allowance gives in
    // one step, then has the control attach the frames to the parts. Instances are made in the
    // updates rather than with the object, so that the objects of a slide share the allowance
    // evenly and the first frame comes without waiting for them.
    void Grow();
    // Grows, steps the control's view clock on the running time, then moves every instance.
    void Update(float localTime) override;
    // Every part at every frame of its list; a part without frames draws nothing.
    void Draw(VX_ABRender* renderer) override;
    // The control's hit test at the point.
    bool TestPoint(const POINT& point, int) override;

    VX_3D_Obj_Ctrl* control;  // owned as the VX_ABObj's constructor
    std::list<VX_Frame*> frames;  // the root frame of each instance, owned
    std::vector<MeshPart> parts;

    // The instances held of the show's allowance.
    ShowAllowance::Account account;

private:
    std::size_t wanted = 0;
    MediaControlSet callbacks{this};
};
