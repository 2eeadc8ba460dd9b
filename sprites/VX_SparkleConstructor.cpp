/*
 * Moves and shades two kinds of pulsing sprite. InitSprite gives a record its random start,
 * keeping the drift velocity in the per-kind data, and UpdateSprite then advances the same record
 * by the view step. Both kinds let PulseAlpha change the alpha before the colour is derived from
 * it, so position, brightness and, for sparkles, size belong to the same step.
 */
#include "sprites/VX_SparkleConstructor.h"

#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// The drift velocity lives in the first two values of the per-kind data A.
float& DriftX(SpriteRecord& s) { return s.kindA[0]; }
float& DriftY(SpriteRecord& s) { return s.kindA[1]; }

D3DCOLOR Tinted(const VX_BaseSpriteProp& c, float alpha) {
    return SpriteColour(unsigned(TruncToInt(float(c.colour.Alpha()) * alpha)), c.colour.value);
}

}  // namespace

VX_SparkleConstructor::VX_SparkleConstructor() {
    flag = true;
    timing.flags |= 1;
    reserved = 1;
}

bool VX_SparkleConstructor::Load(VX_IOF_Archive& archive, int version) {
    return VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader());
}

void VX_SparkleConstructor::InitSprite(SpriteRecord& s) {
    DriftX(s) = RandUnit() * 50.0f - 25.0f;
    DriftY(s) = RandUnit() * 50.0f - 25.0f;
    s.position = RandomPointInView();
    s.signX = s.signY = 0.0f;
    s.wobble = 0.0f;
    s.alpha = RandUnit();
}

void VX_SparkleConstructor::UpdateSprite(SpriteRecord& s) {
    s.position.x += viewStep * DriftX(s);
    s.position.y += viewStep * DriftY(s);
    PulseAlpha(s, true);
    const float a = s.alpha;
    s.colour = Tinted(*this, a);
    // Both sizes start from a quarter of the scaled sprite size and grow with alpha. With size 40
    // and scale 1, d is 10: alpha 0 gives half sizes 10 by 10, alpha 0.5 gives 15 by 13.75, alpha
    // 1 gives 20 by 20.
    const float d = float(spriteSize.value) * s.scale / 4.0f;
    s.halfWidth = d * (1.0f + a);
    s.halfHeight = d * (1.0f + a) * a / 2.0f + d;
}

bool VX_GodRayConstructor::Load(VX_IOF_Archive& archive, int version) {
    slant.value = archive.ReadUInt();
    return VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader());
}

void VX_GodRayConstructor::InitSprite(SpriteRecord& s) {
    const float l = LeftEdge(), r = RightEdge();
    s.position = {RandUnit() * (r - l) + l, (BottomEdge() - TopEdge()) / 2.0f, 0.0f};
    DriftX(s) = RandUnit() * 20.0f - 10.0f;
    DriftY(s) = 0.0f;
    s.signX = s.signY = 0.0f;
    s.wobble = 0.0f;
    s.halfWidth = float(spriteSize.value) / 2.0f;
    s.halfHeight = CurrentSceneSize().h / 2.0f;
    // The default slant of 80 becomes 100 degrees, whose cotangent of about -0.176 shears the
    // vertical axis sideways while axisA stays level.
    const float degrees =
        slant.value < 180 ? 180.0f - float(slant.value) : 360.0f - float(slant.value);
    s.axisA = {1.0f, 0.0f, 0.0f};
    s.axisB = {1.0f / std::tan(DegreesToRadians(degrees)), 1.0f, 0.0f};
    s.alpha = RandUnit();
}

void VX_GodRayConstructor::UpdateSprite(SpriteRecord& s) {
    // The timer restarts even when the coin toss keeps the old drift, so the next chance comes a
    // full interval later.
    if (viewTotal - s.wobbleTime > 0.25f) {
        s.wobbleTime = viewTotal;
        if (platform::Rand() & 1) {
            DriftX(s) = RandUnit() * 20.0f - 10.0f;
            DriftY(s) = 0.0f;
        }
    }
    s.position.x += viewStep * DriftX(s);
    s.position.y += viewStep * DriftY(s);
    PulseAlpha(s, true);
    s.colour = Tinted(*this, s.alpha);
}
