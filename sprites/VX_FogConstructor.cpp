/*
 * Animates three unrelated kinds of sprite that share only the sprite record and the base section.
 * Fog drifts and turns slowly with a pulsing alpha, lightning alternates between flashes and dark
 * pauses, and grass sways about a fixed root. Each kind keeps its own state in general fields of
 * the record, so wobble, wobbleTime and kindA mean something different in each.
 */
#include "sprites/VX_FogConstructor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

namespace {

D3DCOLOR Tinted(const VX_BaseSpriteProp& c, float alpha) {
    return SpriteColour(unsigned(TruncToInt(float(c.colour.Alpha()) * alpha)), c.colour.value);
}

// The fog's spin: a z rotation kept in the 16 values of the per-kind data B.
D3DXMATRIX Spin(const SpriteRecord& s) {
    D3DXMATRIX m;
    // Copied byte by byte between the float array and the matrix; InitSprite stores it the same
    // way, so both must keep the same 16-value layout.
    std::memcpy(&m, s.kindB, sizeof(m));
    return m;
}

}  // namespace

VX_FogConstructor::VX_FogConstructor() {
    minAlpha = 0.2f;
    maxAlpha = 1.0f;
    colour.transparency.SetValue(50u);
    timing.flags |= 1;
    reserved = 2;
    timing.clockMode.value = 1;
}

bool VX_FogConstructor::Load(VX_IOF_Archive& archive, int version) {
    maxDriftX = archive.ReadFloat();
    maxDriftY = archive.ReadFloat();
    return VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader());
}

void VX_FogConstructor::InitSprite(SpriteRecord& s) {
    s.position = RandomPointInView();
    s.kindA[1] = RandUnit() * 2.0f * maxDriftX - maxDriftX;
    s.kindA[2] = RandUnit() * 2.0f * maxDriftY - maxDriftY;
    s.alpha = RandUnit();
    D3DXMATRIX spin;
    // The angle lies within 0.004 radians either way and is applied once per update, not per
    // second. At the limit a full turn takes about 1570 updates.
    D3DXMatrixRotationZ(&spin, RandUnit() * 0.008f - 0.004f);
    std::memcpy(s.kindB, &spin, sizeof(spin));
}

void VX_FogConstructor::UpdateSprite(SpriteRecord& s) {
    float& vx = s.kindA[1];
    float& vy = s.kindA[2];
    s.position.x += viewStep * vx;
    s.position.y += viewStep * vy;
    PulseAlpha(s, false);
    // The centre is tested, so a cloud may hang half outside the view. Forcing the sign, not
    // flipping it, stops it from jittering while still beyond the edge.
    if (s.position.y > BottomEdge()) vy = -std::fabs(vy);
    if (s.position.y < TopEdge()) vy = std::fabs(vy);
    if (s.position.x < LeftEdge()) vx = std::fabs(vx);
    if (s.position.x > RightEdge()) vx = -std::fabs(vx);
    const D3DXMATRIX spin = Spin(s);
    D3DXVec3TransformCoord(&s.axisA, &s.axisA, &spin);
    D3DXVec3TransformCoord(&s.axisB, &s.axisB, &spin);
    s.colour = Tinted(*this, s.alpha);
}

VX_LightingConstructor::VX_LightingConstructor() {
    blend.value = 1;
    flag = true;
}

bool VX_LightingConstructor::Load(VX_IOF_Archive& archive, int version) {
    if (version > 1) {
        minDark.value = archive.ReadUInt();
        maxDark.value = archive.ReadUInt();
    }
    if (!VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader())) return false;
    // Done after the base section so that nothing loaded there replaces the random timing.
    timing.flags &= ~1;
    timing.SetValue(TimingRandom);
    return !archive.Failed();
}

