/*
 * Implements the concrete effects, which change a particle's orientation, displacement, local
 * transform, colour or one indexed float. The oscillating ones get a wave from W and scale it by
 * Amplitude, while the multipliers ask their subclass for a factor. Clones share parameter holders
 * but draw their own random numbers, so particles differ while following the same settings. In the
 * archive a class writes its own header and fields, then its base's section, and Load must read
 * them in that order; each Load gets the version from its own section's header.
 */
#include "particles/engine/KVI_PtclSysEffects.h"

#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PhysicsParams.h"
#include "platform/win32/crt_random.h"
#include "scene/PerlinNoise.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

// These objects register themselves under the class name when the program starts. The name has to
// equal the one the class's Store writes in its header, or stored effects find no reader.
IOF_Effect_ReaderT<KVI_PtclSysEffect_Pulsation> pulsationReader(u"KVI_PtclSysEffect_Pulsation");
IOF_Effect_ReaderT<KVI_PtclSysEffect_Vibration> vibrationReader(u"KVI_PtclSysEffect_Vibration");
IOF_Effect_ReaderT<KVI_OrientationInMotion> orientationReader(u"KVI_OrientationInMotion");
IOF_Effect_ReaderT<KVI_PtclSysEffect_Swinging> swingingReader(u"KVI_PtclSysEffect_Swinging");
IOF_Effect_ReaderT<KVI_PtclSysEffect_Deformation> deformationReader(
    u"KVI_PtclSysEffect_Deformation");
IOF_Effect_ReaderT<KVI_PtclSysEffect_ColorV> colorVReader(u"KVI_PtclSysEffect_ColorV");
IOF_Effect_ReaderT<KVI_PtclSysEffect_ColorD> colorDReader(u"KVI_PtclSysEffect_ColorD");
IOF_Effect_ReaderT<KVI_PtclSysEff_VariatorMF> variatorReader(u"KVI_PtclSysEff_VariatorMF");
IOF_Effect_ReaderT<KVI_PtclSysEff_Graph> graphReader(u"KVI_PtclSysEff_Graph");

// Gives the amplitude its scale at once, keeping its raw value.
void RescaleAmplitude(TimeFuncParams& params, float scale) {
    // Passing the current raw number back keeps it while the derived value changes: raw 50 is 0.5
    // at scale 0.01 and 50 at scale 1.
    params.amplitude.Configure(scale, 0.0f, params.amplitude.value);
}

D3DXMATRIX RotationZ(float radians) {
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, radians);
    return m;
}

}  // namespace

// ----- rotation

KVI_PtclSysEffect_Rotation::KVI_PtclSysEffect_Rotation()
    : angles(new AnglePair()), r(Uniform()) {}

// Written out because the implicit copy would take over r too, and all clones would turn by the
// same angle.
KVI_PtclSysEffect_Rotation::KVI_PtclSysEffect_Rotation(const KVI_PtclSysEffect_Rotation& other)
    : KVI_ParticlSystem_Effect(other), angles(other.angles), r(Uniform()) {}

bool KVI_PtclSysEffect_Rotation::ApplyEffect(float, TransformParticle& p) {
    // The factor 2r - 1 spreads the turn to both sides of the angle. With angle 30, spread 10 and
    // r = 0.75 the turn is 30 + 10 * 0.5 = 35 degrees; r = 0 gives 20.
    const float a = angles->angle.Derived() + angles->spread.Derived() * (2.0f * r - 1.0f);
    p.orientation = p.orientation * RotationZ(a);
    return true;
}

void KVI_PtclSysEffect_Rotation::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_Rotation", 1);
    archive.WriteUInt(angles->angle.value);
    archive.WriteUInt(angles->spread.value);
    StoreEffectSection(archive);
}

// ----- time function

KVI_PtclSysEffect_TimeFunc::KVI_PtclSysEffect_TimeFunc()
    : valuePair(new ValueSpreadPair()),
      timeFunc(new TimeFuncParams()),
      phaseMode(new MediaParamT<int>(0)),
      phase(new UINTSclaleTo<float>(0.06283186f, 0.0f, 0u)),
      randomPhase(Uniform() * 6.2831855f) {}

// The oscillating subclasses have no copy constructor of their own, so their clones get a new
// random phase through this one.
KVI_PtclSysEffect_TimeFunc::KVI_PtclSysEffect_TimeFunc(const KVI_PtclSysEffect_TimeFunc& other)
    : KVI_ParticlSystem_Effect(other),
      valuePair(other.valuePair),
      timeFunc(other.timeFunc),
      phaseMode(other.phaseMode),
      phase(other.phase),
      randomPhase(Uniform() * 6.2831855f) {}

