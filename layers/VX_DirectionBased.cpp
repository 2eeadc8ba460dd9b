#include "layers/VX_DirectionBased.h"

#include "scene/VX_IOF_Archive.h"

VX_DirectionBased::VX_DirectionBased() {
    angleControl.Attach(angle, this);
    UpdateDirection();
}

VX_DirectionBased::VX_DirectionBased(const VX_DirectionBased& other)
    : VX_FX_Constructor(other), amplitude(other.amplitude), angle(other.angle) {
    angleControl.Attach(angle, this);
    UpdateDirection();
}

void VX_DirectionBased::UpdateDirection() {
    // The difference is formed in 32-bit signed arithmetic, as the stored angle is unsigned.
    const int degrees = int(360u - angle.value);
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, float(degrees) * 3.1415927f / 180.0f);
    const D3DXVECTOR4 x(1, 0, 0, 0);
    D3DXVec4Transform(&direction, &x, &r);
}

bool VX_DirectionBased::Load(VX_IOF_Archive& archive, int) {
    amplitude.SetValue(archive.ReadUInt());
    // Stored without announcement: the drawn clone computes the direction afresh.
    angle.value = archive.ReadUInt();
    if (archive.Failed()) return false;
    return VX_FX_Constructor::Load(archive, archive.ReadSectionHeader());
}

void VX_DirectionBased::SaveSection(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"VX_DirectionBased", 1);
    WriteUInts(archive, {amplitude.value, angle.value});
    Save(archive);
}
