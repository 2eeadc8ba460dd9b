/*
 * Runs a particle system from its stored settings to drawn quads. A settings block equips newborn
 * particles with a picture cell, random values and routines, keeps the frame and spin clocks they
 * share, and turns the live list into quads with an optional glow. The control drives the block:
 * binding loads textures and effects, Restart may pre-warm, and Update advances the clocks, steps
 * the particles and writes layer 0 for Render to draw. Emitters ask Births for room, which answers
 * within a limit per control and the show's allowance.
 */
#include "particles/controls/KVI_ParticleSystemCtrl.h"

#include <algorithm>
#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"
#include "player/VX_DocResManager.h"
#include "player/VX_SimpleMesh.h"
#include "player/ViewState.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// Both ends, 0 and 1, can occur, given the 15-bit range of the Windows runtime's rand.
float Random01() { return float(platform::Rand()) / 32767.0f; }

constexpr float Pi = 3.14159265f;

// The built-in effects the particle controls use: the blur of the glow, and ours for a link
// whose bytes are not our effect format (or that is empty).
const VX_HLSLEffectFile& BlurEffectLink() {
    // Built on first use and kept for the rest of the run, so callers may hold its address.
    static const VX_HLSLEffectFile link(202, u"common_res.dll");
    return link;
}
const VX_HLSLEffectFile& ParticleEffectLink() {
    static const VX_HLSLEffectFile link(270, u"common_res.dll");
    return link;
}

// The names the older archives give their picture by index.
const char16_t* PictureNameOfIndex(std::int32_t index) {
    static const char16_t* const names[] = {u"Particle shape 1", u"Particle shape 2",
                                            u"Particle shape 3", u"Sphere",
                                            u"Bubble",           u"Rain dreop"};
    // Covers the -1 that Load starts from when an archive names no index; the caller then leaves
    // the picture's name as it is.
    if (index < 0 || index >= 6) return nullptr;
    return names[index];
}

void ReadImageLinks(VX_IOF_Archive& archive, VX_NamedFileLinkData& data) {
    archive.ReadImageLinkVector(data.links);
    // The first link also supplies the block's path and value; with an empty list both keep what
    // they had.
    if (!data.links.empty()) {
        data.path = data.links.front().GetPath();
        data.value = data.links.front().GetValue();
    }
}

// For archives that hold a single colour: it takes the first place, and further colours in the
// list stay as they are.
void SetFirstColour(ParticleColorParams& colours, std::uint32_t colour) {
    auto& list = colours.colours.value;
    if (list.empty())
        list.push_back(colour);
    else
        list[0] = colour;
}

// Goes through SetValue, unlike the direct writes to value, which need a Rescale afterwards before
// their derived value can be used.
void Notified(VX_IOF_Archive& archive, MediaParamTB<unsigned int>& p) { p.SetValue(archive.ReadUInt()); }

// Row-vector convention, as in D3DX: the fourth row is added as a translation, and there is no
// division by w.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    return D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
                       v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                       v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43);
}

float Envelope(float t, float r, const PercentParams4& e) {
    const float rise = e[0].Derived(), fall = e[1].Derived();
    if (t < rise) return (t / rise * (1.0f - e[2].Derived()) + e[2].Derived()) * r;
    if (t > fall) return ((1.0f - t) / (1.0f - fall) * (1.0f - e[3].Derived()) + e[3].Derived()) * r;
    return r;
}

}  // namespace

// Takes absolute time and returns the scaled step since the last call. A time that runs backwards,
// as after a restart, restarts the measuring and gives a step of 0.
float AdvanceSpeedClock(MediaSpeedParam& clock, float t) {
    if (t < clock.elapsed) clock.elapsed = t;
    float step = t - clock.elapsed;
    clock.elapsed = t;
    // Limits the time before the speed is applied, so a stalled frame cannot throw the particles
    // far: a gap of 1.0 at speed 2 yields 0.4, not 2.
    if (step > 0.2f) step = 0.2f;
    step *= clock.Derived();
    clock.step = step;
    // Summed step by step rather than taken as time times speed, so a change of speed alters the
    // pace from now on without a jump in the frames or the spin.
    clock.running += step;
    return step;
}

// The settings keep red in the low byte while D3DCOLOR keeps it in bits 16 to 23, so red and blue
// change places: 0x0000FF with full alpha becomes 0xFFFF0000.
void SetQuadColour(std::uint32_t k, DX_V::PCT* v, float alpha) {
    auto channel = [](float x) -> D3DCOLOR {
        // The negated comparison also sends a value that is not a number to 0, which the
        // conversion to an integer below could not take.
        if (!(x > 0.0f)) return 0;
        if (x > 255.0f) return 255;
        return D3DCOLOR(std::floor(x + 0.5f));
    };
    const D3DCOLOR c = (channel(alpha) << 24) | (channel(float(k & 0xFF)) << 16) |
                       (channel(float((k >> 8) & 0xFF)) << 8) | channel(float((k >> 16) & 0xFF));
    for (int i = 0; i < 4; ++i) v[i].color = c;
}

