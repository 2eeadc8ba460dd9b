/*
 * Implements the per-step routines that move, age, colour and modulate a particle, plus the
 * conditions that can end it. A routine returning false asks for the particle's end. Forces add
 * into p.force and modulators multiply into p.multipliers, so several can act on one particle;
 * nothing here resets either. A routine that reads the age or force sees what earlier ones left,
 * so the order in which they are attached matters.
 */
#include "particles/controls/ParticleRoutines.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/MediaQuad.h"
#include "scene/NumericConvert.h"

namespace {

float Random01() { return float(platform::Rand()) / 32767.0f; }

constexpr float TwoPi = 6.2831855f;

}  // namespace

bool IPR_HeadAge::Update(float dt, RoutineParticle& p) {
    p.Age() += dt;
    return true;
}

bool IPR_ConstDistance::Update(float dt, RoutineParticle& p) {
    p.Age() += speed.Derived() * dt;
    // GetMaximum is virtual, so IPR_ConstPath compares the distance with the path's present
    // length, not the one at creation.
    return p.Age() <= GetMaximum();
}

IPR_PathTracker::IPR_PathTracker(const PathWalk& walk, float spread)
    : IPR_ConstantAge(walk.path.GetLength()), walk(&walk), cursor(&walk.path.samples) {
    const float r = Random01();
    // A larger spread means less variation: with 0.6 the factor lies in 1 to 1.4 (r = 0.5 gives
    // 1.2), and with 1 it is exactly 1.
    factor = 2.0f - (r * (1.0f - spread) + spread);
}

bool IPR_PathTracker::Update(float dt, RoutineParticle& p) {
    const float step = factor * dt * walk->speed.Derived();
    p.Age() += step;
    const float offset =
        p.multipliers[MultPathOffset] * p.values[ValuePathOffset] * float(walk->width.value);
    // The cursor's result, not the age, decides whether the particle lives on; the age is kept for
    // routines that read it.
    return cursor.AdvanceWithOffset(step, offset, &p.position, &p.velocity);
}

bool IPR_Kinematic::Update(float dt, RoutineParticle& p) {
    const D3DXVECTOR3 a(p.acceleration.x + p.force.x, p.acceleration.y + p.force.y,
                        p.acceleration.z + p.force.z);
    // Positions must be advanced before velocities, since they use the velocity from the start of
    // the step. With v = 10, a = 4 and dt = 0.5 the move is 5 + 0.5 = 5.5 and the new velocity 12.
    const float h = 0.5f * dt * dt;
    p.position.x += p.velocity.x * dt + a.x * h;
    p.position.y += p.velocity.y * dt + a.y * h;
    p.position.z += p.velocity.z * dt + a.z * h;
    p.velocity.x += a.x * dt;
    p.velocity.y += a.y * dt;
    p.velocity.z += a.z * dt;
    return true;
}

const RoutineHolder& SharedRamp(RoutineHolder& held, int index, float first, float last,
                                float startAge, float endAge) {
    // The cast is unchecked, so `held` must be empty or hold an IPR_IncrementM. The returned
    // reference is to `held` itself and follows any later replacement.
    const auto* ramp = static_cast<const IPR_IncrementM*>(held.Get());
    if (!ramp || ramp->index != index || !(ramp->first == first) || !(ramp->last == last) ||
        !(ramp->startAge == startAge) || !(ramp->endAge == endAge))
        held = RoutineHolder(new IPR_IncrementM(index, first, last, startAge, endAge));
    return held;
}

bool IPR_AirResist::Update(float, RoutineParticle& p) {
    p.force.x -= p.velocity.x * k;
    p.force.y -= p.velocity.y * k;
    p.force.z -= p.velocity.z * k;
    return true;
}

bool IPR_Wind::Update(float, RoutineParticle& p) {
    // The pull fades as the particle nears the wind's velocity: wind 100, velocity 40 and k 0.5
    // add 30, and equal velocities add nothing.
    p.force.x += (wind.x - p.velocity.x) * k;
    p.force.y += (wind.y - p.velocity.y) * k;
    p.force.z += (wind.z - p.velocity.z) * k;
    return true;
}

bool IPR_Color::Update(float, RoutineParticle& p) {
    const auto& list = colours.colours.value;
    // A particle drawn without a colour list shows its picture as it is.
    if (list.empty()) {
        p.colour = 0x00FFFFFFu;
        return true;
    }
    const int mode = colours.firstMode.value;
    if (mode == 0) {
        p.colour = list[0];
        return true;
    }
    float t = v;
    // Zero age over a zero maximum is NaN, which the negated comparison below turns into 0.
    if (colours.secondMode.value == 0) t = p.Age() / p.MaximumAge();
    // An age past the maximum (a head age never ends its particle) or a zero maximum stays on
    // the list's last colour rather than reading past it.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    // Blends the three low bytes separately and leaves the top byte 0. A byte going from 32 to 96
    // at t = 0.25 becomes 48; a single colour blends with itself.
    if (mode == 1) {
        const ULONG a = list[0];
        const ULONG b = list.size() > 1 ? list[1] : list[0];
        std::uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
            out |= std::uint32_t(TruncToInt(ca + (cb - ca) * t) & 0xFF) << shift;
        }
        p.colour = out;
        return true;
    }
    // Picks the nearest entry: five colours at t = 0.4 give 1.6, so index 2. The first and last
    // entries each cover half as much of t as the inner ones.
    int i = RoundToInt(float(list.size() - 1) * t);
    i = std::clamp(i, 0, int(list.size()) - 1);
    p.colour = list[std::size_t(i)];
    return true;
}

