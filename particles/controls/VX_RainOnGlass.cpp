/*
 * Makes raindrops on glass out of small routines that work together through each drop's flag bits:
 * falling, merging, sliding. EmitParticles steps the drops, offers overlapping pairs to the merge
 * action, then appends the newborns, which therefore take their first step on the next call. A
 * merge adds a routine to the absorbed drop, which ends once its water has passed to the other.
 * BindRenderObject has to come before the first births, as it creates the area routine that the
 * drops share.
 */
#include "particles/controls/VX_RainOnGlass.h"

#include <algorithm>
#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"

namespace {

constexpr float Pi = 3.14159265f;

float Random01() { return float(platform::Rand()) / 32767.0f; }
float Uniform(float lo, float hi) { return lo + Random01() * (hi - lo); }

// The largest drop a merge makes, and the size below which a moving drop keeps its water.
constexpr float MaxDropSize = 1.3f;
constexpr float MinWetSize = 0.7f;

}  // namespace

bool IPR_RainFall::Update(float dt, RoutineParticle& p) {
    if (dt < remaining) {
        // f is the share of the way still to go, so the fall is even: with 0.15 s left, steps of
        // 0.05 give f = 2/3, then 1/2, leaving two thirds and then one third of the distance.
        const float f = 1.0f - dt / remaining;
        remaining -= dt;
        p.position = target - (target - p.position) * f;
        p.values[ValueOpacity] = 1.0f - (1.0f - p.values[ValueOpacity]) * f;
    } else {
        remaining = 0.0f;
        p.flags &= ~RainFalling;
        // The routine stays on the drop and comes through here on every later step, so without
        // this test it would undo the fade of IPR_RainMerge.
        if (!(p.flags & RainMerging)) p.values[ValueOpacity] = 1.0f;
    }
    return true;
}

IPR_RainDynamic::IPR_RainDynamic(const D3DXVECTOR3& g) : g(g) {
    drag = Uniform(1.0f, 20.0f);
    interval = Uniform(0.1f, 1.0f);
}

bool IPR_RainDynamic::Update(float dt, RoutineParticle& p) {
    if ((p.flags & (RainMerging | RainFalling)) || !(p.flags & RainSlider)) return true;
    const float r = p.values[ValueSize];
    D3DXVECTOR3& v = p.velocity;
    if (r <= 1.0f) {
        if (v.x * g.x + v.y * g.y + v.z * g.z < 0.0f) {
            // Pushed back against the slide: a small drop stops dead.
            v = p.acceleration = D3DXVECTOR3(0, 0, 0);
        } else {
            // Drag grows with the inverse cube of the size: a coefficient of 10 stays 10 at size 1
            // but becomes about 29 at 0.7.
            const float k = drag / (r * r * r);
            p.acceleration = D3DXVECTOR3(g.x - v.x * k, g.y - v.y * k, g.z - v.z * k);
        }
    } else {
        p.acceleration = g;
    }
    if (r > MinWetSize) {
        // The water left behind; a drop keeps what it has once it is down to 0.7, so a fast
        // step never makes it vanish or turn negative.
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The loss follows the distance covered: speed 200 over a 0.05 s step is 10 units and
        // costs 0.01 of size.
        p.values[ValueSize] = std::max(r - speed * dt * 0.001f, MinWetSize);
    }
    if (timer > interval) {
        drag = Uniform(1.0f, 20.0f);
        interval = Uniform(0.1f, 1.0f);
        timer = 0.0f;
    } else {
        timer += dt;
    }
    return true;
}

bool IPR_RainMerge::Update(float dt, RoutineParticle& a) {
    RoutineParticle& b = *target;
    if (dt < remaining) {
        const float f = 1.0f - dt / remaining;
        remaining -= dt;
        a.values[ValueOpacity] *= f;
        a.position = b.position - (b.position - a.position) * f;
        return true;
    }
    const float ra = a.values[ValueSize], rb = b.values[ValueSize];
    // Volumes add, not sizes: 0.6 and 0.8 give the cube root of 0.728, about 0.9, while two drops
    // of 1.2 would give 1.51 and are held at 1.3.
    b.values[ValueSize] = std::min(std::cbrt(ra * ra * ra + rb * rb * rb), MaxDropSize);
    if (!(b.flags & RainSlider)) {
        b.flags |= RainSlider;
        b.cell = {0.5f, 0.5f, 0.0f, 0.0f};
        D3DXMatrixIdentity(&b.orientation);
    }
    return false;
}

