/*
 * Decides what happens to a sprite that reaches one side of its owner's view. Apply is a small
 * state machine whose state lives in the sprite record, so one rule can serve many sprites. While
 * activeSide is -1, ApplyInactive watches for the crossing and claims the sprite by storing its
 * side there; ApplyActive then works on it in later steps until it sets -1 again. Init must have
 * bound a side and an owner first, since the edges and the clock come from the owner.
 */
#include "sprites/VX_BoundControl.h"

#include <cmath>

#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_BaseSpriteProp.h"

// The owner is not copied: a copy does nothing in Apply until Init binds it to its own system.
VX_BoundControl::VX_BoundControl(const VX_BoundControl& other)
    : VX_IOF_Item(other),
      side(other.side),
      mode(other.mode),
      fadeOutTime(other.fadeOutTime),
      fadeInTime(other.fadeInTime),
      minPause(other.minPause),
      maxPause(other.maxPause) {}

// Keeps the present owner, so settings can be assigned to a bound record without tying it to
// another system's view.
VX_BoundControl& VX_BoundControl::operator=(const VX_BoundControl& other) {
    side = other.side;
    mode = other.mode;
    fadeOutTime = other.fadeOutTime;
    fadeInTime = other.fadeInTime;
    minPause = other.minPause;
    maxPause = other.maxPause;
    return *this;
}

void VX_BoundControl::LoadSection(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    mode.value = archive.ReadLong();
    fadeOutTime.value = archive.ReadUInt();
    fadeInTime.value = archive.ReadUInt();
    minPause.value = archive.ReadUInt();
    maxPause.value = archive.ReadUInt();
}

void VX_BoundControl::Init(int newSide, const VX_ViewObjCtrl* newOwner) {
    side = newSide;
    owner = newOwner;
}

// y grows downwards, so the top edge is the smaller value. With the left edge at 0 and a half
// width of 10, the sprite has left once x is below -10, while Touches already holds below 10.
bool VX_BoundControl::Leaves(const SpriteRecord& s) const {
    const D3DXVECTOR3& p = s.position;
    switch (side) {
        case Top:
            return owner->TopEdge() > p.y + std::fabs(s.halfHeight);
        case Bottom:
            return p.y - std::fabs(s.halfHeight) > owner->BottomEdge();
        case Left:
            return owner->LeftEdge() > p.x + std::fabs(s.halfWidth);
        case Right:
            return p.x - std::fabs(s.halfWidth) > owner->RightEdge();
        default:
            return false;
    }
}

bool VX_BoundControl::Touches(const SpriteRecord& s) const {
    const D3DXVECTOR3& p = s.position;
    switch (side) {
        case Top:
            return owner->TopEdge() > p.y - s.halfHeight;
        case Bottom:
            return p.y + s.halfHeight > owner->BottomEdge();
        case Left:
            return owner->LeftEdge() > p.x - s.halfWidth;
        case Right:
            return p.x + s.halfWidth > owner->RightEdge();
        default:
            return false;
    }
}

// Returns a reference, so that the caller's negation lands in the sprite itself.
float& VX_BoundControl::CrossSign(SpriteRecord& s) const {
    return side == Top || side == Bottom ? s.signY : s.signX;
}

// Milliseconds become seconds here: limits of 500 and 1500 with a RandUnit of 0.5 give a pause of
// 1 second.
float VX_BoundControl::RandomPause() const {
    const float lo = float(minPause.value) * 0.001f;
    const float hi = float(maxPause.value) * 0.001f;
    return RandUnit() * (hi - lo) + lo;
}

bool VX_BoundControl::Apply(SpriteRecord& sprite) const {
    if (!owner || side < Top || side > Right) return false;
    if (sprite.activeSide == -1) return ApplyInactive(sprite);
    // A sprite claimed by another side is left to that side until it is released.
    if (sprite.activeSide != side) return false;
    return ApplyActive(sprite);
}

