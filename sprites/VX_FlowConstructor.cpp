/*
 * Drifts sprites along a shared direction with a sideways sway of their own. OnDirectionChanged
 * turns the direction and speed into a matrix and two vectors, which UpdateSprite combines with
 * each sprite's wobble, signs and scale. After the move the four side rules are tried, then the
 * axes, sway and colour are brought up to date. The rain variant reuses all of this and adds a
 * further turn of the image and its own alpha handling.
 */
#include "sprites/VX_FlowConstructor.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

VX_FlowConstructor::VX_FlowConstructor() : callbacks(this) {
    timing.flags |= 1;
    reserved = 1;
    waiting = 0;
    BindSides();
}

// The sides are copied for their settings, but BindSides then ties them to this object instead of
// the source. The callbacks are built anew for the same reason.
VX_FlowConstructor::VX_FlowConstructor(const VX_FlowConstructor& o)
    : VX_ParticleSystemCtrl(o),
      direction(o.direction),
      swayAmplitude(o.swayAmplitude),
      swayFrequency(o.swayFrequency),
      speed(o.speed),
      orientation(o.orientation),
      sides{o.sides[0], o.sides[1], o.sides[2], o.sides[3]},
      callbacks(this) {
    timing.flags |= 1;
    reserved = 1;
    waiting = 0;
    BindSides();
}

void VX_FlowConstructor::BindSides() {
    for (int i = 0; i < 4; ++i) sides[i].Init(i, this);
    callbacks.BindValue(direction, &VX_FlowConstructor::OnDirectionChanged);
}

bool VX_FlowConstructor::Load(VX_IOF_Archive& archive, int version) {
    direction.value = archive.ReadUInt();
    swayAmplitude.value = archive.ReadUInt();
    swayFrequency.value = archive.ReadUInt();
    speed = archive.ReadFloat();
    // Version 2 stored a yes or no, so any nonzero value becomes Turned; from version 3 the number
    // is the orientation itself. Version 1 leaves it as it was.
    if (version == 2) orientation.value = archive.ReadLong() != 0 ? 1 : 0;
    if (version >= 3) orientation.value = archive.ReadLong();
    if (version >= 4)
        for (VX_BoundControl& side : sides) side.LoadSection(archive);
    if (!VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader())) return false;
    // The values were stored directly; the derived ones follow them here so that the loaded
    // object itself moves as its copies will.
    swayAmplitude.OnChange(nullptr);
    swayFrequency.OnChange(nullptr);
    OnDirectionChanged(direction.value);
    return true;
}

// Degrees count anticlockwise on a view whose y grows downwards, hence 360 minus the value: 270
// becomes a 90 degree rotation and travel (speed, 0) becomes (0, speed), straight down. The speed
// is baked into directionVector, so it must be set before this call and a later change needs
// another.
void VX_FlowConstructor::OnDirectionChanged(unsigned int degrees) {
    D3DXMatrixRotationZ(&directionMatrix, (360.0f - float(degrees)) * 3.1415927f / 180.0f);
    const D3DXVECTOR4 travel(speed, 0.0f, 0.0f, 0.0f), across(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXVec4Transform(&directionVector, &travel, &directionMatrix);
    D3DXVec4Transform(&sideVector, &across, &directionMatrix);
}

void VX_FlowConstructor::InitSprite(SpriteRecord& s) {
    s.wobble = RandUnit() * 2.0f - 1.0f;
    s.position = RandomPointInView();
    s.signX = 1.0f;
    s.signY = 1.0f;
    FinishSprite(s);
}

void VX_FlowConstructor::FinishSprite(SpriteRecord& s) {
    SetHalfSizes(s);
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * s.alpha)), colour.value);
    // The two mirrored orientations are left to UpdateSprite, since they depend on the current
    // velocity.
    if (orientation.value == Turned) {
        const D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0);
        D3DXVec3TransformCoord(&s.axisA, &a, &directionMatrix);
        D3DXVec3TransformCoord(&s.axisB, &b, &directionMatrix);
    } else if (orientation.value == Upright) {
        s.axisA = {1, 0, 0};
        s.axisB = {0, 1, 0};
    }
}

