// VX_ButterflyConstructor: 3D butterflies fluttering through the view. An instance is a body
// frame moved by an AC_Butterfly (heading, banking, pitch, climbing and sinking, wing beat,
// random decisions on the view clock, turns at the view's edges) and two wing frames whose
// matrices that animator sets every frame (AC_ButterflyWing). Two parts are drawn: the body
// at every body frame and the two-sided wing at every wing frame.
#pragma once

#include <memory>

#include "scene/MediaControlSet.h"
#include "scene/UINTSclaleTo.h"
#include "text3d/VX_3D_Obj_Ctrl.h"

class VX_ButterflyConstructor;

// A wing's animator: world := local x matrix, and the frame's cull side from its flag.
class AC_ButterflyWing final : public VX_AnimationBase {
public:
    AC_ButterflyWing() { D3DXMatrixIdentity(&matrix); }
    void Animate(VX_Frame& frame) override;

    D3DXMATRIX matrix;
    std::int32_t flag = 1;
};

// A value moving toward its target at its rate (its sign set toward the target whenever the
// target changes), stopping exactly on the target when it would pass it.
struct ApproachValue {
    float current;
    float target;
    float rate;

    void SetTarget(float value);
    // The rate's magnitude with its sign toward the target.
    void SetRate(float magnitude);
    void Step(float dt);
    bool Reached() const { return current == target; }
};

class AC_Butterfly final : public VX_AnimationBase {
public:
    // A random point of the view (x, then y) and a random heading, beating its wings; the size
    // callback on the control is attached (and runs at once).
    explicit AC_Butterfly(VX_ButterflyConstructor* control);
    // Leaves the control's size parameter (the callback set goes with the animator).
    ~AC_Butterfly() override = default;

    void Animate(VX_Frame& frame) override;
    // Vertical speed, bank, heading and forward speed toward their targets.
    void Approach();
    // Turns back into the view across the edges it has crossed.
    void KeepInView();
    void OnSizeChanged(unsigned int size);

    // The wing animators, made here and handed to the wing frames by BuildFrameTree (which
    // then own them); this animator keeps writing their matrices.
    std::unique_ptr<AC_ButterflyWing> TakeWing(int i);

    VX_ButterflyConstructor* control;
    AC_ButterflyWing* wings[2];
    float flapAngle = 0.0f;
    float flapSpeed = 100.0f;
    float flapUpper = 55.0f;
    float flapLower = -55.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ApproachValue vertical{50.0f, 50.0f, 250.0f};
    ApproachValue heading{0.0f, 0.0f, 350.0f};
    ApproachValue bank{0.0f, 0.0f, 50.0f};
    ApproachValue forward{50.0f, 50.0f, 350.0f};
    D3DXMATRIX tilt;
    D3DXMATRIX mirror;
    D3DXMATRIX sizeMatrix;
    int state = 0;  // 0 climbing (beating), 1 gliding
    int desiredState = 0;
    float lastDecision = 0.0f;

private:
    std::unique_ptr<AC_ButterflyWing> ownedWings[2];
    MediaControlSet callbacks{this};
};

class VX_ButterflyConstructor final : public VX_3D_Obj_Ctrl {
public:
    // Body image 6, body mesh 68 and wing mesh 69 of "common_res.dll"; the flag set, size 100.
    VX_ButterflyConstructor();
    VX_ButterflyConstructor(const VX_ButterflyConstructor& other);

    // Part 0 the body, part 1 the wing (two-sided).
    void SetupMeshParts(std::vector<MeshPart>& parts) override;
    // Every root to the body part's list, its wings to the front of the wing part's.
    void AttachFrames(std::list<VX_Frame*>& frames, std::vector<MeshPart>& parts) override;
    // The body frame with its AC_Butterfly and the two wing frames.
    VX_Frame* BuildFrameTree() override;
    // The body drawn once and the two wings twice each (both faces), at the instance's size.
    double InstanceUnits(const std::vector<MeshPart>& parts) const override;
    VX_3D_Obj_Ctrl* Clone() const override { return new VX_ButterflyConstructor(*this); }

    // The "VX_ButterflyConstructor" section after its header (versions 1 and 2), then the
    // 3D-object section.
    bool Load(VX_IOF_Archive& archive, int version);

    VX_ImageFileLink bodyImage;
    VX_MeshFile bodyMesh;
    UINTSclaleTo<float> valueA{1.0f, 0.0f, 50u};  // carried only
    UINTSclaleTo<float> valueB{1.0f, 0.0f, 50u};  // carried only
    float wingScale = 1.0f;
};
