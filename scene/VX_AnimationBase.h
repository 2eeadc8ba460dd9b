// VX_AnimationBase: the per-frame animator a VX_Frame may own; it writes the frame's world matrix
// in the frame's own space (before the parent's world is applied) and may set its visible flag.
#pragma once

class VX_Frame;

class VX_AnimationBase {
public:
    VX_AnimationBase() = default;
    VX_AnimationBase(const VX_AnimationBase&) = delete;
    VX_AnimationBase& operator=(const VX_AnimationBase&) = delete;
    virtual ~VX_AnimationBase() = default;

    virtual void Animate(VX_Frame& frame) = 0;
};
