/*
 * Computes the world matrices of a frame tree and supplies matrix and random-direction helpers.
 * UpdateWorld works from the root down, since each child multiplies its own matrix by the finished
 * world of its parent. Products follow the row vector convention, so the left factor acts first.
 */
#include "scene/VX_Frame.h"

#include <cmath>
#include <stdexcept>

#include "platform/win32/crt_random.h"

namespace {

constexpr float Pi = 3.1415927f;

// A draw of 32767 gives exactly 1, so the upper end of a range can be reached.
float UniformDraw() { return static_cast<float>(platform::Rand()) / 32767.0f; }

}  // namespace

KVI_Frame::KVI_Frame() {
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&local);
}

// Both frames then point to the same child objects, so UpdateWorld on either overwrites those
// children's world matrices.
VX_Frame::VX_Frame(const VX_Frame& other)
    : KVI_Frame(other), visible(other.visible), children(other.children) {
    for (int i = 0; i < 4; ++i) nodeData[i] = other.nodeData[i];
}

// The target keeps its own animator, which writes its world again at the next UpdateWorld.
VX_Frame& VX_Frame::operator=(const VX_Frame& other) {
    if (this == &other) return *this;
    KVI_Frame::operator=(other);
    for (int i = 0; i < 4; ++i) nodeData[i] = other.nodeData[i];
    visible = other.visible;
    children = other.children;
    return *this;
}

void VX_Frame::UpdateWorld(const D3DXMATRIX* parentWorld) {
    if (animation) {
        animation->Animate(*this);
    } else {
        world = local;
    }
    if (parentWorld) {
        const D3DXMATRIX own = world;
        D3DXMatrixMultiply(&world, &own, parentWorld);
    }
    // The frames must form no cycle, or this recursion would not end.
    for (VX_Frame* child : children) child->UpdateWorld(&world);
}

// The child must not be null and must outlive the updates of this frame, which call through the
// stored pointer.
void VX_Frame::AddChild(VX_Frame* child) {
    if (children.size() >= children.max_size()) throw std::length_error("list<T> too long");
    children.push_back(child);
}

// An animator must not replace itself from inside Animate, as the assignment deletes it while it
// is running.
void VX_Frame::SetAnimation(std::unique_ptr<VX_AnimationBase> newAnimation) {
    animation = std::move(newAnimation);
}

D3DXMATRIX* MatrixRotationAboutPoint(D3DXMATRIX* out, D3DXVECTOR3 point, float angleDegrees,
                                     D3DXVECTOR3 axis) {
    D3DXMATRIX toOrigin;
    D3DXMATRIX rotation;
    D3DXMATRIX back;
    // With point (10, 0, 0) and 90 degrees about Z, (11, 0, 0) moves to (1, 0, 0), turns to (0, 1,
    // 0) and ends at (10, 1, 0).
    D3DXMatrixTranslation(&toOrigin, -point.x, -point.y, -point.z);
    D3DXMatrixRotationAxis(&rotation, &axis, angleDegrees * 2.0f * Pi / 360.0f);
    D3DXMatrixTranslation(&back, point.x, point.y, point.z);
    D3DXMATRIX turned;
    D3DXMatrixMultiply(&turned, &toOrigin, &rotation);
    D3DXMatrixMultiply(out, &turned, &back);
    return out;
}

D3DXMATRIX* MatrixScalingAboutPoint(D3DXMATRIX* out, D3DXVECTOR3 point, float sx, float sy,
                                    float sz) {
    D3DXMATRIX toOrigin;
    D3DXMATRIX scaling;
    D3DXMATRIX back;
    D3DXMatrixTranslation(&toOrigin, -point.x, -point.y, -point.z);
    D3DXMatrixScaling(&scaling, sx, sy, sz);
    D3DXMatrixTranslation(&back, point.x, point.y, point.z);
    D3DXMATRIX scaled;
    D3DXMatrixMultiply(&scaled, &toOrigin, &scaling);
    D3DXMatrixMultiply(out, &scaled, &back);
    return out;
}

D3DXVECTOR3* RandomDirectionInSector(D3DXVECTOR3* out, float length, float fromDegrees,
                                     float toDegrees) {
    const float r = UniformDraw();
    const float alpha = r * (toDegrees - fromDegrees) + fromDegrees;
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, -alpha * Pi / 180.0f);
    const D3DXVECTOR3 x(length, 0.0f, 0.0f);
    D3DXVec3TransformCoord(out, &x, &turn);
    return out;
}

D3DXVECTOR3* RandomDirectionInCone(D3DXVECTOR3* out, float length, float fromDegrees,
                                   float toDegrees) {
    const float span = toDegrees - fromDegrees;
    D3DXVECTOR3 inPlane;
    RandomDirectionInSector(&inPlane, length, fromDegrees, toDegrees);
    const float r2 = UniformDraw();
    // Centres the second angle on zero: a range of 30 to 90 has span 60, so a draw of 0.25 gives
    // -15 degrees.
    const float beta = r2 * span - span / 2.0f;
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, beta * Pi / 180.0f);
    D3DXVec3TransformCoord(out, &inPlane, &turn);
    return out;
}

// The vectors are passed by value, so normalising in place leaves the caller's untouched.
D3DXMATRIX* MatrixRotationBetweenVectors(D3DXMATRIX* out, D3DXVECTOR3 first, D3DXVECTOR3 second) {
    D3DXVec3Normalize(&first, &first);
    D3DXVec3Normalize(&second, &second);
    return MatrixRotationBetweenUnitVectors(out, first.x, first.y, first.z, second.x, second.y,
                                            second.z);
}

D3DXMATRIX* MatrixRotationBetweenUnitVectors(D3DXMATRIX* out, float fx, float fy, float fz,
                                             float sx, float sy, float sz) {
    D3DXMatrixIdentity(out);
    const D3DXVECTOR3 first(fx, fy, fz);
    const D3DXVECTOR3 second(sx, sy, sz);
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &first, &second);
    const float length = D3DXVec3Length(&n);
    // Also false for NaN: parallel, zero and undefined vectors give the identity.
    if (!(length > 0.0f)) return out;
    // For unit vectors k and s are the cosine and signed sine of the angle, so k * k + s * s is 1;
    // other lengths would add scaling. First (1, 0, 0) and second (0, 1, 0) give k = 0 and s = 1,
    // and second * out is (1, 0, 0).
    const float s = std::copysign(length, n.z);
    const float k = D3DXVec3Dot(&first, &second);
    out->_11 = k;
    out->_22 = k;
    out->_21 = s;
    out->_12 = -s;
    return out;
}