float KVI_PtclSysEffect_TimeFunc::W(float t) const {
    // Any phase mode but 0 uses the clone's own phase, so particles swing out of step; mode 0
    // gives them all the shared phase. Its scale is a hundredth of a full turn, so raw 25 is a
    // quarter turn, about 1.571 radians.
    const float ph = phaseMode->value != 0 ? randomPhase : phase->Derived();
    const float x = timeFunc->frequency.Derived() * t + ph;
    // The phase is part of the noise coordinate as well, so clones with different random phases
    // read different stretches of the same noise.
    if (timeFunc->mode.value == 1) return float(PerlinNoise1D(2, x, 2.0, 0.5));
    return std::cos(x);
}

bool KVI_PtclSysEffect_TimeFunc::Load(VX_IOF_Archive& archive, int version) {
    ReadSharedValueSpread(archive, valuePair);
    ReadSharedTimeFuncParams(archive, timeFunc);
    // Version 1 has no phase fields. The constructor's zeros then stay, and the cosine starts at
    // its peak, W(0) = 1.
    if (version > 1) {
        ReadSharedIntParam(archive, phaseMode);
        ReadSharedScaledParam(archive, phase);
    }
    return LoadEffectSection(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysEffect_TimeFunc::StoreTimeFuncSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_TimeFunc", 2);
    WriteSharedValueSpread(archive, *valuePair);
    WriteSharedTimeFuncParams(archive, *timeFunc);
    archive.WriteInt(phaseMode->value);
    archive.WriteUInt(phase->value);
    StoreEffectSection(archive);
}

// ----- pulsation

KVI_PtclSysEffect_Pulsation::KVI_PtclSysEffect_Pulsation() {
    floatIndex = FloatScale;
    timeFunc->third.SetValue(100u);
}

bool KVI_PtclSysEffect_Pulsation::Load(VX_IOF_Archive& archive, int) {
    floatIndex = archive.ReadInt();
    return KVI_PtclSysEffect_TimeFunc::Load(archive, archive.ReadSectionHeader());
}

bool KVI_PtclSysEffect_Pulsation::ApplyEffect(float t, TransformParticle& p) {
    float& field = p.FloatAt(floatIndex);
    // With the cosine the field swings between its full value at W = -1 and 1 - amplitude of it at
    // W = 1, so a positive amplitude only shrinks it. Amplitude 0.5 at W = 0 gives 1 - 1 * 0.5 / 2
    // = 0.75.
    field = field * (1.0f - (W(t) + 1.0f) * Amplitude() / 2.0f);
    return true;
}

void KVI_PtclSysEffect_Pulsation::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_Pulsation", 1);
    archive.WriteInt(floatIndex);
    StoreTimeFuncSection(archive);
}

// ----- vibration

KVI_PtclSysEffect_Vibration::KVI_PtclSysEffect_Vibration() : direction(new KVI_SmartAngle(0)) {
    // The amplitude becomes a distance in whole units: the default raw 50 moves the particle up to
    // 50 units each way instead of 0.5. Loading replaces only the raw number, so the scale has to
    // be set here.
    RescaleAmplitude(*timeFunc, 1.0f);
}

bool KVI_PtclSysEffect_Vibration::Load(VX_IOF_Archive& archive, int) {
    ReadSharedSmartAngle(archive, direction);
    return KVI_PtclSysEffect_TimeFunc::Load(archive, archive.ReadSectionHeader());
}

bool KVI_PtclSysEffect_Vibration::ApplyEffect(float t, TransformParticle& p) {
    const D3DXVECTOR4& d = direction->XAxis();
    const float k = W(t) * Amplitude();
    // The offset is added, so several vibrations on one particle sum up. A negative W moves it
    // against the direction.
    p.displacement += D3DXVECTOR3(d.x, d.y, d.z) * k;
    return true;
}

void KVI_PtclSysEffect_Vibration::StoreVibrationSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_Vibration", 1);
    archive.WriteUInt(direction->value);
    StoreTimeFuncSection(archive);
}

void KVI_PtclSysEffect_Vibration::Store(VX_IOF_Archive& archive) const {
    StoreVibrationSection(archive);
}

// ----- deformation

KVI_PtclSysEffect_Deformation::KVI_PtclSysEffect_Deformation() {
    // The vibration constructor has already run and set scale 1; here the amplitude is a share of
    // the size again, so raw 50 stretches by up to 0.5.
    RescaleAmplitude(*timeFunc, 0.01f);
}

