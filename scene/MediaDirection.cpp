/*
 * Turns a whole-degree angle into a Z rotation and two unit vectors, and draws random directions
 * around such an angle.
 */
#include "scene/MediaDirection.h"

#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"

MediaDirection::MediaDirection() : MediaParamT<unsigned int>(0u) {
    updater.Attach(*this, this);
    Update();
}

MediaDirection::MediaDirection(const MediaDirection& other) : MediaParamT<unsigned int>(other) {
    updater.Attach(*this, this);
    Update();
}

MediaDirection& MediaDirection::operator=(const MediaDirection& other) {
    // AssignValue announces nothing, so updater does not run and the vectors must be recomputed
    // here.
    AssignValue(other.value);
    Update();
    return *this;
}

void MediaDirection::Update() {
    D3DXMatrixRotationZ(&rotation, DegreesToRadians(static_cast<float>(value)));
    const D3DXVECTOR4 x(1, 0, 0, 0);
    const D3DXVECTOR4 y(0, 1, 0, 0);
    D3DXVec4Transform(&direction, &x, &rotation);
    D3DXVec4Transform(&perpendicular, &y, &rotation);
}

D3DXVECTOR3 MediaSector::RandomDirection() const {
    const float w = static_cast<float>(halfWidth.value);
    const float u = static_cast<float>(platform::Rand()) / 32767.0f;
    const float offset = u * (w - (-w)) + (-w);
    // Subtracting from 360 mirrors the angle: value 90, halfWidth 10 and u 0.5 give offset 0,
    // angle 270 and the vector (0, -1, 0).
    const float angle = DegreesToRadians(360.0f - (static_cast<float>(value) + offset));
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, angle);
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &x, &turn);
    return out;
}
