/*
 * Turns a clock hand to the local time delivered by one replaceable source that all hands share.
 */
#include "text3d/AC_ClockArrow.h"

namespace {

LocalTimeSource& Source() {
    static LocalTimeSource source = &SystemLocalTime;
    return source;
}

}  // namespace

bool SystemLocalTime(std::tm& out) {
    const std::time_t now = std::time(nullptr);
    return now != std::time_t(-1) && localtime_r(&now, &out) != nullptr;
}

void SetLocalTimeSource(LocalTimeSource source) { Source() = source ? source : &SystemLocalTime; }

float ClockHandAngle(bool hourHand, const std::tm& time) {
    // At 15:30 this gives (3 + 0.5) x 30 = 105 degrees; seconds do not count.
    if (hourHand) return (float(time.tm_hour % 12) + float(time.tm_min) / 60.0f) * 30.0f;
    return (float(time.tm_sec) / 60.0f + float(time.tm_min)) * 6.0f;
}

void AC_ClockArrow::Animate(VX_Frame& frame) {
    std::tm now{};
    if (!Source()(now)) return;
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, ClockHandAngle(hourHand != 0, now) * 6.2831855f / 360.0f);
    D3DXMatrixMultiply(&frame.world, &frame.local, &turn);
}