// The half sizes come first because the inset point is chosen for this sprite. The tilt is up to
// 22.5 degrees either way, and a coin mirrors the image. Alpha 0 leaves it dark.
void VX_LightingConstructor::InitSprite(SpriteRecord& s) {
    SetHalfSizes(s);
    s.position = RandomPointInViewInset(s);
    D3DXMATRIX tilt;
    D3DXMatrixRotationZ(&tilt, RandUnit() * 0.7853982f - 0.3926991f);
    const float d = (platform::Rand() & 1) ? -1.0f : 1.0f;
    const D3DXVECTOR3 a(d, 0, 0), b(0, 1, 0);
    D3DXVec3TransformCoord(&s.axisA, &a, &tilt);
    D3DXVec3TransformCoord(&s.axisB, &b, &tilt);
    s.alpha = 0.0f;
}

void VX_LightingConstructor::UpdateSprite(SpriteRecord& s) {
    // Nonzero alpha means a flash is under way. It loses 6 per second, so it would last about
    // 0.167 seconds; at 0.15 a coin may bring it back to full, which makes the flicker.
    if (s.alpha != 0.0f) {
        s.alpha -= 6.0f * viewStep;
        if (viewTotal - s.wobbleTime > 0.15f) {
            s.wobbleTime = viewTotal;
            if (platform::Rand() & 1) s.alpha = 1.0f;
        }
    } else if (viewLastTime - s.wobbleTime > s.spareTime) {
        InitSprite(s);
        s.alpha = 1.0f;
        s.wobbleTime = viewTotal;
    }
    if (s.alpha < 0.0f) {
        // Clamped to exactly 0, since the test above takes any other value for a flash. Limits of
        // 20 and 50 give a pause of 20 to 50 hundredths, 0.2 to 0.5 seconds; if the lower limit is
        // not below the upper, it is used alone.
        s.alpha = 0.0f;
        s.wobbleTime = viewLastTime;
        const std::uint64_t m = minDark.value, n = maxDark.value;
        // Counted in 64 bits, so the widest range does not wrap to a modulus of 0.
        const std::uint64_t pause = m >= n ? m : m + std::uint64_t(platform::Rand()) % (n - m + 1);
        s.spareTime = float(pause) * 0.01f;
    }
    s.colour = Tinted(*this, s.alpha);
}

VX_GrassConstructor::VX_GrassConstructor() {
    timing.flags |= 1;
    reserved = 6;
    timing.clockMode.value = 2;
}

bool VX_GrassConstructor::Load(VX_IOF_Archive& archive, int version) {
    swayAngle = archive.ReadFloat();
    return VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader());
}

void VX_GrassConstructor::InitSprite(SpriteRecord& s) {
    const float l = LeftEdge(), r = RightEdge();
    s.position.x = RandUnit() * (r - l) + l;
    // UpdateSprite moves position.x, so the root is kept apart to measure each shift from.
    s.wobble = s.position.x;  // the root
    s.position.y = BottomEdge() - s.halfHeight;
    s.kindA[2] = RandUnit() * 1.5707964f;
    s.axisA = {(platform::Rand() & 1) ? -1.0f : 1.0f, 0.0f, 0.0f};
}

void VX_GrassConstructor::UpdateSprite(SpriteRecord& s) {
    const float w = CurrentSceneSize().w;
    // Without a scene width the wave has no travel along x.
    const float along = w != 0.0f ? s.position.x / w * 2.0f * 3.1415927f : 0.0f;
    const float a = std::sin(viewTotal + s.kindA[2] + along);
    // This equals the tangent of a times swayAngle. At 10 degrees and a = 1 it is about 0.176, so
    // a blade with half height 50 has its centre moved 8.8 to the left, which holds the middle of
    // its lower edge on the root.
    const float d =
        1.0f / std::tan((180.0f - (a * swayAngle + 90.0f)) * 2.0f * 3.1415927f / 360.0f);
    s.axisB = {d, 1.0f, 0.0f};
    s.position.x = s.wobble - s.halfHeight * d;
}

// Mode 2, the constructor's default, returns the colour unchanged; only mode 1 applies the base's
// alpha.
D3DCOLOR VX_GrassConstructor::ApplyAlpha(D3DCOLOR c) {
    if (timing.clockMode.value != 1) return c;
    return VX_BaseSpriteProp::ApplyAlpha(c);
}
