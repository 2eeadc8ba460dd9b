#include "particles/engine/PtclTr_Basic.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/KVI_VGraph.h"
#include "scene/OscillationParams.h"
#include "scene/ParticleColorParams.h"
#include "scene/VX_Frame.h"

namespace {

// Shared by the harmonic and noise oscillations: w around the base, or added without one.
void Oscillate(float& v, float w, float base, float amplitude) {
    if (base != 0.0f) {
        v = v * ((w - base) * amplitude + base);
    } else {
        v = v + w * amplitude;
    }
}

// The sign of a direction mode: 0 (or less) +1, 1 -1, anything else the own random sign.
int ModeSign(int mode, int ownSign) {
    if (mode == 0) return 1;
    if (mode == 1) return -1;
    return ownSign;
}

}  // namespace

bool PtclTr_MaxAge::Apply(float dt, TransformParticle& p) {
    // A zero or negative maximum age ends the particle in its first step instead of dividing.
    if (!(maxAge > 0.0f)) {
        p.life = 2.0f;
        return false;
    }
    p.life += dt / maxAge;
    return p.life <= 1.0f;
}

bool PtclTr_InheritAge::Apply(float, TransformParticle& p) {
    if (TransformParticle* up = p.Parent()) p.life = up->life;
    return true;
}

bool PtclTr_InheritVectorPrm::Apply(float, TransformParticle& p) {
    if (TransformParticle* up = p.Parent()) p.VectorAt(vectorIndex) = up->VectorAt(vectorIndex);
    return true;
}

bool PtclTr_Kinematic::Apply(float dt, TransformParticle& p) {
    p.position += p.acceleration * 0.5f * dt * dt + p.velocity * dt;
    p.velocity += p.acceleration * dt;
    return true;
}

bool PtclTr_PrmMultiplicator::Apply(float, TransformParticle& p) {
    p.FloatAt(index) *= factor;
    return true;
}

bool PtclTr_FloatPrmMultip::Apply(float, TransformParticle& p) {
    if (factor) p.FloatAt(index) *= factor->Derived();
    return true;
}

bool PtclTr_JitterCtrl::Apply(float, TransformParticle& p) {
    if (pair) p.FloatAt(index) *= SpreadValue(*pair, p.FloatAt(index + 6));
    return true;
}

bool PtclTr_TimePrm::Apply(float, TransformParticle& p) {
    if (group) p.FloatAt(index) *= GraphSpreadValue(*group, p.life, p.FloatAt(index + 6));
    return true;
}

bool PtclTr_Harmonic::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    phase += group->frequency.Derived() * dt;
    Oscillate(p.FloatAt(index), std::cos(phase), base, group->amplitude.Derived());
    return true;
}

PtclTr_Perlin::PtclTr_Perlin(int index, const OscillationParams* group, float base)
    : PtclTr_FloatPrm(index), group(group), base(base) {
    auto* n = new PerlinNoise2D();
    n->persistence = 0.5;
    n->frequency = 1.0;
    n->amplitude = 2.0;
    n->octaves = 1;
    const std::int32_t k = platform::Rand() % 32767;
    n->seed = k * k + 2;
    noise = VX_SafePtr<PerlinNoise2D>(n);
}

bool PtclTr_Perlin::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    phase += group->frequency.Derived() * dt;
    const float w = float(noise->Sample(phase, 0.0) * noise->amplitude);
    Oscillate(p.FloatAt(index), w, base, group->amplitude.Derived());
    return true;
}

bool PtclTr_Color::Apply(float, TransformParticle& p) {
    if (!group) return true;
    const auto& list = group->colours.value;
    // An empty list leaves the colour as it is; blending with one colour takes that colour.
    if (list.empty()) return true;
    const float t = group->secondMode.value != 0 ? fixedPosition : p.life;
    ULONG c = list[0];
    const int mode = group->firstMode.value;
    const auto channel = [](ULONG colour, int shift) { return float((colour >> shift) & 0xFFu); };
    if (mode == 2) {
        const int n = int(list.size());
        const float scaled = float(n) * t;
        int i = scaled > 0.0f ? int(std::min(scaled, float(n))) : 0;
        c = list[std::size_t(std::min(i, n - 1))];
    } else if (mode == 1 && list.size() >= 2) {
        const ULONG a = list[0], b = list[1];
        for (int k = 0; k < 3; ++k) {
            const float from = channel(a, 8 * k), to = channel(b, 8 * k);
            (&p.color.x)[k] = from + (to - from) * t;
        }
        return true;
    }
    p.color = D3DXVECTOR3(channel(c, 0), channel(c, 8), channel(c, 16));
    return true;
}

bool PtclTr_StandardSpin::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    float a = (group->startAngle.spread.Derived() * r1 + group->startAngle.value.Derived()) *
              -0.017453292f;
    const int mode = group->spinMode.value;
    if (mode == 2) {
        const int s = ModeSign(group->directionMode.value, sign);
        spinAngle += SpreadValue(group->spinSpeed, r2) * float(s) * dt;
        a += spinAngle;
    }
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, a);
    if (mode == 1) {
        D3DXMATRIX align;
        MatrixRotationBetweenUnitVectors(&align, p.direction.x, p.direction.y, p.direction.z, 1.0f,
                                         0.0f, 0.0f);
        r = r * align;
    }
    if (TransformParticle* up = p.Parent()) r = r * up->orientation;
    p.orientation = r;
    return true;
}

bool PtclTr_Orientation::Apply(float dt, TransformParticle& p) {
    if (!group) return true;
    if (group->rotationSpeed.value == 0u) {
        angle = 0.0f;
    } else {
        angle += float(1 - 2 * group->direction.value) * dt * group->rotationSpeed.Derived();
    }
    D3DXMatrixRotationZ(&p.orientation, group->startAngle.Radians() + angle);
    return true;
}
