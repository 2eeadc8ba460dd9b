// AC_ClockArrow: the animator of a clock hand. Every frame it reads the computer's local time
// and turns the hand frame about y by the hour or minute hand's angle.
#pragma once

#include <ctime>

#include "scene/VX_AnimationBase.h"
#include "scene/VX_Frame.h"

// Fills the local time; false when the conversion fails.
using LocalTimeSource = bool (*)(std::tm& out);

// The system's local time (the calendar time converted to local time).
bool SystemLocalTime(std::tm& out);
// The source every clock hand reads; tests set their own. Null restores the system's.
void SetLocalTimeSource(LocalTimeSource source);

// Degrees of the hand: the hour hand (hour mod 12 + minute / 60) x 30, the minute hand
// (second / 60 + minute) x 6.
float ClockHandAngle(bool hourHand, const std::tm& time);

class AC_ClockArrow final : public VX_AnimationBase {
public:
    explicit AC_ClockArrow(bool hourHand) : hourHand(hourHand ? 1 : 0) {}

    // world := local x RotationY(angle); a failed time conversion leaves the frame as it was.
    void Animate(VX_Frame& frame) override;

    unsigned char hourHand;
};
