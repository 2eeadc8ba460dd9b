// KVI_SmartAngle: an angle in whole degrees with its radians, the rotation about Z by minus the
// angle, that rotation's transpose and the x axis it turns to, kept current on every change.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "scene/MediaParam.h"

class KVI_SmartAngle : public MediaParamT<unsigned int> {
public:
    // 0 degrees.
    KVI_SmartAngle();
    // 90 degrees; the argument is not used.
    explicit KVI_SmartAngle(int);
    KVI_SmartAngle(const KVI_SmartAngle& other);
    KVI_SmartAngle& operator=(const KVI_SmartAngle& other);

    // radians := r; rotation := rotation about Z by -r; x axis := (1, 0, 0, 0) * rotation, that
    // is (cos r, -sin r, 0, 0); transposed := the transpose of rotation.
    void Update();

    float Radians() const { return radians; }
    const D3DXMATRIX& Rotation() const { return rotation; }
    const D3DXMATRIX& Transposed() const { return transposed; }
    const D3DXVECTOR4& XAxis() const { return xAxis; }

private:
    void Bind();

    float radians = 0.0f;
    D3DXMATRIX rotation;
    D3DXMATRIX transposed;
    D3DXVECTOR4 xAxis;
    SmartCalbackCtrl<KVI_SmartAngle> updater{&KVI_SmartAngle::Update};
};
