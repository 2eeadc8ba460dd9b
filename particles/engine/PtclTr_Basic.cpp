/*
 * Carries out the single steps of a particle's update: ageing, motion, scaling of scalar fields,
 * colour and orientation. The scalar steps build on whatever value the indexed field already
 * holds, so they stack and their order can matter. Steps with a settings group read it afresh on
 * every call and leave the particle alone when the group is null. Phases, angles and random draws
 * are kept per transform or in a state block passed in. Only the age limit returns false.
 */
#include "particles/engine/PtclTr_Basic.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/KVI_VGraph.h"
#include "scene/OscillationParams.h"
#include "scene/ParticleColorParams.h"
#include "scene/VX_Frame.h"

namespace {

const D3DXMATRIX IdentityMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// The sign of a direction mode: 0 (or less) +1, 1 -1, anything else the own random sign.
int ModeSign(int mode, int ownSign) {
    if (mode == 0) return 1;
    if (mode == 1) return -1;
    return ownSign;
}

}  // namespace

// A nonzero base scales the field, a zero base shifts it. With v = 10, w = 0.5 and amplitude 0.2,
// base 1 gives 10 * 0.9 = 9, while base 0 gives 10.1.
void OscillateField(float& v, float w, float base, float amplitude) {
    if (base != 0.0f) {
        v = v * ((w - base) * amplitude + base);
    } else {
        v = v + w * amplitude;
    }
}

bool PtclTr_MaxAge::Run(float dt, TransformParticle& p, MaxAgeValues& v) const {
    // A zero or negative maximum age ends the particle in its first step instead of dividing.
    if (!(v.maxAge > 0.0f)) {
        // 2 lies beyond the limit of 1 tested below, so life itself also marks the end. The
        // negated test catches a NaN age too.
        p.life = 2.0f;
        return false;
    }
    // Life is a fraction of the maximum age: dt 0.1 with maxAge 2 adds 0.05. A life of exactly 1
    // still survives.
    p.life += dt / v.maxAge;
    return p.life <= 1.0f;
}

bool PtclTr_InheritAge::Apply(float, TransformParticle& p) {
    // Only the life is copied; the step returns true even when the parent's life has passed 1.
    if (TransformParticle* up = p.Parent()) p.life = up->life;
    return true;
}

bool PtclTr_InheritVectorPrm::Apply(float, TransformParticle& p) {
    if (TransformParticle* up = p.Parent()) p.VectorAt(vectorIndex) = up->VectorAt(vectorIndex);
    return true;
}

bool PtclTr_Kinematic::Apply(float dt, TransformParticle& p) {
    // Position must move first, as it needs the velocity from the start of the step. With velocity
    // 2, acceleration 4 and dt 0.5 it moves 0.5 + 1 = 1.5; the velocity then becomes 4.
    p.position += p.acceleration * 0.5f * dt * dt + p.velocity * dt;
    p.velocity += p.acceleration * dt;
    return true;
}

bool PtclTr_PrmMultiplicator::Run(float, TransformParticle& p, FactorValues& v) const {
    p.FloatAt(index) *= v.factor;
    return true;
}

bool PtclTr_FloatPrmMultip::Apply(float, TransformParticle& p) {
    if (factor) p.FloatAt(index) *= factor->Derived();
    return true;
}

bool PtclTr_JitterCtrl::Apply(float, TransformParticle& p) {
    // The float six places after the field supplies its r, so index + 6 must be a valid place as
    // well.
    if (pair) p.FloatAt(index) *= SpreadValue(*pair, p.FloatAt(index + 6));
    return true;
}

bool PtclTr_TimePrm::Apply(float, TransformParticle& p) {
    if (group) p.FloatAt(index) *= GraphSpreadValue(*group, p.life, p.FloatAt(index + 6));
    return true;
}

bool PtclTr_Harmonic::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    // Adding up the phase, rather than multiplying frequency by total time, keeps the wave
    // continuous when the frequency changes.
    phase += group->frequency.Derived() * dt;
    OscillateField(p.FloatAt(index), std::cos(phase), base, group->amplitude.Derived());
    return true;
}

PtclTr_Perlin::PtclTr_Perlin(int index, const OscillationParams* group, float base)
    : PtclTr_Perlin(index, group, base, platform::Rand() % 32767) {}

PtclTr_Perlin::PtclTr_Perlin(int index, const OscillationParams* group, float base,
                             std::int32_t seedDraw)
    : PtclTr_FloatPrm(index), group(group), base(base) {
    noise = VX_SafePtr<PerlinNoise2D>(new PerlinNoise2D(NoiseOf(seedDraw)));
}

