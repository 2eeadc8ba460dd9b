/*
 * Recomputes the radians, rotation, x axis and transpose from the whole degrees, with each
 * constructor attaching the object's own updater through Bind.
 */
#include "scene/KVI_SmartAngle.h"

#include "scene/NumericConvert.h"

KVI_SmartAngle::KVI_SmartAngle() : MediaParamT<unsigned int>(0u) { Bind(); }

KVI_SmartAngle::KVI_SmartAngle(int) : MediaParamT<unsigned int>(90u) { Bind(); }

KVI_SmartAngle::KVI_SmartAngle(const KVI_SmartAngle& other) : MediaParamT<unsigned int>(other) {
    Bind();
}

KVI_SmartAngle& KVI_SmartAngle::operator=(const KVI_SmartAngle& other) {
    AssignValue(other.value);
    Update();
    return *this;
}

void KVI_SmartAngle::Bind() {
    updater.Attach(*this, this);
    Update();
}

void KVI_SmartAngle::Update() {
    radians = DegreesToRadians(static_cast<float>(value));
    // At 90 degrees the x axis (1, 0, 0, 0) turns to (0, -1, 0, 0), up to rounding.
    D3DXMatrixRotationZ(&rotation, -radians);
    const D3DXVECTOR4 x(1, 0, 0, 0);
    D3DXVec4Transform(&xAxis, &x, &rotation);
    D3DXMatrixTranspose(&transposed, &rotation);
}
