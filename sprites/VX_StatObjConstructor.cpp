/*
 * Places a sprite at a stored centre and derives its turned axes and bounding rectangle from it.
 * CreateRenderObject settles the centre, InitSprite computes the axes, the rotation and the edges,
 * and the flower's UpdateSprite reuses that rotation and axisA to lean the sprite, so it needs
 * InitSprite to have run first.
 */
#include "sprites/VX_StatObjConstructor.h"

#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

VX_StatObjConstructor::VX_StatObjConstructor() { D3DXMatrixIdentity(&rotation); }

// Members are listed by hand, so a new one must be added here or clones, including those of the
// derived classes, lose its value.
VX_StatObjConstructor::VX_StatObjConstructor(const VX_StatObjConstructor& o)
    : VX_ParticleSystemCtrl(o), object(o.object), angle(o.angle), rotation(o.rotation) {}

bool VX_StatObjConstructor::Load(VX_IOF_Archive& archive, int version) {
    ReadMediaRectangle(archive, object);
    angle.value = archive.ReadUInt();
    // Older sections store the mirrors at this point; they must be consumed before the next
    // section header can be read.
    if (version < 2) {
        verticalMirror.value = archive.ReadLong();
        horizontalMirror.value = archive.ReadLong();
    }
    return VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader());
}

KVI_RenderObj* VX_StatObjConstructor::CreateRenderObject() {
    // The flag serves as the mark that the centre is set, so creating the render object again
    // keeps a centre that was moved since.
    if (!keepGuid) {
        const SceneSize size = CurrentSceneSize();
        object.extra1.value = int(size.w) / 2;
        object.extra2.value = int(size.h) / 2;
        keepGuid = true;
    }
    return CreateSpriteRenderObject();
}

QuadGeometry VX_StatObjConstructor::GetViewQuad() const {
    QuadGeometry quad;
    const float l = float(object.left.value), r = float(object.right.value);
    const float t = float(object.top.value), b = float(object.bottom.value);
    const float corners[4][2] = {{l, b}, {l, t}, {r, b}, {r, t}};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i].x = corners[i][0];
        quad.corners[i].y = corners[i][1];
    }
    return quad;
}

void VX_StatObjConstructor::InitSprite(SpriteRecord& s) {
    s.position.x = float(object.extra1.value);
    s.position.y = float(object.extra2.value);
    SetHalfSizes(s);
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * s.alpha)), colour.value);
    D3DXMatrixRotationZ(&rotation, float(angle.value) * (-3.1415927f / 180.0f));
    const D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0);
    D3DXVec3TransformCoord(&s.axisA, &a, &rotation);
    D3DXVec3TransformCoord(&s.axisB, &b, &rotation);
    // Half extents of the upright box around the turned sprite. With half sizes 50 by 20 and a 90
    // degree angle, across is 20 and down is 50.
    const float x = s.position.x, y = s.position.y, hw = s.halfWidth, hh = s.halfHeight;
    const float across = std::fabs(hw * s.axisA.x) + std::fabs(hh * s.axisB.x);
    const float down = std::fabs(hh * s.axisB.y) + std::fabs(hw * s.axisA.y);
    object.left.AssignValue(TruncToInt(x - across));
    object.right.AssignValue(TruncToInt(x + across));
    object.top.AssignValue(TruncToInt(y - down));
    object.bottom.AssignValue(TruncToInt(y + down));
}

VX_FlowerConstructor::VX_FlowerConstructor() {
    timing.flags |= 1;
    reserved = 6;
    timing.clockMode.value = 2;
}

bool VX_FlowerConstructor::Load(VX_IOF_Archive& archive, int version) {
    swayAngle = archive.ReadFloat();
    return VX_StatObjConstructor::Load(archive, archive.ReadSectionHeader());
}

// Here d equals the tangent of the current sway angle, and kindA[2] shifts the phase. At a full
// 1.5 degrees d is about 0.026; with half height 100 the centre moves back about 2.6 along axisA,
// cancelling the lean at the foot, while the top moves about 5.2.
void VX_FlowerConstructor::UpdateSprite(SpriteRecord& s) {
    const float a = std::sin(spriteTotal + s.kindA[2]);
    const float d =
        1.0f / std::tan((180.0f - (a * swayAngle + 90.0f)) * 2.0f * 3.1415927f / 360.0f);
    const D3DXVECTOR3 lean(d, 1.0f, 0.0f);
    D3DXVec3TransformCoord(&s.axisB, &lean, &rotation);
    s.position.x = float(object.extra1.value) - s.axisA.x * s.halfHeight * d;
    s.position.y = float(object.extra2.value) - s.axisA.y * s.halfHeight * d;
}

D3DCOLOR VX_FlowerConstructor::ApplyAlpha(D3DCOLOR c) {
    if (timing.clockMode.value != 1) return c;
    return VX_BaseSpriteProp::ApplyAlpha(c);
}

bool VX_DischargeConstructor::Load(VX_IOF_Archive& archive, int version) {
    return VX_StatObjConstructor::Load(archive, archive.ReadSectionHeader());
}

unsigned int VX_DischargeConstructor::NextFrame(unsigned int index) {
    const unsigned int columns = SheetColumns();
    // One column has no other frame: drawing for one would never end.
    if (columns < 2) return 0;
    // Repeats the draw until it differs from `index`; an index outside the sheet is satisfied by
    // the first draw.
    unsigned int next = index;
    while (next == index) next = unsigned(platform::Rand()) % columns;
    return next;
}