bool KVI_PtclSysEffect_Deformation::Load(VX_IOF_Archive& archive, int) {
    // Three sections are nested here: the caller has read this class's header, this line reads the
    // vibration's, and the vibration's load reads the time function's.
    return KVI_PtclSysEffect_Vibration::Load(archive, archive.ReadSectionHeader());
}

bool KVI_PtclSysEffect_Deformation::ApplyEffect(float t, TransformParticle& p) {
    D3DXMATRIX stretch;
    D3DXMatrixScaling(&stretch, 1.0f + W(t) * Amplitude(), 1.0f, 1.0f);
    // With row vectors the product acts from left to right: turn the chosen direction onto X,
    // stretch along X, turn back. Amplitude 0.5 at W = -1 halves the size along that direction and
    // leaves the size across it as it was.
    p.localTransform = p.localTransform * (direction->Transposed() * stretch * direction->Rotation());
    return true;
}

void KVI_PtclSysEffect_Deformation::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_Deformation", 1);
    StoreVibrationSection(archive);
}

// ----- swinging

KVI_PtclSysEffect_Swinging::KVI_PtclSysEffect_Swinging() { RescaleAmplitude(*timeFunc, 1.8f); }

bool KVI_PtclSysEffect_Swinging::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSysEffect_TimeFunc::Load(archive, archive.ReadSectionHeader());
}

bool KVI_PtclSysEffect_Swinging::ApplyEffect(float t, TransformParticle& p) {
    // The amplitude is in degrees at 1.8 per raw step and is turned into radians here. The default
    // raw 50 swings up to 90 degrees to either side with the cosine.
    p.orientation = p.orientation * RotationZ(W(t) * Amplitude() * 0.017453292f);
    return true;
}

void KVI_PtclSysEffect_Swinging::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_Swinging", 1);
    StoreTimeFuncSection(archive);
}

// ----- colours

KVI_PtclSysEffect_ColorD::KVI_PtclSysEffect_ColorD() : colorSet(new ColorSetParams()) {}

bool KVI_PtclSysEffect_ColorD::Load(VX_IOF_Archive& archive, int) {
    ReadSharedColorSet(archive, colorSet);
    return LoadEffectSection(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysEffect_ColorD::SetColor(TransformParticle& p, ULONG k) const {
    // One 255th, which maps a byte to 0..1. The lowest byte goes to x and the top byte is ignored:
    // 0x00FF8000 gives x = 0, y = 128 / 255 = 0.502 and z = 1.
    const float unit = 0.003921569f;
    p.color = D3DXVECTOR3(float(k & 0xFFu) * unit, float((k >> 8) & 0xFFu) * unit,
                          float((k >> 16) & 0xFFu) * unit);
}

bool KVI_PtclSysEffect_ColorD::ApplyEffect(float, TransformParticle& p) {
    // The colour is replaced, not blended, so when a particle has several colour effects the last
    // one in the list wins.
    SetColor(p, colorSet->ColorAt(p.life));
    return true;
}

void KVI_PtclSysEffect_ColorD::StoreColorSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_ColorD", 1);
    WriteColorSetParams(archive, *colorSet);
    StoreEffectSection(archive);
}

void KVI_PtclSysEffect_ColorD::Store(VX_IOF_Archive& archive) const { StoreColorSection(archive); }

KVI_PtclSysEffect_ColorV::KVI_PtclSysEffect_ColorV() : r(Uniform()) {}

// The colour set stays shared through the base copy; only r is new, which gives each clone its own
// pick.
KVI_PtclSysEffect_ColorV::KVI_PtclSysEffect_ColorV(const KVI_PtclSysEffect_ColorV& other)
    : KVI_PtclSysEffect_ColorD(other), r(Uniform()) {}

bool KVI_PtclSysEffect_ColorV::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSysEffect_ColorD::Load(archive, archive.ReadSectionHeader());
}

bool KVI_PtclSysEffect_ColorV::ApplyEffect(float, TransformParticle& p) {
    // r stays the same for the clone's life, so the particle keeps its colour unless the shared
    // set itself is edited.
    SetColor(p, colorSet->ColorAt(r));
    return true;
}

void KVI_PtclSysEffect_ColorV::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEffect_ColorV", 1);
    StoreColorSection(archive);
}

// ----- orientation in motion

KVI_OrientationInMotion::KVI_OrientationInMotion() : mode(new MediaParamT<int>(0)) {}

bool KVI_OrientationInMotion::Load(VX_IOF_Archive& archive, int) {
    ReadSharedIntParam(archive, mode);
    return LoadEffectSection(archive, archive.ReadSectionHeader());
}