// ---- ParticleSysParams ----------------------------------------------------------------------

ParticleSysParams::ParticleSysParams() : glowBlur(std::make_unique<KVI_BlurSurface>()) {
    frameSpeed.Configure(0.01f, 0.0f, 1u);
    spinSpeed.Configure(0.05f, 0.0f, 0u);
    forwardWobble.amplitude.Configure(1.0f, 0.0f, 50u);
    sideWobble.amplitude.Configure(1.0f, 0.0f, 50u);
    glowBlur->quality.value = 50u;
    glowBlur->wanted = false;  // until the block glows
}

// The loaded frames, the effect and sharedColour are not taken over. Textures and effects come
// when the copy is bound, and a shared colour routine is tied to the colours of the block that
// made it. A new setting belongs here as well as in Assign.
ParticleSysParams::ParticleSysParams(const ParticleSysParams& o)
    : pictureName(o.pictureName), pictures(o.pictures), effectFile(o.effectFile),
      frameSpeed(o.frameSpeed), reverseFrames(o.reverseFrames), mirrorVertical(o.mirrorVertical),
      mirrorHorizontal(o.mirrorHorizontal), size(o.size), sizeEnvelope(o.sizeEnvelope),
      sizeSpread(o.sizeSpread), opacityEnvelope(o.opacityEnvelope),
      opacitySpread(o.opacitySpread), spinDirection(o.spinDirection), spinSpeed(o.spinSpeed),
      spinJitter(o.spinJitter), blendMode(o.blendMode), rotationMode(o.rotationMode),
      startAngle(o.startAngle), angleSpread(o.angleSpread), glowMode(o.glowMode),
      glowColour(o.glowColour), glowBrightness(o.glowBrightness),
      glowBlurPasses(o.glowBlurPasses), opacityOscillation(o.opacityOscillation),
      sizeOscillation(o.sizeOscillation), options(o.options), gravityMode(o.gravityMode),
      gravity(o.gravity), airResistance(o.airResistance), forwardWobble(o.forwardWobble),
      sideWobble(o.sideWobble), glowBlur(std::make_unique<KVI_BlurSurface>()) {
    colours.Assign(o.colours);
    colours.selectedIndex.value = o.colours.selectedIndex.value;
    // The copy's own surface carries the reduction: nothing refers into the original.
    glowBlur->quality.value = o.glowBlur->quality.value;
    glowBlur->wanted = false;  // until the block glows
}

ParticleSysParams::~ParticleSysParams() = default;

// Sets the values inside the existing parameters, so what is bound to them, such as the control's
// picture callback, stays attached. Nothing here loads the effects, so a changed effectFile takes
// hold at the next LoadEffects.
void ParticleSysParams::Assign(const ParticleSysParams& o) {
    pictureName.SetValue(o.pictureName.value);
    pictures.SetValue(o.pictures.value);
    effectFile = o.effectFile;
    frameSpeed.SetValue(o.frameSpeed.value);
    reverseFrames.SetValue(o.reverseFrames.value);
    mirrorVertical.SetValue(o.mirrorVertical.value);
    mirrorHorizontal.SetValue(o.mirrorHorizontal.value);
    colours.Assign(o.colours);
    size.SetValue(o.size.value);
    sizeEnvelope.Assign(o.sizeEnvelope);
    sizeSpread.SetValue(o.sizeSpread.value);
    opacityEnvelope.Assign(o.opacityEnvelope);
    opacitySpread.SetValue(o.opacitySpread.value);
    spinDirection.SetValue(o.spinDirection.value);
    spinSpeed.SetValue(o.spinSpeed.value);
    spinJitter.SetValue(o.spinJitter.value);
    blendMode.SetValue(o.blendMode.value);
    rotationMode.SetValue(o.rotationMode.value);
    startAngle.SetValue(o.startAngle.value);
    angleSpread.SetValue(o.angleSpread.value);
    glowMode.SetValue(o.glowMode.value);
    glowBlur->quality.SetValue(o.glowBlur->quality.value);
    glowColour.SetValue(o.glowColour.value);
    glowBrightness.SetValue(o.glowBrightness.value);
    glowBlurPasses.SetValue(o.glowBlurPasses.value);
    for (auto [to, from] : {std::pair{&opacityOscillation, &o.opacityOscillation},
                            std::pair{&sizeOscillation, &o.sizeOscillation},
                            std::pair{&forwardWobble, &o.forwardWobble},
                            std::pair{&sideWobble, &o.sideWobble}}) {
        to->mode.SetValue(from->mode.value);
        to->frequency.SetValue(from->frequency.value);
        to->amplitude.SetValue(from->amplitude.value);
    }
    options = o.options;
    gravityMode.SetValue(o.gravityMode.value);
    gravity.SetValue(o.gravity.value);
    airResistance.SetValue(o.airResistance.value);
}

