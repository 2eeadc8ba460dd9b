// MediaDirection: an angle in whole degrees with its unit direction in the XY plane, the
// perpendicular and the rotation about Z, kept current on every announced change.
// MediaSector: a direction with a half-width that draws random directions inside the sector.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "scene/MediaParam.h"

class MediaDirection : public MediaParamT<unsigned int> {
public:
    MediaDirection();
    MediaDirection(const MediaDirection& other);
    MediaDirection& operator=(const MediaDirection& other);

    // From the raw angle r (degrees): rotation about Z by r, direction (cos r, sin r, 0, 0) and
    // perpendicular (-sin r, cos r, 0, 0). Owners that store the raw angle directly call it.
    void Update();

    const D3DXVECTOR4& Direction() const { return direction; }
    const D3DXVECTOR4& Perpendicular() const { return perpendicular; }
    const D3DXMATRIX& Rotation() const { return rotation; }

private:
    D3DXVECTOR4 direction;
    D3DXVECTOR4 perpendicular;
    D3DXMATRIX rotation;
    SmartCalbackCtrl<MediaDirection> updater{&MediaDirection::Update};
};

class MediaSector : public MediaDirection {
public:
    // A unit vector at 360 - (direction + offset) degrees, offset uniform in [-w, w] for the
    // half-width w (one draw of the scene's generator): (cos(d + offset), -sin(d + offset), 0).
    D3DXVECTOR3 RandomDirection() const;

    MediaParamT<unsigned int> halfWidth{0u};
};
