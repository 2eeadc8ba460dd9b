// KVI_ParticleSystemCtrl: the base of every particle control. It owns the particles' look (the
// parameter block ParticleSysParams), the control's clock, the live particles and the frame's
// pipeline: time step, emission by the subclass, motion by the particles' routines, one quad
// per particle written into the render object, and the draw with the particle effect, with an
// optional blurred glow under the particles. A subclass says where and how particles are born.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "particles/controls/RoutineParticle.h"
#include "player/KVI_PrerenderEffect.h"
#include "player/TextureFrames.h"
#include "scene/ComHolder.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/ShowAllowance.h"
#include "scene/MediaControlSet.h"
#include "scene/MediaQuad.h"
#include "scene/OscillationParams.h"
#include "scene/ParticleColorParams.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileLink3.h"

class KVI_ParticleSystemMech;
class VX_IOF_Archive;

namespace DX_V {
struct PCT;
}

// One step of a clock kept in a speed parameter's three words (step, accumulated, last time):
// the time since the last call (0 when t went back), at most 0.2 s, times the speed.
float AdvanceSpeedClock(MediaSpeedParam& clock, float t);

// Packs a COLORREF and an alpha (0..255, clamped and rounded halves up per channel) into the
// D3DCOLOR of four vertices.
void SetQuadColour(std::uint32_t colour, DX_V::PCT* vertices, float alpha);

struct ParticleSysParams {
    // Options bits.
    enum : std::int32_t {
        OptionPhysics = 1,
        OptionMipChain = 2,
        OptionSizeIsValue = 4,
        OptionOpacityIsValue = 8,
        OptionWobble = 16,
    };

    ParticleSysParams();
    // The stored parameters by value; the runtime members (frames, effect, glow surface) start
    // empty in the copy.
    ParticleSysParams(const ParticleSysParams& other);
    ParticleSysParams& operator=(const ParticleSysParams&) = delete;
    ~ParticleSysParams();

    // Every stored parameter from the other block, through the announcing setters.
    void Assign(const ParticleSysParams& other);
    // The block body of version pv.
    void Load(VX_IOF_Archive& archive, std::int32_t pv);

    // The standard set-up of a newborn: sprite cell, age routine, colour, spin, start angle,
    // oscillations, wobble, gravity and air resistance.
    void InitParticle(const ParticleHolder& holder, const RoutineHolder& ageRoutine);
    // A new random sprite cell (two draws).
    void PickCell(RoutineParticle& p) const;
    void AdvanceClocks(float t);
    float SizeFactor(const RoutineParticle& p) const;
    float OpacityFactor(const RoutineParticle& p) const;
    // One quad per particle into the layer, in list order.
    void WriteQuads(const RoutineParticleList& list, KVI_ParticleSystemMech& mech, float size,
                    std::uint8_t layer);
    void Draw(KVI_ParticleSystemMech& mech, std::uint8_t layer, VX_ABRender& renderer);
    void DrawGlow(KVI_ParticleSystemMech& mech, std::uint8_t layer, VX_ABRender& renderer);
    void LoadPictureTextures();
    void LoadEffects();

    // The first picture's frames, or null without a picture.
    const TextureFrames* FirstFrames() const { return frames.empty() ? nullptr : &frames[0]; }
    // Sprite-sheet columns and rows, at least 1 each.
    std::uint32_t Columns() const;
    std::uint32_t Rows() const;
    const char* Technique() const { return blendMode.value == 1 ? "BlendSum" : "BlendNormal"; }

    MediaParamT<kvi_string> pictureName{kvi_string()};
    VX_NamedFileLink pictures{VX_NamedFileLinkData()};
    VX_HLSLEffectFile effectFile;
    MediaSpeedParam frameSpeed;
    MediaParamT<int> reverseFrames{0};
    MediaParamT<int> mirrorVertical{0};
    MediaParamT<int> mirrorHorizontal{0};
    ParticleColorParams colours;
    MediaParamT<unsigned int> size{0u};
    PercentParams4 sizeEnvelope;
    UINTSclaleTo<float> sizeSpread{0.01f, 0.0f, 0u};
    PercentParams4 opacityEnvelope;
    UINTSclaleTo<float> opacitySpread{0.01f, 0.0f, 0u};
    MediaParamT<int> spinDirection{0};
    MediaSpeedParam spinSpeed;
    KVI_JitterMediaPrm spinJitter;
    MediaParamT<int> blendMode{0};
    MediaParamT<int> rotationMode{0};
    MediaParamT<unsigned int> startAngle{0u};
    MediaParamT<unsigned int> angleSpread{0u};
    MediaParamT<int> glowMode{0};
    MediaParamT<unsigned int> glowColour{0x00FFFFu};
    UINTSclaleTo<float> glowBrightness{0.02f, 0.0f, 100u};
    MediaParamT<int> glowBlurPasses{2};
    OscillationParams opacityOscillation;
    OscillationParams sizeOscillation;
    std::int32_t options = 0;
    MediaParamT<int> gravityMode{0};
    UINTSclaleTo<float> gravity{5.0f, 0.0f, 0u};
    UINTSclaleTo<float> airResistance{0.01f, 0.0f, 0u};
    OscillationParams forwardWobble;
    OscillationParams sideWobble;

    // Runtime members, not stored.
    // The colour routine of the particles coloured by age, which keeps nothing of its own.
    RoutineHolder sharedColour;
    std::vector<TextureFrames> frames;
    ComHolder<ID3DXEffect> effect;
    // The glow's blur surface; its quality is the stored blur reduction (percent, 50).
    std::unique_ptr<KVI_BlurSurface> glowBlur;
};

