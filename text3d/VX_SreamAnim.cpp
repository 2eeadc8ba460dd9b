/*
 * Moves items across the view in a common direction, each with its own random speed and sideways
 * drift, and brings them back at the opposite edge. All animators read one shared clock, which has
 * to be set before they run, and each derives its own time step from it. The leaf variant runs the
 * plain movement first, then adds tumbling and swaying and builds the frame's world matrix.
 */
#include "text3d/VX_SreamAnim.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "player/KVI_DocResManager.h"
#include "player/DocView.h"

namespace {

float Unit() { return float(platform::Rand()) / 32767.0f; }
constexpr float Radians = 6.2831855f / 360.0f;

}  // namespace

void StreamDirection::SetAngle(unsigned int degrees) {
    angle = degrees;
    // y grows downward, hence the negated sines: 90 degrees gives (0, -1), straight up, with (-1,
    // 0) as its perpendicular.
    const float a = float(degrees) * Radians, b = float(degrees + 90) * Radians;
    direction = {std::cos(a), -std::sin(a), 0.0f, 0.0f};
    perpendicular = {std::cos(b), -std::sin(b), 0.0f, 0.0f};
}

float& StreamClock() {
    static float clock = 0.0f;
    return clock;
}

VX_SreamAnim::VX_SreamAnim(const StreamAnimParams* params) : params(params) {
    const DocView& view = GetCurrentDocView();
    x = Unit() * float(view.sceneWidth);
    y = Unit() * float(view.sceneHeight);
    drift = Unit() * 2.0f - 1.0f;
    speedFactor = Unit() * 0.059999995f + 0.07f;
}

void VX_SreamAnim::Animate(VX_Frame&) {
    const float T = StreamClock();
    // A clock set back still moves the item on, and a long jump counts as 0.2 seconds at most.
    step = std::min(std::fabs(T - lastTime), 0.2f);
    lastTime = T;
    const DocView& view = GetCurrentDocView();
    const float W = float(view.sceneWidth), H = float(view.sceneHeight);
    const float r = float(params->size.value) * 0.5f;
    const float l = float(params->spread.value) * 0.02f * drift;
    // Speed 10, factor 0.1 and step 0.02 make 1 unit. With spread 50 and drift 1, l is 1 and the
    // course runs 45 degrees off the direction.
    const float m = float(params->speed.value) * speedFactor * step * 50.0f;
    const D3DXVECTOR4& d = params->direction.direction;
    const D3DXVECTOR4& p = params->direction.perpendicular;
    const float dx = m * (p.x * l + d.x);
    const float dy = m * (p.y * l + d.y);
    // An item wraps only when it is past the edge by r and still heading out, so one just placed
    // at -r is not sent back.
    if (dy > 0 && y > H + r) {
        y = -r;
        x = Unit() * W;
    } else if (dy < 0 && y < -r) {
        x = Unit() * W;
        y = H + r;
    } else if (dx > 0 && x > W + r) {
        x = -r;
        y = Unit() * H;
    } else if (dx < 0 && x < -r) {
        x = W + r;
        y = Unit() * H;
    } else {
        x += dx;
        y += dy;
    }
    const unsigned int rate = params->changeRate.value;
    // Testing the rate for 0 also guards the division. Speed 10 and rate 50 give 2 seconds between
    // chances, and about half of those keep the old drift.
    if (rate != 0 && (T - lastDriftChange) * float(params->speed.value) * 0.1f > 100.0f / float(rate)) {
        lastDriftChange = T;
        if (platform::Rand() & 1) drift = Unit() * 2.0f - 1.0f;
    }
}

VX_LeafFallAnim::VX_LeafFallAnim(const StreamAnimParams* params) : VX_SreamAnim(params) {
    for (int i = 0; i < 3; ++i) {
        const int s = platform::Rand();
        float rate = Unit() * 3.0f + 7.0f;
        if (s & 1) rate = -rate;
        spinRate[i] = spinAngle[i] = rate;
    }
    for (int i = 0; i < 2; ++i) {
        const int q = platform::Rand() % 2;
        const int s = platform::Rand();
        // When q is 0 this axis does not sway at all.
        float amplitude = (Unit() * 4.0f + 3.0f) * float(q);
        if (s & 1) amplitude = -amplitude;
        swayAmplitude[i] = swayAngle[i] = amplitude;
    }
}

void VX_LeafFallAnim::Animate(VX_Frame& frame) {
    // Has to run first, as it sets the step and position used below.
    VX_SreamAnim::Animate(frame);
    for (int i = 0; i < 3; ++i)
        spinAngle[i] += spinRate[i] * step * float(params->spin.value) * 0.4f;
    for (int i = 0; i < 2; ++i)
        swayAngle[i] += swayAmplitude[i] * step * float(params->spread.value) * 0.4f;
    // A bounding radius of 0 (an empty mesh) gives no scale rather than an infinite one.
    const float radius = frame.nodeData[0];
    const float s = radius > 0.0f ? float(params->size.value) * 0.5f / radius : 0.0f;
    D3DXMATRIX m, t;
    D3DXMatrixScaling(&m, s, s, s);
    auto then = [&](const D3DXMATRIX& next) { D3DXMatrixMultiply(&m, &m, &next); };
    then(*D3DXMatrixRotationX(&t, spinAngle[0] * Radians));
    then(*D3DXMatrixRotationZ(&t, spinAngle[2] * Radians));
    then(*D3DXMatrixRotationY(&t, spinAngle[1] * Radians));
    // Pushed out before the sway turns, the mesh circles its stream position at a distance of 50:
    // 30 degrees about y shift it 25 sideways.
    then(*D3DXMatrixTranslation(&t, 0.0f, 0.0f, 50.0f));
    then(*D3DXMatrixRotationY(&t, swayAngle[0] * Radians));
    then(*D3DXMatrixRotationX(&t, swayAngle[1] * Radians));
    then(*D3DXMatrixTranslation(&t, x, y, 0.0f));
    D3DXMatrixMultiply(&frame.world, &frame.local, &m);
}
