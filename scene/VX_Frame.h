// VX_Frame: a transform node with a local and a world matrix, an optional owned animator and a
// list of child frames that inherit its world matrix. Beside it the matrix and random-direction
// helpers of the placed objects; every angle these helpers take is in degrees.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/VX_AnimationBase.h"

class KVI_Frame {
public:
    KVI_Frame();

    D3DXMATRIX world;
    D3DXMATRIX local;
};

class VX_Frame : public KVI_Frame {
public:
    VX_Frame() = default;
    // A copy takes matrices, node data, visible flag and the child pointers, but no animator:
    // the animator has exactly one owner, the frame it was given to.
    VX_Frame(const VX_Frame& other);
    VX_Frame& operator=(const VX_Frame& other);
    // Deletes the animator; the child frames belong to whoever created them.
    ~VX_Frame() = default;

    // With an animator its Animate writes world, else world = local; then world *= parent world
    // when one is given; then every child in list order with this world. The visible flag stops
    // nothing.
    void UpdateWorld(const D3DXMATRIX* parentWorld);
    // Appends the child (not owned).
    void AddChild(VX_Frame* child);

    // Takes ownership of the animator (null removes it); the previous one is deleted.
    void SetAnimation(std::unique_ptr<VX_AnimationBase> animation);
    VX_AnimationBase* Animation() const { return animation.get(); }

    // Per-node values of owners and animators (a start position, a bounding sphere ...).
    float nodeData[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Written by animators, read by the owners' drawing code.
    std::int32_t visible = 1;
    std::list<VX_Frame*> children;

private:
    std::unique_ptr<VX_AnimationBase> animation;
};

// out = Translation(-point) * RotationAxis(axis, angle * 2 * pi / 360) * Translation(point).
D3DXMATRIX* MatrixRotationAboutPoint(D3DXMATRIX* out, D3DXVECTOR3 point, float angleDegrees,
                                     D3DXVECTOR3 axis);
// out = Translation(-point) * Scaling(sx, sy, sz) * Translation(point).
D3DXMATRIX* MatrixScalingAboutPoint(D3DXMATRIX* out, D3DXVECTOR3 point, float sx, float sy,
                                    float sz);
// (length, 0, 0) turned about Z by minus an angle uniform in [from, to] (one draw):
// (length cos a, -length sin a, 0).
D3DXVECTOR3* RandomDirectionInSector(D3DXVECTOR3* out, float length, float fromDegrees,
                                     float toDegrees);
// As RandomDirectionInSector, then turned about Y by an angle uniform within +-(to - from) / 2
// (a second draw).
D3DXVECTOR3* RandomDirectionInCone(D3DXVECTOR3* out, float length, float fromDegrees,
                                   float toDegrees);
// The rotation about Z that turns the direction of `second` into that of `first` under the row
// vector convention (second * out = first), after normalising both.
D3DXMATRIX* MatrixRotationBetweenVectors(D3DXMATRIX* out, D3DXVECTOR3 first, D3DXVECTOR3 second);
// The same for unit vectors: _11 = _22 = first . second, _21 = s, _12 = -s with s = |first x
// second| signed as its z; the identity for parallel or zero vectors.
D3DXMATRIX* MatrixRotationBetweenUnitVectors(D3DXMATRIX* out, float fx, float fy, float fz,
                                             float sx, float sy, float sz);