// Reads the fields in the exact order of the archive; pv tells how many groups it holds. Groups
// newer than pv are skipped and their settings keep the values they had: pv 4 stops after the
// angles and leaves glow, oscillation, gravity and wobble alone, while its picture and colour come
// in the older forms.
void ParticleSysParams::Load(VX_IOF_Archive& archive, std::int32_t pv) {
    if (pv < 7) {
        ReadImageLinks(archive, pictures.value);
    } else {
        archive.ReadNamedFileLinkData(pictures.value);
    }
    archive.ReadFileLink(effectFile);
    Notified(archive, frameSpeed);
    reverseFrames.value = archive.ReadInt();
    mirrorVertical.value = archive.ReadInt();
    mirrorHorizontal.value = archive.ReadInt();
    size.value = archive.ReadUInt();
    if (pv < 11) {
        SetFirstColour(colours, std::uint32_t(archive.ReadInt()));
        Notified(archive, colours.transparency);
    } else {
        ReadParticleColorParams(archive, colours);
    }
    if (pv >= 2) {
        Notified(archive, sizeEnvelope[0]);
        Notified(archive, sizeEnvelope[1]);
        Notified(archive, opacityEnvelope[0]);
        Notified(archive, opacityEnvelope[1]);
        Notified(archive, sizeSpread);
        Notified(archive, opacitySpread);
        spinDirection.value = archive.ReadInt();
        Notified(archive, spinSpeed);
        spinJitter.value = archive.ReadUInt();
        blendMode.value = archive.ReadInt();
    }
    if (pv >= 3) {
        Notified(archive, sizeEnvelope[2]);
        Notified(archive, sizeEnvelope[3]);
        Notified(archive, opacityEnvelope[2]);
        // The writer stores the opacity's start level a second time here.
        Notified(archive, opacityEnvelope[2]);
    }
    if (pv >= 4) {
        rotationMode.value = archive.ReadInt();
        startAngle.value = archive.ReadUInt();
        angleSpread.value = archive.ReadUInt();
    } else {
        // These archives store no rotation mode. A spin speed other than 0 has to select mode 2
        // here, because WriteQuads spins in that mode alone.
        rotationMode.value = spinSpeed.value != 0 ? 2 : 0;
        startAngle.value = 0;
        angleSpread.value = 0;
    }
    if (pv >= 5) {
        glowMode.value = archive.ReadInt();
        glowBlur->quality.value = archive.ReadUInt();
        glowColour.value = std::uint32_t(archive.ReadInt());
        Notified(archive, glowBrightness);
        glowBlurPasses.value = archive.ReadInt();
    }
    if (pv >= 6) {
        // The link is not used, but it has to be read so that the fields after it are found at
        // their place.
        VX_FileLink3 dropped;
        archive.ReadFileLink(dropped);
    }
    if (pv >= 8) {
        ReadOscillationParams(archive, opacityOscillation);
        ReadOscillationParams(archive, sizeOscillation);
    }
    if (pv >= 9) {
        options = archive.ReadInt();
        gravityMode.value = archive.ReadInt();
        Notified(archive, gravity);
        Notified(archive, airResistance);
    }
    if (pv >= 10) {
        ReadOscillationParams(archive, forwardWobble);
        ReadOscillationParams(archive, sideWobble);
    }
    // Its raw value was written directly above, and InitParticle reads the derived one.
    spinJitter.Rescale();
}

// At least 1, because PickCell divides by both counts and takes remainders by them.
std::uint32_t ParticleSysParams::Columns() const { return std::max(pictures.value.columns, 1u); }
std::uint32_t ParticleSysParams::Rows() const { return std::max(pictures.value.rows, 1u); }

void ParticleSysParams::PickCell(RoutineParticle& p) const {
    // A stored grid of 0 counts as one cell.
    const std::uint32_t nc = Columns(), nr = Rows();
    // Both numbers are drawn even for a grid of one cell, so the random sequence that follows does
    // not depend on the picture's grid.
    const auto a = std::uint32_t(platform::Rand());
    const auto b = std::uint32_t(platform::Rand());
    // Cell width and height, then the left and top edge, as fractions of the picture. With 4
    // columns and 2 rows, draws of 7 and 3 give 0.25, 0.5, 0.75 and 0.5.
    p.cell = {1.0f / float(nc), 1.0f / float(nr), float(a % nc) / float(nc),
              float(b % nr) / float(nr)};
}