bool VX_BoundControl::ApplyInactive(SpriteRecord& s) const {
    const float now = owner->viewTotal;
    switch (mode.value) {
        case Bounce:
            if (!Touches(s)) return false;
            CrossSign(s) = -CrossSign(s);
            // The claim stops the sign from being flipped again in the next step, when the sprite
            // may still touch the edge.
            s.activeSide = side;
            return true;
        case BouncePause:
            if (!Leaves(s)) return false;
            CrossSign(s) = -CrossSign(s);
            s.pauseEnd = now + RandomPause();
            // The pause clock starts at the present view time and ApplyActive advances it by the
            // view step until it passes pauseEnd.
            s.pauseClock = now;
            s.frozen = true;
            s.activeSide = side;
            return true;
        case Wrap: {
            if (!Leaves(s)) return false;
            // Wrapping passes here twice: a visible sprite is only claimed for its fade-out, and
            // once alpha is 0 the second pass moves it.
            if (s.alpha > 0.0f) {
                s.activeSide = side;  // fades out first
                return true;
            }
            const float l = owner->LeftEdge(), r = owner->RightEdge();
            const float t = owner->TopEdge(), b = owner->BottomEdge();
            switch (side) {
                case Top:
                    // The sprite lands with one unit still inside the opposite edge, so that
                    // side's Leaves does not catch it at once. With the bottom at 600 and a half
                    // height of 10, y becomes 609 and the upper edge 599.
                    s.position.y = s.halfHeight + b - 1.0f;
                    break;
                case Bottom:
                    s.position.y = t - s.halfHeight + 1.0f;
                    break;
                case Left:
                    s.position.x = s.halfWidth + r - 1.0f;
                    break;
                case Right:
                    s.position.x = l - s.halfWidth + 1.0f;
                    break;
            }
            // The coordinate along the side is drawn anew, so the sprite does not return on the
            // same line.
            if (side == Top || side == Bottom)
                s.position.x = RandUnit() * (r - l) + l;
            else
                s.position.y = RandUnit() * (b - t) + t;
            s.fadingIn = 1;
            s.activeSide = side;
            return true;
        }
        default:
            return false;
    }
}

bool VX_BoundControl::ApplyActive(SpriteRecord& s) const {
    const float step = owner->viewStep;
    const float now = owner->viewTotal;
    const bool horizontal = side == Left || side == Right;
    float& pos = horizontal ? s.position.x : s.position.y;
    const float half = horizontal ? s.halfWidth : s.halfHeight;
    const float lo = horizontal ? owner->LeftEdge() : owner->TopEdge();
    const float hi = horizontal ? owner->RightEdge() : owner->BottomEdge();
    switch (mode.value) {
        case Bounce:
            // Pushes the sprite one unit clear of the edge so that Touches fails and the claim
            // ends: at a right edge of 800 with half width 10, x 795 becomes 789.
            if (pos > hi - half) pos = hi - half - 1.0f;
            if (pos < half + lo) pos = half + lo + 1.0f;
            if (!Touches(s)) s.activeSide = -1;
            return true;
        case BouncePause:
            // Holds the sprite at most one unit short of wholly outside, so Leaves is false when
            // the pause ends: with the same numbers, x 815 becomes 809.
            if (pos > half + hi) pos = half + hi - 1.0f;
            if (pos < lo - half) pos = lo - half + 1.0f;
            s.pauseClock += step;
            if (s.pauseClock <= s.pauseEnd) return true;
            s.frozen = false;
            if (!Leaves(s)) s.activeSide = -1;
            return true;
        case Wrap:
            if (!s.fadingIn) {
                if (s.alpha > 0.0f) {
                    const unsigned int ms = fadeOutTime.value;
                    // A time of 0 ends the fade at once and avoids the division; with 1000 ms, a
                    // step of 0.1 seconds takes off 0.1.
                    s.alpha =
                        ms == 0 ? 0.0f : std::fmax(0.0f, s.alpha - step * 1000.0f / float(ms));
                }
                // Faded out: released for the wrap, standing still for a pause.
                if (s.alpha <= 0.0f) {
                    // Releasing the sprite sends it back through ApplyInactive, which sees alpha 0
                    // and makes the move. The pause set here is waited out after that move, before
                    // the fade-in.
                    s.activeSide = -1;
                    s.pauseEnd = now + RandomPause();
                    s.pauseClock = now;
                    s.frozen = true;
                }
                return true;
            }
            s.pauseClock += step;
            if (s.pauseClock <= s.pauseEnd) return true;
            s.frozen = false;
            if (s.alpha < 1.0f) {
                const unsigned int ms = fadeInTime.value;
                s.alpha = ms == 0 ? 1.0f : std::fmin(1.0f, s.alpha + step * 1000.0f / float(ms));
            }
            if (s.alpha >= 1.0f) {
                s.activeSide = -1;
                s.fadingIn = 0;
            }
            return true;
        default:
            return true;
    }
}
