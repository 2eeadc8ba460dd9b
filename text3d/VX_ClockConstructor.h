// VX_ClockConstructor: an analogue clock in the scene, a dial and two hands drawn from one
// flat mesh with two textures, the hands turned by the computer's local time. Its square is a
// rectangle about a centre point with the control's size as its side. An instance is a dial
// frame (AC_Static: scaled by the size, moved to the centre) with the hour and minute hand
// frames (AC_ClockArrow) below it.
#pragma once

#include "scene/MediaControlSet.h"
#include "scene/MediaRectangle.h"
#include "text3d/AC_ClockArrow.h"
#include "text3d/VX_3D_Obj_Ctrl.h"

class VX_ClockConstructor;

// The dial's animator: world := scaling x local x translation, the scaling following the
// control's size and the translation its centre, each through a callback on the control.
class AC_Static final : public VX_AnimationBase {
public:
    // Both callbacks attached (neither runs now); scaling and translation from the control's
    // current size and centre.
    explicit AC_Static(VX_ClockConstructor* control);

    void Animate(VX_Frame& frame) override;
    // The square about the centre with side `size` (integer halves), announced; the scaling.
    void OnSizeChanged(unsigned int size);
    // The square about the centre with the control's size, announced; the translation.
    void OnRectangleChanged();

    VX_ClockConstructor* control;
    D3DXMATRIX scaling;
    D3DXMATRIX translation;

private:
    void OnSizeAnnounced();
    MediaControlSet callbacks{this};
};

class VX_ClockConstructor final : public VX_3D_Obj_Ctrl {
public:
    // The centre at the middle of the current scene; mesh 70, dial 71 and hands 72 of
    // "common_res.dll"; size 400.
    VX_ClockConstructor();
    // The rectangle, the hands' link and the 3D-object part; a callback of its own.
    VX_ClockConstructor(const VX_ClockConstructor& other);

    // The rectangle's corners (left, bottom), (left, top), (right, bottom), (right, top).
    QuadGeometry GetViewQuad() const override;
    bool HitTest(float x, float y) override { return rectangle.HitTest(x, y); }
    // Part 0 the dial, part 1 the hands, both two-sided; the vector is remembered.
    void SetupMeshParts(std::vector<MeshPart>& parts) override;
    // Every dial frame to part 0's list, its hand frames to the front of part 1's.
    void AttachFrames(std::list<VX_Frame*>& frames, std::vector<MeshPart>& parts) override;
    // The dial frame with its hour and minute hand frames.
    VX_Frame* BuildFrameTree() override;
    int UsesFixedParts() override { return 1; }
    // The dial's square of the control's size and the two narrow hands, both faces each.
    double InstanceUnits(const std::vector<MeshPart>& parts) const override;
    VX_3D_Obj_Ctrl* Clone() const override { return new VX_ClockConstructor(*this); }

    // The dial picture changed: part 0 bound again.
    void OnDialImageChanged();

    // The "VX_ClockConstructor" section after its header, then the 3D-object section.
    bool Load(VX_IOF_Archive& archive, int version);

    // left, right, top, bottom, and the centre x and y as the two further values.
    MediaRectangle rectangle;
    VX_ImageFileLink handsImage;
    std::vector<MeshPart>* parts = nullptr;

private:
    MediaControlSet callbacks{this};
};