// Equips a particle whose position the caller has already set. The orientation is overwritten, so
// a caller that wants a further turn applies it afterwards. An empty age routine is allowed and
// leaves the particle's own in place.
void ParticleSysParams::InitParticle(const ParticleHolder& holder, const RoutineHolder& ageRoutine) {
    RoutineParticle& p = *holder;
    PickCell(p);
    if (ageRoutine) p.SetAgeRoutine(ageRoutine);
    // Coloured by age, the routine reads nothing of its own: the particles of the block share
    // one (the draw is still taken, so the particles' random values stay the same).
    const float key = Random01();
    if (colours.secondMode.value == 0) {
        if (!sharedColour) sharedColour = RoutineHolder(new IPR_Color(colours, key));
        p.AddRoutine(sharedColour, true);
    } else {
        p.AddRoutine(RoutineHolder(new IPR_Color(colours, key)), true);
    }
    const float j = spinJitter.Derived();
    // A share of the full spin between j and 1: with j = 0.8 a draw of 0.5 gives 0.9, and j = 1
    // makes them all turn equally fast.
    const float f = Random01() * (1.0f - j) + j;
    // Kept as plain draws from 0 to 1. SizeFactor and OpacityFactor apply the spreads when the
    // quads are written, so a changed spread also reaches particles already alive.
    p.values[ValueSize] = Random01();
    p.values[ValueOpacity] = Random01();
    switch (spinDirection.value) {
        case 0: p.values[ValueSpin] = f; break;
        case 1: p.values[ValueSpin] = -f; break;
        case 2: p.values[ValueSpin] = platform::Rand() % 2 == 0 ? f : -f; break;
        default: break;
    }
    const float a0 = float(startAngle.value), s = float(angleSpread.value);
    // The angle lies within s degrees either side of a0: 90 with a spread of 10 gives 80 to 100,
    // then negated and turned into radians.
    D3DXMatrixRotationZ(&p.orientation, -(a0 + Random01() * 2.0f * s - s) * Pi / 180.0f);
    AttachModulation(opacityOscillation, MultOpacity, p);
    AttachModulation(sizeOscillation, MultSize, p);
    if (options & OptionWobble) {
        AttachSignedModulation(forwardWobble, MultForward, p);
        AttachSignedModulation(sideWobble, MultSide, p);
    }
    if (options & OptionPhysics) {
        const float g = gravity.Derived();
        // Mode 1 pulls towards larger y and mode 2 towards smaller y; other modes leave the
        // acceleration untouched.
        if (gravityMode.value == 1) p.acceleration = D3DXVECTOR3(0, g, 0);
        if (gravityMode.value == 2) p.acceleration = D3DXVECTOR3(0, -g, 0);
        if (airResistance.Derived() > 0.0f)
            p.AddRoutine(RoutineHolder(new IPR_AirResist(airResistance.Derived())), false);
    }
}

// The pictures all read the same running frame clock, so they stay in step with each other.
// WriteQuads takes the spin from its clock, so this has to run before it.
void ParticleSysParams::AdvanceClocks(float t) {
    AdvanceSpeedClock(frameSpeed, t);
    AdvanceSpeedClock(spinSpeed, t);
    for (TextureFrames& f : frames) {
        if (reverseFrames.value != 0)
            f.AdvanceBackward(frameSpeed.running);
        else
            f.AdvanceForward(frameSpeed.running);
    }
}

float ParticleSysParams::SizeFactor(const RoutineParticle& p) const {
    if (options & OptionSizeIsValue) return p.values[ValueSize];
    // The spread can only shrink: a spread of 0.4 with a draw of 0.5 leaves 0.8, which the
    // oscillation's multiplier then scales.
    const float r = (1.0f - sizeSpread.Derived() * p.values[ValueSize]) * p.multipliers[MultSize];
    const float m = p.MaximumAge();
    // A particle without a maximum age has no fraction of life to look up, so the envelope is
    // passed over.
    if (!(m > 0.0f)) return r;
    return Envelope(p.Age() / m, r, sizeEnvelope);
}

// Works as SizeFactor does, with the opacity's own settings. The result is a factor that
// WriteQuads multiplies by the block's transparency byte.
float ParticleSysParams::OpacityFactor(const RoutineParticle& p) const {
    if (options & OptionOpacityIsValue) return p.values[ValueOpacity];
    const float r =
        (1.0f - opacitySpread.Derived() * p.values[ValueOpacity]) * p.multipliers[MultOpacity];
    const float m = p.MaximumAge();
    if (!(m > 0.0f)) return r;
    return Envelope(p.Age() / m, r, opacityEnvelope);
}