bool IPR_RainInteractionRoutine::Update(float dt, RoutineParticle& p) {
    if (p.flags & RainFalling) return true;
    return IPR_InteractionRoutine::Update(dt, p);
}

bool PRA_RainMerge::Run(RoutineParticle& a, ParticleHolder& b) {
    if (a.flags & (RainMerging | RainFalling)) return false;
    // Only B is busy, so A may still find another partner further along the scan.
    if (b->flags & (RainMerging | RainFalling)) return true;
    a.AddRoutine(RoutineHolder(new IPR_RainMerge(b)), false);
    a.flags |= RainMerging;
    a.velocity = a.acceleration = D3DXVECTOR3(0, 0, 0);
    return false;
}

D3DXVECTOR3 VX_RainOnGlass::SlideVector() const {
    const D3DXVECTOR4& d = slideDirection.Direction();
    return D3DXVECTOR3(d.x, -d.y, 0.0f);
}

void VX_RainOnGlass::BindRenderObject(KVI_ParticleSystemMech* mech) {
    params.options |= ParticleSysParams::OptionSizeIsValue | ParticleSysParams::OptionOpacityIsValue;
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    if (!keepGuid) FitToStage(areaEmitter.area);
    auto* routine = new IPR_RainInteractionRoutine();
    routine->SetCondition(new PRC_CrossQuad(areaEmitter.area));
    routine->SetAction(new PRA_Die());
    interaction = RoutineHolder(routine);
}

RoutineParticleList VX_RainOnGlass::EmitParticles(float dt) {
    static PRA_RainMerge merge;
    particles.Update(dt);
    particles.MergeOverlapping(0.9f * float(params.size.value), merge);
    // New drops never take the list past what a layer draws, nor the show past its allowance.
    const std::int32_t n = Births(counter.Count(dt));
    RoutineParticleList born = areaEmitter.Emit(n);
    for (ParticleHolder& drop : born) {
        InitRainDrop(drop);
        particles.Append(drop);
    }
    return {};
}

void VX_RainOnGlass::InitRainDrop(const ParticleHolder& holder) {
    RoutineParticle& p = *holder;
    const int kind = platform::Rand() % 4;
    const D3DXVECTOR3 D = SlideVector();
    const float S = float(params.size.value);
    // Must be built before the position is shifted back below, since the unshifted spot is the
    // target of the fall.
    p.AddRoutine(RoutineHolder(new IPR_RainFall(p.position)), false);
    p.flags |= RainFalling;
    p.values[ValueOpacity] = 0.0f;
    // Ten drop widths back against the slide direction.
    p.position -= D * (10.0f * S * p.values[ValueSize]);
    // Added to every drop, not just the sliders: one that becomes a slider by merging then starts
    // to slide without a new routine.
    p.AddRoutine(RoutineHolder(new IPR_RainDynamic(D * slideAcceleration.Derived())), false);
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    p.AddRoutine(RoutineHolder(new IPR_Color(params.colours, Random01())), true);
    p.AddRoutine(interaction, false);
    float angle = float(params.startAngle.value);
    if (kind == 0) {
        p.flags |= RainSlider;
    } else {
        p.values[ValueSize] = Random01() * 0.3f + 0.5f;
        // In 64 bits: a stored spread near the top of its range neither wraps nor overflows.
        const std::int64_t spread = params.angleSpread.value;
        // A spread of 10 gives Rand() % 21 - 10, whole degrees from -10 to 10; a spread of 0 gives
        // 0.
        angle += float(std::int64_t(platform::Rand()) % (2 * spread + 1) - spread);
    }
    static constexpr float Quarters[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
    p.cell = {0.5f, 0.5f, Quarters[kind][0], Quarters[kind][1]};
    D3DXMatrixRotationZ(&p.orientation, angle * Pi / 180.0f);
}

// Failure is checked once after this class's own fields, so a false return leaves them already
// overwritten.
bool VX_RainOnGlass::Load(VX_IOF_Archive& archive, int) {
    counter.rate.SetValue(archive.ReadUInt());
    ReadMediaQuad(archive, areaEmitter.area);
    slideAcceleration.SetValue(archive.ReadUInt());
    slideDirection.value = archive.ReadUInt();
    slideDirection.Update();
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