void VX_FlowConstructor::UpdateSprite(SpriteRecord& s) {
    const float a = swayAmplitude.Derived();
    // The signs act on the travel only, not on the sway. Moving down at 100 with wobble 0.5,
    // amplitude 20 and scale 0.5 gives vx = -5 and vy = 50.
    const float vx = (sideVector.x * s.wobble * a + directionVector.x * s.signX) * s.scale;
    const float vy = (directionVector.y * s.signY + sideVector.y * s.wobble * a) * s.scale;
    if (!s.frozen) {
        s.position.x += viewStep * vx;
        s.position.y += viewStep * vy;
    }
    // The first side that reports a hit ends the search, so top and bottom take precedence over
    // left and right.
    for (const VX_BoundControl& side : sides)
        if (side.Apply(s)) break;
    if (s.frozen) waiting = 1;
    if (orientation.value == MirrorX) {
        s.axisA = {std::signbit(vx) ? -1.0f : 1.0f, 0, 0};
        s.axisB = {0, 1, 0};
    } else if (orientation.value == MirrorY) {
        s.axisA = {1, 0, 0};
        s.axisB = {0, std::signbit(vy) ? -1.0f : 1.0f, 0};
    }
    // At 0.5 decisions per second the coin is tossed every 2 seconds. A frequency of 0 makes the
    // wait infinite, and the wobble stays.
    if (viewTotal - s.wobbleTime > 1.0f / swayFrequency.Derived()) {
        s.wobbleTime = viewTotal;
        if (platform::Rand() & 1) s.wobble = RandUnit() * 2.0f - 1.0f;
    }
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * s.alpha)), colour.value);
}

unsigned int VX_FlowConstructor::GetSpriteCount() {
    const unsigned int n = spriteCount.value;
    // A fade of 0.5 on 5 sprites gives 2. A single sprite is exempt, as truncation would hide it
    // at any fade below 1.
    if (timing.clockMode.value == 0 && n > 1)
        return unsigned(std::max(0, TruncToInt(Fade() * float(n))));
    return n;
}

D3DCOLOR VX_FlowConstructor::ApplyAlpha(D3DCOLOR c) {
    if (timing.clockMode.value != 1) return c;
    return VX_BaseSpriteProp::ApplyAlpha(c);
}

VX_RainConstructor::VX_RainConstructor() {
    direction.value = 270;
    swayAmplitude.SetValue(0);
    speed = 500.0f;
    minScale = 0.5f;
    maxScale = 1.0f;
    orientation.SetValue(Turned);
    // The direction was stored directly, so the vectors are worked out here, after the speed they
    // contain.
    OnDirectionChanged(direction.value);
    D3DXMatrixRotationZ(&dropMatrix, 4.712389f);
}

bool VX_RainConstructor::Load(VX_IOF_Archive& archive, int version) {
    return VX_FlowConstructor::Load(archive, archive.ReadSectionHeader());
}

// FinishSprite runs again to take the new alpha into the colour. It sets the axes afresh, so the
// turn below is applied once. For rain falling straight down the 90 and 270 degree turns cancel,
// leaving the image upright.
void VX_RainConstructor::InitSprite(SpriteRecord& s) {
    VX_FlowConstructor::InitSprite(s);
    s.alpha = RandUnit();
    FinishSprite(s);
    if (orientation.value == Turned) {
        D3DXVec3TransformCoord(&s.axisA, &s.axisA, &dropMatrix);
        D3DXVec3TransformCoord(&s.axisB, &s.axisB, &dropMatrix);
    }
}

void VX_RainConstructor::UpdateSprite(SpriteRecord& s) {
    // The base update and its side rules see full alpha; the pulse then goes on from the sprite's
    // own value, and the colour is made again from it.
    const float kept = s.alpha;
    s.alpha = 1.0f;
    VX_FlowConstructor::UpdateSprite(s);
    s.alpha = kept;
    PulseAlpha(s, true);
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * s.alpha)), colour.value);
}