// Sizes the layer for the list, then writes four vertices per particle into the locked buffer. The
// early returns come before a successful lock, so the unlock at the end matches it.
void ParticleSysParams::WriteQuads(const RoutineParticleList& list, KVI_ParticleSystemMech& mech,
                                   float quadSize, std::uint8_t layer) {
    const TextureFrames* first = FirstFrames();
    const float w = quadSize;
    const float h = quadSize * (first ? first->aspect : 1.0f);
    mech.SetLayerQuadCount(layer, std::uint32_t(std::min<std::size_t>(list.Size(), UINT32_MAX)),
                           first, *this);
    // The loop follows the count the layer reports after the resize, since that is what the buffer
    // was made for.
    const std::uint32_t n = mech.QuadCount(layer);
    if (n == 0) return;
    DX_V::PCT* v = mech.LockLayer(layer);
    if (!v) return;
    const std::array<float, 8>& base = mech.BaseUV(layer);
    // Cells are fractions of the picture, which covers U x V of its texture.
    const float cellU = first ? first->uExtent : 1.0f, cellV = first ? first->vExtent : 1.0f;
    const float alphaByte = float(colours.transparency.Derived());
    const bool spinning = rotationMode.value == 2 && spinSpeed.value != 0;
    for (std::uint32_t i = 0; i < n; ++i, v += 4) {
        const RoutineParticle& p = *list[i];
        const float s = SizeFactor(p);
        D3DXMATRIX M = p.orientation;
        if (spinning) {
            // No angle is kept per particle: the shared running spin is multiplied by its own
            // factor. At a running value of 2, factors of 0.5 and -0.5 stand at 1 and -1 radian.
            const float angle = p.values[ValueSpin] * spinSpeed.running;
            if (angle != 0.0f) {
                D3DXMATRIX r;
                D3DXMatrixRotationZ(&r, angle);
                D3DXMatrixMultiply(&M, &M, &r);
            }
        } else if (rotationMode.value == 1) {
            const D3DXVECTOR3& u = p.velocity;
            const float l = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
            // A particle at rest has no direction to turn to and keeps its orientation; dividing
            // by a length of 0 would spoil its corners.
            if (l > 0.0f) {
                D3DXMATRIX r;
                MatrixRotationBetweenUnitVectors(&r, u.x / l, u.y / l, u.z / l, 1, 0, 0);
                D3DXMatrixMultiply(&M, &M, &r);
            }
        }
        // U and V are the turned width and height of the sprite. Transform adds the matrix's
        // fourth row, so the orientation must be a pure rotation; a translation in it would
        // distort the edges.
        const D3DXVECTOR3 U = Transform(D3DXVECTOR3(w * s, 0, 0), M);
        const D3DXVECTOR3 V = Transform(D3DXVECTOR3(0, h * s, 0), M);
        const D3DXVECTOR3 q = p.EffectivePoint();
        const float hx = U.x / 2, hy = U.y / 2, hz = U.z / 2;
        const float vx = V.x / 2, vy = V.y / 2, vz = V.z / 2;
        // Signs of the four corners, in the same order as the coordinate pairs in BaseUV.
        const float du[4] = {-1, -1, 1, 1}, dv[4] = {1, -1, 1, -1};
        for (int c = 0; c < 4; ++c) {
            v[c].x = q.x + du[c] * hx + dv[c] * vx;
            v[c].y = q.y + du[c] * hy + dv[c] * vy;
            v[c].z = q.z + du[c] * hz + dv[c] * vz;
            // Shrinks the full picture's coordinates to one cell and moves them to its place. With
            // 4 columns, the third cell (0.5), a uExtent of 0.75 and base u running from 0 to
            // 0.75, u runs from 0.375 to 0.5625.
            v[c].u = p.cell[0] * base[2 * c] + p.cell[2] * cellU;
            v[c].v = p.cell[1] * base[2 * c + 1] + p.cell[3] * cellV;
        }
        // The product may pass 255 when an oscillation lifts the opacity above 1; SetQuadColour
        // clamps it.
        SetQuadColour(p.colour, v, OpacityFactor(p) * alphaByte);
    }
    mech.UnlockLayer(layer);
}

void ParticleSysParams::Draw(KVI_ParticleSystemMech& mech, std::uint8_t layer,
                             VX_ABRender& renderer) {
    const TextureFrames* first = FirstFrames();
    // Nothing to draw with: no effect, or no picture to texture the quads.
    if (!effect || !first || !first->CurrentTexture()) return;
    DrawGlow(mech, layer, renderer);
    // Must follow DrawGlow, which leaves the blurred texture in Texture0.
    effect->SetTexture("Texture0", first->CurrentTexture());
    mech.DrawLayer(renderer, layer, &effect, Technique());
}

// Draws the particles into the blur surface, blurs them there and lays the tinted result over the
// whole frame. If any stage is unavailable it returns, and Draw goes on with the plain particles.
void ParticleSysParams::DrawGlow(KVI_ParticleSystemMech& mech, std::uint8_t layer,
                                 VX_ABRender& renderer) {
    if (glowMode.value <= 0 || mech.QuadCount(layer) == 0) return;
    const TextureFrames* first = FirstFrames();
    if (!effect || !first) return;
    effect->SetTexture("Texture0", first->CurrentTexture());
    if (!glowBlur->Use() || !glowBlur->BeginScene(renderer)) return;
    mech.DrawLayer(renderer, layer, &effect, "BlendNormal");
    // The number of passes comes straight from the archive; the clamp keeps a wild value from
    // holding up the frame and a negative one from getting through.
    glowBlur->RunBlurPasses(renderer, std::clamp(glowBlurPasses.value, 0, 16));
    effect->SetTexture("Texture0", glowBlur->blurTextureA.Get());
    const std::uint32_t k = glowColour.value;
    const float rgb[3] = {float(k & 0xFF) / 255.0f, float((k >> 8) & 0xFF) / 255.0f,
                          float((k >> 16) & 0xFF) / 255.0f};
    effect->SetFloatArray("GlowColor", rgb, 3);
    effect->SetFloat("GlowBrightness", glowBrightness.Derived());
    // The screen variant reads the frame drawn so far as a texture. A renderer that cannot provide
    // one gets the normal glow instead.
    if (glowMode.value > 1 && renderer.ProvidesTargetTexture()) {
        effect->SetTexture("Background", renderer.GetTargetTexture().Get());
        effect->SetTechnique("DrawGlowScreen");
    } else {
        effect->SetTechnique("DrawGlowNormal");
    }
    renderer.DrawFx(renderer.GetScreenQuad(), &effect);
}