// The processor time that the controls' pre-warms may take together, so that a slide whose
// controls ask for long or heavy pre-warms starts within a bounded time: pre-warms that follow
// each other share Burst, which the time between them refills at RefillShare, and a pause of
// RefillGap fills it again. A pre-warm stops when it is spent (its first step always runs).
class PreWarmAllowance {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::duration<double> Burst{0.2};
    static constexpr std::chrono::duration<double> RefillGap{0.5};
    static constexpr double RefillShare = 0.5;

    // The one allowance of the process.
    static PreWarmAllowance& Shared();
    // One pre-warm step ran from `started` to `ended`.
    void Spend(Clock::time_point started, Clock::time_point ended);
    bool Left() const;

private:
    mutable std::mutex mutex;
    std::chrono::duration<double> left = Burst;
    Clock::time_point lastEnded;
};

// The current view's scene width and height (0 without a view), where the controls place their
// default shapes.
struct StageExtent {
    float width;
    float height;
};
StageExtent CurrentStage();
// The quad over the middle `share` of the stage's width and height, centred on the stage.
void FitToStage(MediaQuad& quad, float share = 1.0f);

class KVI_ParticleSystemCtrl : public VX_ABObj_Constructor {
public:
    // A population no control grows beyond: what one quad layer can draw. A control at the
    // ceiling emits nothing until particles die.
    static constexpr std::size_t MaxLiveParticles = 16383;

    KVI_ParticleSystemCtrl();
    // The block, the speed and its clock by value; the copy starts without particles.
    KVI_ParticleSystemCtrl(const KVI_ParticleSystemCtrl& other);
    KVI_ParticleSystemCtrl& operator=(const KVI_ParticleSystemCtrl&) = delete;
    ~KVI_ParticleSystemCtrl() override;

    void Store(VX_IOF_Archive& archive) const override {}
    // Mode 0 keeps the particles and pre-runs PreWarmTime in 0.1 s steps (none when it is 0),
    // as far as the shared PreWarmAllowance lasts; other modes clear.
    void Restart() override;
    int GetCategory() override { return 8; }
    KVI_RenderObj* CreateRenderObject() override;

    virtual bool NeedsScreenCopy() { return params.glowMode.value == 2; }
    // Keeps the render object, loads pictures and effects and watches the pictures; the
    // concrete class then gives the render object its layers.
    virtual void BindRenderObject(KVI_ParticleSystemMech* mech);
    virtual void Update(float t);
    virtual void Render(VX_ABRender* renderer, int& depth);
    virtual bool ReservedQuery(int, int) { return false; }
    virtual KVI_ParticleSystemCtrl* Clone() const = 0;
    // The newborns of this step, already put into `particles` by the subclass.
    virtual RoutineParticleList EmitParticles(float dt) = 0;
    virtual float PreWarmTime() { return 5.0f; }
    // What the control holds of the show's allowance, in units: its particles, and what a
    // subclass keeps beside them.
    virtual std::size_t LiveUnits() const { return particles.Size() * ParticleUnits(); }
    // The units one particle costs: one for a quad of up to about 90 units a side (the
    // built-in scene's sparks), one more for each further square of 64 its stored size covers,
    // up to the stage's area: a quad the size of the picture blends as much as 192 sparks.
    std::size_t ParticleUnits() const;

    // The "KVI_ParticleSystemCtrl" section of the stored version, then the scene-object
    // section.
    bool Load(VX_IOF_Archive& archive, int version);
    // Header (name ignored, version) and Load: what subclasses call after their own fields.
    bool LoadSection(VX_IOF_Archive& archive);

    // One simulation step: the particles, then the newborns spread over the step.
    void Step(float dt);
    // How many of `wanted` newborns the control may make now: what its own ceiling leaves of
    // MaxLiveParticles and what the show's allowance of live particles gives (they count as
    // held at once). Every birth of a control asks here first.
    std::int32_t Births(std::int32_t wanted);
    void AttachPictureCallback(MediaParam& parameter);
    void OnPicturesChanged();
    // Unrotated quads of image size * k * SizeValue, coloured by the first colour.
    void WriteSimpleQuads(float k, const RoutineParticleList& list);
    // The particles of a layer of the render object (which the caller has), drawn with the
    // parameter block over what the frame holds so far.
    void DrawParticleLayer(VX_ABRender& renderer, int& depth, std::uint8_t layer);

    // The fade of the current time line, 1 without one.
    float TimeLineFade() const;
    // The current time line's state (0 shown), 0 without one.
    int TimeLineState() const;
    float TimeLinePeriod() const;

    // Pre-warm steps run by the last Restart (for tests and the closing figures).
    int preWarmSteps = 0;

    ParticleSysParams params;
    MediaSpeedParam speed;
    RoutineParticleList particles;
    // What LiveUnits hold of the show's allowance.
    ShowAllowance::Account liveAccount;
    KVI_ParticleSystemMech* renderObject = nullptr;
    MediaControlSet ownedControls;
};

// The boilerplate of a concrete control class: it derives from ClonableCtrl<itself, its base>,
// whose Clone gives a copy made by the class's own copy constructor.
template <class Derived, class Base = KVI_ParticleSystemCtrl>
class ClonableCtrl : public Base {
public:
    KVI_ParticleSystemCtrl* Clone() const override {
        return new Derived(static_cast<const Derived&>(*this));
    }
};