bool IPR_Increment::Update(float, RoutineParticle& p) {
    // Nothing moves until the age passes the start age given at construction. With rate -2 and 3
    // remaining, one unit of age subtracts 2 and the next only the last 1; `remaining` then drops
    // below zero and ends the change.
    if (remaining > 0.0f && p.Age() > lastAge) {
        const float d = p.Age() - lastAge;
        lastAge = p.Age();
        const float x = std::fabs(rate * d);
        const float amount = std::min(x, remaining);
        p.values[std::size_t(index)] += rate < 0.0f ? -amount : amount;
        remaining -= x;
    }
    return true;
}

bool IPR_IncrementM::Update(float, RoutineParticle& p) {
    const float age = p.Age();
    float f = first;
    if (age > endAge)
        f = last;
    else if (age > startAge)
        f = first + (last - first) * (startAge - age) / (startAge - endAge);
    p.multipliers[std::size_t(index)] *= f;
    return true;
}

bool IPR_Harmonic::Update(float, RoutineParticle& p) {
    p.multipliers[std::size_t(index)] *= std::cos(p.Age() * frequency + phase) * amplitude + base;
    return true;
}

IPR_Perlin::IPR_Perlin(float frequency, RoutineParticle& p, int index, float amplitude, float base)
    : index(index), base(base), scale(amplitude * 0.5f), noise(std::make_shared<PerlinNoise2D>()) {
    const int r = platform::Rand() % 32767;
    noise->persistence = 0.5;
    noise->frequency = frequency;
    noise->amplitude = 1.0;
    noise->octaves = 3;
    noise->seed = r * r + 2;
    Update(0.0f, p);
}

bool IPR_Perlin::Update(float dt, RoutineParticle& p) {
    time += dt;
    p.multipliers[std::size_t(index)] *= float(noise->Sample(time, 0.0)) * scale + base;
    return true;
}

float IPR_OnPath::Offset(const RoutineParticle& p) const {
    return p.multipliers[MultPathOffset] * p.values[ValuePathOffset] * float(width.value);
}

bool IPR_PathPoint::Update(float, RoutineParticle& p) {
    const bool found = cursor->Seek(p.Age(), Offset(p), &p.position, &p.velocity);
    p.pathNode = cursor->segment;
    return found;
}

bool IPR_IndexedPathPoint::Update(float, RoutineParticle& p) {
    return cursor->GetNode(Offset(p), p.pathNode, &p.position, &p.velocity);
}

bool IPR_InteractionRoutine::Update(float dt, RoutineParticle& p) {
    if (!condition || !action || !condition->Check(dt, p)) return true;
    VX_SafePtr<RoutineParticle> none;
    return action->Run(p, none);
}

bool PRC_OR::Check(float dt, RoutineParticle& p) {
    for (auto& c : conditions)
        if (c && c->Check(dt, p)) return true;
    return false;
}

bool PRC_CrossLine::Check(float, RoutineParticle& p) {
    const D3DXVECTOR3 q = p.EffectivePoint();
    return a * q.x + b * q.y + c < 0.0f;
}

PRC_CrossQuad::PRC_CrossQuad(const MediaQuad& quad) {
    static constexpr int Edges[4][2] = {{0, 2}, {2, 3}, {3, 1}, {1, 0}};
    for (const auto& e : Edges) {
        const D3DXVECTOR3& A = quad.Corner(std::size_t(e[0]));
        const D3DXVECTOR3& B = quad.Corner(std::size_t(e[1]));
        Add(std::make_shared<PRC_CrossLine>(A.y - B.y, B.x - A.x, B.y * A.x - A.y * B.x));
    }
}

namespace {

void Attach(const OscillationParams& params, int index, RoutineParticle& p, bool signedBase) {
    const float f = params.frequency.Derived();
    const float A = params.amplitude.Derived();
    const float base = signedBase ? 0.0f : 1.0f - A;
    if (params.mode.value == 1) {
        const float phase = Random01() * TwoPi;
        auto* h = new IPR_Harmonic(index, phase, base, f, A);
        h->Update(0.0f, p);
        p.AddRoutine(RoutineHolder(h), false);
    } else if (params.mode.value == 2) {
        p.AddRoutine(RoutineHolder(new IPR_Perlin(f, p, index, 4.0f * A, base)), false);
    }
}

}  // namespace

void AttachModulation(const OscillationParams& params, int index, RoutineParticle& p) {
    Attach(params, index, p, false);
}

void AttachSignedModulation(const OscillationParams& params, int index, RoutineParticle& p) {
    Attach(params, index, p, true);
}