void ParticleSysParams::LoadPictureTextures() {
    // Cleared before the document is looked up, so without one the block has no frames and Draw
    // leaves it out.
    frames.clear();
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    // A block that asks for the mip chain has its pictures scaled to fill their textures (the
    // chain needs the whole texture); otherwise a picture whose sides are not powers of two
    // keeps its pixels in a corner of its texture, and the writers scale to its extents.
    const DWORD filter = (options & OptionMipChain) ? D3DX_FILTER_TRIANGLE : D3DX_FILTER_NONE;
    for (const VX_ImageFileLink& link : pictures.value.links)
        frames.push_back(document->GetImageTextures(link, filter));
}

void ParticleSysParams::LoadEffects() {
    // Released first for the same reason: without a document no old effect remains, and Draw does
    // nothing.
    effect.Release();
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    document->GetEffect(effect, effectFile, &ParticleEffectLink());
    ComHolder<ID3DXEffect> blur;
    document->GetEffect(blur, BlurEffectLink());
    glowBlur->SetEffect(blur.Get());
    // The blur textures are made for controls that glow; the others need none, not even
    // when the view is laid out again.
    glowBlur->wanted = glowMode.value > 0;
    if (glowBlur->wanted) glowBlur->OnViewResize();
}

// ---- PreWarmAllowance -----------------------------------------------------------------------

PreWarmAllowance& PreWarmAllowance::Shared() {
    static PreWarmAllowance allowance;
    return allowance;
}

// Charges one pre-warm step to a budget that refills while no pre-warm runs: fully after a gap of
// RefillGap or on first use, otherwise by RefillShare of the idle time, up to Burst.
void PreWarmAllowance::Spend(Clock::time_point started, Clock::time_point ended) {
    std::lock_guard lock(mutex);
    // Can be negative when a step on another thread ended after this one started; then nothing is
    // refilled.
    const std::chrono::duration<double> idle = started - lastEnded;
    if (lastEnded == Clock::time_point() || idle >= RefillGap) {
        left = Burst;
    } else if (idle.count() > 0.0) {
        left = std::min(Burst, left + idle * RefillShare);
    }
    // May fall below zero: a step of 30 ms with 10 ms left leaves a debt of 20 ms, which idle time
    // has to make good before Left is true again.
    left -= ended - started;
    lastEnded = ended;
}

bool PreWarmAllowance::Left() const {
    std::lock_guard lock(mutex);
    return left.count() > 0.0;
}

// ---- KVI_ParticleSystemCtrl -----------------------------------------------------------------

KVI_ParticleSystemCtrl::KVI_ParticleSystemCtrl() { speed.Configure(0.01f, 0.0f, 100u); }

// The copy starts with no particles: the source's particles carry routines bound to the
// source's own parameters (their colours among them), which may go before the copy does.
KVI_ParticleSystemCtrl::KVI_ParticleSystemCtrl(const KVI_ParticleSystemCtrl& o)
    : VX_ABObj_Constructor(o), params(o.params), speed(o.speed) {}

KVI_ParticleSystemCtrl::~KVI_ParticleSystemCtrl() {
    ownedControls.DeleteAll();
    // The particles' routines refer to the block's colours, so they go here, while params still
    // exists.
    particles.Clear();
}

KVI_RenderObj* KVI_ParticleSystemCtrl::CreateRenderObject() {
    // The render object works on a clone, so playback does not change the particles or clocks of
    // this control.
    return new KVI_ParticleSystemMech(Clone());
}

// Derived controls call this first and then set up their layers and paths, since it stores the
// render object and loads the pictures the layers are sized from.
void KVI_ParticleSystemCtrl::BindRenderObject(KVI_ParticleSystemMech* mech) {
    renderObject = mech;
    params.LoadPictureTextures();
    params.LoadEffects();
    ownedControls.SetOwner(this);
    AttachPictureCallback(params.pictures);
}

void KVI_ParticleSystemCtrl::AttachPictureCallback(MediaParam& parameter) {
    ownedControls.BindCallback<KVI_ParticleSystemCtrl>(parameter,
                                                       &KVI_ParticleSystemCtrl::OnPicturesChanged);
}

