/*
 * Lays out a rectangle as four corners and moves the corners to and from an archive. Values are
 * written past SetValue, so attached controls are not told.
 */
#include "scene/MediaQuad.h"

#include "scene/VX_IOF_Archive.h"

MediaQuad::MediaQuad() {
    for (MediaParamTB<D3DXVECTOR3>& corner : corners) corner.value = D3DXVECTOR3(0, 0, 0);
}

void MediaQuad::SetRect(float w, float h, const D3DXVECTOR3& p) {
    // With w 4 and p.x 10, left is 8 and right is 12; a negative size swaps the sides.
    const float left = p.x + w * -0.5f;
    const float right = p.x + w * 0.5f;
    const float top = p.y + h * -0.5f;
    const float bottom = p.y + h * 0.5f;
    corners[0].value = D3DXVECTOR3(left, top, p.z);
    corners[1].value = D3DXVECTOR3(left, bottom, p.z);
    corners[2].value = D3DXVECTOR3(right, top, p.z);
    corners[3].value = D3DXVECTOR3(right, bottom, p.z);
}

void ReadMediaQuad(VX_IOF_Archive& archive, MediaQuad& quad) {
    for (MediaParamTB<D3DXVECTOR3>& corner : quad.corners) {
        corner.value.x = archive.ReadFloat();
        corner.value.y = archive.ReadFloat();
        corner.value.z = archive.ReadFloat();
    }
}

void WriteMediaQuad(VX_IOF_Archive& archive, const MediaQuad& quad) {
    // Same corner and component order as ReadMediaQuad; changing one alone would mix up the
    // coordinates.
    for (const MediaParamTB<D3DXVECTOR3>& corner : quad.corners) {
        archive.Stream()->WriteFloat(&corner.value.x);
        archive.Stream()->WriteFloat(&corner.value.y);
        archive.Stream()->WriteFloat(&corner.value.z);
    }
}
