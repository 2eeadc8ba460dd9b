/*
 * Moves free-swimming sprites by a velocity kept in each sprite's own record and turns them at the
 * edges of the view. InitSprite draws the velocity and place, and UpdateSprite integrates, turns
 * and now and then redraws the velocity. The sign of halfWidth carries the facing, so it has to
 * change together with the sign of the horizontal speed. The two derived kinds run the fish's
 * update first and then adjust alpha or speed.
 */
#include "sprites/VX_FishConstructor.h"

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/NumericConvert.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// The velocity lives in the second and third values of the per-kind data A.
float& SpeedX(SpriteRecord& s) { return s.kindA[1]; }
float& SpeedY(SpriteRecord& s) { return s.kindA[2]; }

}  // namespace

bool VX_FishConstructor::Load(VX_IOF_Archive& archive, int version) {
    maxSpeedX = archive.ReadFloat();
    maxSpeedY = archive.ReadFloat();
    return VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader());
}

// Each speed is uniform between minus and plus its maximum: with 80, a RandUnit of 0.25 gives -40.
// SetHalfSizes has to come before the last line, which negates halfWidth for a sprite heading
// left.
void VX_FishConstructor::InitSprite(SpriteRecord& s) {
    SpeedX(s) = RandUnit() * 2.0f * maxSpeedX - maxSpeedX;
    SpeedY(s) = RandUnit() * 2.0f * maxSpeedY - maxSpeedY;
    s.signX = s.signY = 0.0f;
    s.kindA[0] = 0.0f;
    s.wobble = 0.0f;
    s.position = RandomPointInView();
    SetHalfSizes(s);
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * s.alpha)), colour.value);
    if (SpeedX(s) < 0.0f) s.halfWidth = -s.halfWidth;
}

void VX_FishConstructor::UpdateSprite(SpriteRecord& s) {
    float& vx = SpeedX(s);
    float& vy = SpeedY(s);
    s.position.x += viewStep * vx;
    s.position.y += viewStep * vy;
    // Sideways the sprite turns only once it is wholly outside: with the edge at 0 and a half
    // width of 20, at x below -20. Setting the sign with fabs, rather than flipping it, keeps it
    // heading inwards however many updates it needs to return.
    if (LeftEdge() > s.position.x + std::fabs(s.halfWidth)) {
        vx = std::fabs(vx);
        s.halfWidth = std::fabs(s.halfWidth);
        waiting = 1;
    } else if (s.position.x - std::fabs(s.halfWidth) > RightEdge()) {
        vx = -std::fabs(vx);
        s.halfWidth = -std::fabs(s.halfWidth);
        waiting = 1;
    }
    // Vertically the turn comes as soon as the sprite's edge passes the view's edge.
    if (TopEdge() > s.position.y - s.halfHeight) {
        vy = std::fabs(vy);
        waiting = 1;
    } else if (s.position.y + s.halfHeight > BottomEdge()) {
        vy = -std::fabs(vy);
        waiting = 1;
    }
    if (viewLastTime - s.wobbleTime > 1.0f) {
        s.wobbleTime = viewLastTime;
        if (platform::Rand() & 1) {
            // The new horizontal speed keeps its old sign, so the mirroring stays right without
            // touching halfWidth; the vertical one may reverse. The coin is tossed about once a
            // second, so a change comes every two seconds on average.
            vx = std::copysign(std::fabs(RandUnit() * 2.0f * maxSpeedX - maxSpeedX), vx);
            vy = RandUnit() * 2.0f * maxSpeedY - maxSpeedY;
            s.wobble = 0.0f;
            waiting = 1;
        }
    }
}

VX_GhostConstructor::VX_GhostConstructor() {
    maxSpeedX = 50.0f;
    maxSpeedY = 50.0f;
    pulseSpeed = 0.66f;
    colour.transparency.SetValue(50u);
    timing.clockMode.value = 1;
    timing.flags |= 1;
    reserved = 2;
}

// The fish part has its own header, which must be consumed although its version is not used.
bool VX_GhostConstructor::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadSectionHeader();
    if (!VX_FishConstructor::Load(archive, version)) return false;
    if (version < 2) {
        std::unique_ptr<KVI_Timing> made(CreateTimeLine(u"KVI_RandomTimeLine"));
        if (auto* line = dynamic_cast<KVI_RandomTimeLine*>(made.get())) {
            // Ownership is given up only after the cast succeeds; a line of another type is still
            // deleted by the unique_ptr.
            made.release();
            line->hiddenRange.low.AssignValue(0);
            line->hiddenRange.high.AssignValue(0);
            line->shownRange.low.AssignValue(0);
            line->shownRange.high.AssignValue(0);
            line->fadeOutTime.SetValue(150u);
            line->fadeInTime.SetValue(150u);
            timing.value = TimingRandom;
            timing.SetTimeLine(line);
        }
    }
    return !archive.Failed();
}

void VX_GhostConstructor::InitSprite(SpriteRecord& s) {
    VX_FishConstructor::InitSprite(s);
    s.alpha = RandUnit();
}

void VX_GhostConstructor::UpdateSprite(SpriteRecord& s) {
    VX_FishConstructor::UpdateSprite(s);
    const KVI_Timing* line = timing.Current();
    // The flag belongs to the constructor, not the sprite: it is set while hidden, and the first
    // sprite updated afterwards is placed anew and clears it.
    if (line && line->GetState() == TimeLineHidden) {
        respawn = true;
    } else if (respawn) {
        VX_FishConstructor::InitSprite(s);
        s.alpha = RandUnit();
        waiting = 1;
        respawn = false;
    }
    const float fade = Fade();
    s.alpha = fade;
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * fade)), colour.value);
}

bool VX_BirdConstructor::Load(VX_IOF_Archive& archive, int version) {
    return VX_FishConstructor::Load(archive, archive.ReadSectionHeader());
}

void VX_BirdConstructor::UpdateSprite(SpriteRecord& s) {
    VX_FishConstructor::UpdateSprite(s);
    float& vx = SpeedX(s);
    float& vy = SpeedY(s);
    if (std::fabs(vy) < 0.7f * maxSpeedY) vy = vy * 0.3f / 0.7f + 0.7f * maxSpeedY;
    // Too slow a horizontal speed is redrawn between 70% and 100% of the maximum, 56 to 80 for a
    // maximum of 80. The sign is kept so the bird still faces its way. This runs after the move,
    // so it counts from the next update.
    if (std::fabs(vx) < 0.7f * maxSpeedX)
        vx = std::copysign(
            std::fabs(RandUnit() * (maxSpeedX - 0.7f * maxSpeedX) + 0.7f * maxSpeedX), vx);
}