void KVI_ParticleSystemCtrl::OnPicturesChanged() {
    params.LoadPictureTextures();
    // The new picture may have another grid, and the cells picked for the old one would then cut
    // out wrong pieces.
    for (auto& p : particles) params.PickCell(*p);
}

void KVI_ParticleSystemCtrl::Restart() {
    preWarmSteps = 0;
    // In the other timing modes the system begins empty, with no pre-warm.
    if (timing.Mode() != 0) {
        particles.Clear();
        return;
    }
    if (!(PreWarmTime() > 0.0f)) return;
    // The first step always runs; the others while the pre-warms' allowance lasts.
    PreWarmAllowance& allowance = PreWarmAllowance::Shared();
    float counter = 0.0f;
    // Calls Step rather than Update, so the clocks stand still and no quads are written during the
    // pre-warm. A PreWarmTime of 6 takes about 60 steps, fewer when the allowance runs out first.
    do {
        const auto started = PreWarmAllowance::Clock::now();
        Step(0.1f);
        allowance.Spend(started, PreWarmAllowance::Clock::now());
        counter += 0.1f;
        ++preWarmSteps;
    } while (counter < PreWarmTime() && allowance.Left());
}

void KVI_ParticleSystemCtrl::Update(float t) {
    // The control's speed scales the particles' step alone; the frame and spin clocks take the
    // plain time and apply their own speeds.
    const float step = AdvanceSpeedClock(speed, t);
    params.AdvanceClocks(t);
    Step(step);
    if (renderObject)
        params.WriteQuads(particles, *renderObject, float(params.size.value), 0);
}

void KVI_ParticleSystemCtrl::Step(float dt) {
    // The older particles move before any are born, so that newborns do not receive the full step
    // as well.
    particles.Update(dt);
    liveAccount.Hold(LiveUnits());
    // At the limit the emitter is not called at all, so counters that it advances inside
    // EmitParticles stand still meanwhile.
    if (particles.Size() >= MaxLiveParticles) return;
    RoutineParticleList newborn = EmitParticles(dt);
    const std::size_t n = newborn.Size();
    // Staggers the births within the step: four newborns at dt = 0.1 are aged by 0, 0.025, 0.05
    // and 0.075. Nothing here adds them to particles; the emitter must have done that, and must
    // return an empty list if it has aged them itself.
    for (std::size_t i = 0; i < n; ++i) newborn[i]->Update(float(i) * dt / float(n));
    newborn.Clear();
}

// Answers how many of the wanted particles may be born now. Their units are booked on return, so
// the caller should create exactly that many.
std::int32_t KVI_ParticleSystemCtrl::Births(std::int32_t wanted) {
    const std::size_t held = particles.Size();
    // Has to precede the conversion to an unsigned size, where a negative count would become huge.
    // It also keeps the subtraction of held from wrapping.
    if (wanted <= 0 || held >= MaxLiveParticles) return 0;
    liveAccount.Hold(LiveUnits());
    // Granted in units: a part of a particle's units left over is given back at once.
    const std::size_t units = ParticleUnits();
    const std::size_t births = std::min(std::size_t(wanted), MaxLiveParticles - held);
    // At 3 units a particle, a grant of 20 units allows 6 births; the Hold below then books 18 and
    // frees the other 2. At 1 unit there is no remainder to return.
    const std::size_t granted = liveAccount.Grant(births * units) / units;
    if (units > 1) liveAccount.Hold(LiveUnits() + granted * units);
    return std::int32_t(granted);
}

StageExtent CurrentStage() {
    const ViewState* view = GetCurrentViewState();
    return view ? StageExtent{view->sceneWidth, view->sceneHeight} : StageExtent{0.0f, 0.0f};
}

// A share of 0.5 on a stage of 800 by 600 gives a rectangle of 400 by 300 centred at (400, 300).
void FitToStage(MediaQuad& quad, float share) {
    const auto [W, H] = CurrentStage();
    quad.SetRect(share * W, share * H, D3DXVECTOR3(W / 2, H / 2, 0));
}

// Worked out anew on each call from the size setting and the stage's area, so a change of either
// counts from the next births.
std::size_t KVI_ParticleSystemCtrl::ParticleUnits() const {
    const double stage = CurrentStageArea();
    return ShowAllowance::QuadUnits(double(params.size.value), stage);
}

void KVI_ParticleSystemCtrl::Render(VX_ABRender* renderer, int& depth) {
    if (params.glowMode.value == 2) renderer->SwapTarget(depth, false);
    if (renderObject) params.Draw(*renderObject, 0, *renderer);
}