bool KVI_OrientationInMotion::ApplyEffect(float, TransformParticle& p) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // m starts as the identity, so mode 0 or an unknown mode leaves the orientation alone. Modes 2
    // and 3 only flip the sign of one axis, and a velocity of exactly 0 on that axis does not
    // mirror.
    switch (mode->value) {
    case 1:  // X * m = the velocity's direction
        MatrixRotationBetweenVectors(&m, p.velocity, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
        break;
    case 2: m(0, 0) = p.velocity.x < 0.0f ? -1.0f : 1.0f; break;
    case 3: m(1, 1) = p.velocity.y > 0.0f ? -1.0f : 1.0f; break;
    default: break;
    }
    // m stands on the right, so it acts after the turn the particle already has; a mirror
    // therefore also flips a rotation applied earlier in the list.
    p.orientation = p.orientation * m;
    return true;
}

void KVI_OrientationInMotion::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_OrientationInMotion", 1);
    archive.WriteInt(mode->value);
    StoreEffectSection(archive);
}

// ----- multipliers

bool KVI_PtclSysEff_Multiplicator::Load(VX_IOF_Archive& archive, int) {
    floatIndex = archive.ReadInt();
    return LoadEffectSection(archive, archive.ReadSectionHeader());
}

bool KVI_PtclSysEff_Multiplicator::ApplyEffect(float t, TransformParticle& p) {
    float& field = p.FloatAt(floatIndex);
    // The product is written back into the particle, so multipliers on the same field compound:
    // factors 0.5 and 0.5 leave a quarter.
    field = field * GetFactor(t, p.life);
    return true;
}

void KVI_PtclSysEff_Multiplicator::StoreMultiplierSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEff_Multiplicator", 1);
    archive.WriteInt(floatIndex);
    StoreEffectSection(archive);
}

KVI_PtclSysEff_Graph::KVI_PtclSysEff_Graph(const KVI_PtclSysEff_Graph& other)
    : KVI_PtclSysEff_Multiplicator(other), graph(other.graph) {}

bool KVI_PtclSysEff_Graph::Load(VX_IOF_Archive& archive, int) {
    VX_SafePtr<KVI_VGraph> read(archive.ReadVGraph());
    // Without a graph the load fails here, and the multiplier section behind it stays unread.
    if (!read) return false;
    graph->FollowChangeSource(read.Get());
    if (graph->value.Get() != read.Get()) graph->SetValue(read);
    return KVI_PtclSysEff_Multiplicator::Load(archive, archive.ReadSectionHeader());
}

float KVI_PtclSysEff_Graph::GetFactor(float, float life) const {
    const KVI_VGraph* g = graph->value.Get();
    // A missing graph gives factor 1, which leaves the field unchanged.
    return g ? g->Evaluate(life) : 1.0f;
}

void KVI_PtclSysEff_Graph::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEff_Graph", 1);
    if (const KVI_VGraph* g = graph->value.Get()) g->Store(archive);
    StoreMultiplierSection(archive);
}

KVI_PtclSysEff_VariatorMF::KVI_PtclSysEff_VariatorMF()
    : factor(new ValueSpreadPair()), r(Uniform()) {
    // The value counts in hundredths and starts at raw 100, which is 1.0. The holder is new here;
    // clones take it over from the copied effect with this scale already set.
    factor->value.Configure(0.01f, 0.0f, 100u);
}

KVI_PtclSysEff_VariatorMF::KVI_PtclSysEff_VariatorMF(const KVI_PtclSysEff_VariatorMF& other)
    : KVI_PtclSysEff_Multiplicator(other), factor(other.factor), r(Uniform()) {}

bool KVI_PtclSysEff_VariatorMF::Load(VX_IOF_Archive& archive, int) {
    ReadSharedValueSpread(archive, factor);
    return KVI_PtclSysEff_Multiplicator::Load(archive, archive.ReadSectionHeader());
}

float KVI_PtclSysEff_VariatorMF::GetFactor(float, float) const {
    // r never changes after construction, so the factor stays steady from frame to frame. With
    // value 0.8, s = 0.5 and r = 0.5 it is 0.8 * (0.5 + 0.5 * 0.5) = 0.6; s = 1 removes the
    // randomness.
    return SpreadValue(*factor, r);
}

void KVI_PtclSysEff_VariatorMF::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysEff_VariatorMF", 1);
    WriteSharedValueSpread(archive, *factor);
    StoreMultiplierSection(archive);
}