PerlinNoise2D PtclTr_Perlin::NoiseOf(std::int32_t seedDraw) {
    PerlinNoise2D n;
    n.persistence = 0.5;
    n.frequency = 1.0;
    n.amplitude = 2.0;
    n.octaves = 1;
    // The random constructor's draws stay below 32767, and 32766 squared is 1073610756, which fits
    // 32 bits. A draw passed in directly must stay below 46341 for the same reason.
    n.seed = seedDraw * seedDraw + 2;
    return n;
}

bool PtclTr_Perlin::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    phase += group->frequency.Derived() * dt;
    const float w = float(noise->Sample(phase, 0.0) * noise->amplitude);
    OscillateField(p.FloatAt(index), w, base, group->amplitude.Derived());
    return true;
}

bool PtclTr_Color::Run(float, TransformParticle& p, ColorPosition& v) const {
    if (!group) return true;
    const auto& list = group->colours.value;
    // An empty list leaves the colour as it is; blending with one colour takes that colour.
    if (list.empty()) return true;
    const float t = group->secondMode.value != 0 ? v.fixedPosition : p.life;
    ULONG c = list[0];
    const int mode = group->firstMode.value;
    const auto channel = [](ULONG colour, int shift) { return float((colour >> shift) & 0xFFu); };
    if (mode == 2) {
        const int n = int(list.size());
        const float scaled = float(n) * t;
        // Splits the range into equal bands: four colours at t = 0.6 give 2.4, so index 2.
        // Limiting before the cast keeps a huge t within int, and t = 1 is brought back to the
        // last colour.
        int i = scaled > 0.0f ? int(std::min(scaled, float(n))) : 0;
        c = list[std::size_t(std::min(i, n - 1))];
    } else if (mode == 1 && list.size() >= 2) {
        const ULONG a = list[0], b = list[1];
        for (int k = 0; k < 3; ++k) {
            // Blends the first two colours only, in 0 to 255 units with the low byte in x: 100 to
            // 200 at t = 0.25 gives 125. t is not clamped here.
            const float from = channel(a, 8 * k), to = channel(b, 8 * k);
            (&p.color.x)[k] = from + (to - from) * t;
        }
        return true;
    }
    p.color = D3DXVECTOR3(channel(c, 0), channel(c, 8), channel(c, 16));
    return true;
}

bool PtclTr_StandardSpin::Apply(float dt, TransformParticle& p) {
    if (group) Turn(dt, p, r1, r2, sign, spinAngle);
    return true;
}

bool PtclTr_StandardSpin::Step(float dt, TransformParticle& p, void* state) {
    if (!group) return true;
    auto& draws = *static_cast<SpinDraws*>(state);
    // Maps a draw of 0 to -1 and 32767 to +1. The second draw shares its word with the sign flag,
    // which must be masked off before scaling.
    const float f1 = 2.0f * (float(draws.r1Draw) / 32767.0f) - 1.0f;
    const float f2 = float(draws.r2DrawAndSign & ~SpinDraws::NegativeSign) / 32767.0f;
    const int s = (draws.r2DrawAndSign & SpinDraws::NegativeSign) ? -1 : 1;
    Turn(dt, p, f1, f2, s, draws.spinAngle);
    return true;
}

void PtclTr_StandardSpin::Turn(float dt, TransformParticle& p, float f1, float f2, int ownSign,
                               float& angle) const {
    // With start angle 30, range 10 and f1 = -0.5 this is 25 degrees, negated and turned into
    // about -0.436 radians.
    float a = (group->startAngle.spread.Derived() * f1 + group->startAngle.value.Derived()) *
              -0.017453292f;
    const int mode = group->spinMode.value;
    if (mode == 2) {
        const int s = ModeSign(group->directionMode.value, ownSign);
        // The angle grows only in this mode, so leaving the mode and coming back resumes where it
        // stopped.
        angle += SpreadValue(group->spinSpeed, f2) * float(s) * dt;
        a += angle;
    }
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, a);
    if (mode == 1) {
        D3DXMATRIX align;
        MatrixRotationBetweenUnitVectors(&align, p.direction.x, p.direction.y, p.direction.z, 1.0f,
                                         0.0f, 0.0f);
        // Row-vector order: the particle's own turn comes first, then the alignment, then the
        // parent's orientation.
        r = r * align;
    }
    // A parent that is not turned leaves the rotation as it is: no product.
    if (TransformParticle* up = p.Parent(); up && !(up->orientation == IdentityMatrix))
        r = r * up->orientation;
    p.orientation = r;
}

bool PtclTr_Orientation::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    if (group->rotationSpeed.value == 0u) {
        // A raw speed of zero drops the accumulated turn, so the particle returns to its start
        // angle.
        angle = 0.0f;
    } else {
        // Direction 0 gives +1 and 1 gives -1; other values would change the speed as well.
        angle += float(1 - 2 * group->direction.value) * dt * group->rotationSpeed.Derived();
    }
    D3DXMatrixRotationZ(&p.orientation, group->startAngle.Radians() + angle);
    return true;
}