// Unlike Render it does not test renderObject, so the caller must have bound the control first.
void KVI_ParticleSystemCtrl::DrawParticleLayer(VX_ABRender& renderer, int& depth,
                                               std::uint8_t layer) {
    // The frame drawn so far is handed over for the screen glow, which rewrites every pixel; a
    // swap that kept the target would have the particles' quads replace what lies below.
    if (params.glowMode.value == 2) renderer.SwapTarget(depth, false);
    params.Draw(*renderObject, layer, renderer);
}

// A plainer writer than WriteQuads: upright quads showing the whole picture, with no cells,
// rotation or envelopes. The emitter's size and opacity values are used directly as factors.
void KVI_ParticleSystemCtrl::WriteSimpleQuads(float k, const RoutineParticleList& list) {
    if (!renderObject) return;
    KVI_ParticleSystemMech& mech = *renderObject;
    const TextureFrames* first = params.FirstFrames();
    mech.SetLayerQuadCount(0, std::uint32_t(std::min<std::size_t>(list.Size(), UINT32_MAX)),
                           first, params);
    const std::uint32_t n = mech.QuadCount(0);
    if (n == 0) return;
    DX_V::PCT* v = mech.LockLayer(0);
    if (!v) return;
    const std::array<float, 8>& base = mech.BaseUV(0);
    const float iw = first ? float(first->imageWidth) : 0.0f;
    const float ih = first ? float(first->imageHeight) : 0.0f;
    for (std::uint32_t i = 0; i < n; ++i, v += 4) {
        const RoutineParticle& p = *list[i];
        // Half the width in scene units: a picture 64 wide with k = 0.5 and a size value of 2
        // gives 32. Without a picture the quads shrink to points.
        const float ex = iw * k * p.values[ValueSize] * 0.5f;
        const float ey = ih * k * p.values[ValueSize] * 0.5f;
        const float dx[4] = {-ex, -ex, ex, ex}, dy[4] = {ey, -ey, ey, -ey};
        for (int c = 0; c < 4; ++c) {
            v[c].x = p.position.x + dx[c];
            v[c].y = p.position.y + dy[c];
            v[c].z = p.position.z;
            v[c].u = base[2 * c];
            v[c].v = base[2 * c + 1];
        }
        mech.PackQuadColour(p.values[ValueOpacity], v);
    }
    mech.UnlockLayer(0);
}

// From version 5 on, the settings block has a version of its own and reads itself. Older archives
// hold a shorter, fixed run of fields that is read here, and settings they lack keep their present
// values.
bool KVI_ParticleSystemCtrl::Load(VX_IOF_Archive& archive, int version) {
    if (version >= 5) {
        const std::int32_t pv = archive.ReadLong();
        params.pictureName.value = archive.ReadWString();
        params.Load(archive, pv);
        speed.value = archive.ReadUInt();
    } else {
        ReadImageLinks(archive, params.pictures.value);
        std::int32_t index = -1;
        if (version >= 3) {
            std::vector<std::int32_t> indices;
            archive.Read32BitVector(indices);
            // Only the first index is used; an empty list leaves -1, which gives no name.
            if (!indices.empty()) index = indices.front();
        } else {
            index = archive.ReadInt();
        }
        archive.ReadFileLink(params.effectFile);
        params.frameSpeed.value = archive.ReadUInt();
        params.size.value = archive.ReadUInt();
        SetFirstColour(params.colours, std::uint32_t(archive.ReadInt()));
        params.colours.transparency.value = archive.ReadUInt();
        if (version >= 2) {
            params.reverseFrames.value = archive.ReadInt();
            params.mirrorVertical.value = archive.ReadInt();
            params.mirrorHorizontal.value = archive.ReadInt();
        }
        if (version == 4) speed.value = archive.ReadUInt();
        if (const char16_t* name = PictureNameOfIndex(index)) params.pictureName.SetValue(name);
    }
    // Raw values stored directly take their meaning now.
    speed.Rescale();
    params.frameSpeed.Rescale();
    params.colours.transparency.Rescale();
    // Checked before the base's section, so that no further header is read from a failed archive.
    if (archive.Failed()) return false;
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}

// Without a time line the factor is 1, so emitters that multiply their rate by it run at full
// strength.
float KVI_ParticleSystemCtrl::TimeLineFade() const {
    const KVI_Timing* line = timing.Current();
    return line ? line->GetFade() : 1.0f;
}

int KVI_ParticleSystemCtrl::TimeLineState() const {
    const KVI_Timing* line = timing.Current();
    return line ? line->GetState() : 0;
}

// The 0 given without a time line is a value KVI_ParticleTrace takes as a reason not to sweep,
// which keeps it from dividing by it.
float KVI_ParticleSystemCtrl::TimeLinePeriod() const {
    const KVI_Timing* line = timing.Current();
    return line ? line->GetPeriod() : 0.0f;
}

// The last step of a derived control's Load, once its own fields are read: the header that follows
// carries the version for the virtual-free part of the control loaded above.
bool KVI_ParticleSystemCtrl::LoadSection(VX_IOF_Archive& archive) {
    return Load(archive, archive.ReadSectionHeader());
}
