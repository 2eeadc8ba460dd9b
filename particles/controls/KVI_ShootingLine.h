// KVI_ShootingLine: shots fired along a spline path at random intervals. Each shot is a head
// particle running from the path's start to its end at a fixed speed while swinging sideways
// about the path, followed by a ribbon tail of fixed length along the same course that slides
// off the path's end after the head has gone. KVI_Tears: the same control under another name.
#pragma once

#include <vector>

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_LineRibbon.h"
#include "scene/KVI_MediaFloat.h"
#include "scene/SmartPath.h"

class IPR_Harmonic;

// One live tail: its front and back ends (particles placed on the path at the distance of
// their ages) and the swing phase of its shot.
struct ShotTail {
    ParticleHolder front;
    ParticleHolder back;
    float phase = 0;
};

// The quad from A to B of a tail: B's edges square to the segment arriving at B (no mitre) at
// width w; a step of length 0 gives B all of A's values.
void WriteTailQuad(RibbonNode& a, float width, RibbonNode& b, DX_V::PCT* quad);
// The last quad of a tail: B's edges square to B's own direction.
void WriteTailEndQuad(RibbonNode& a, float width, RibbonNode& b, DX_V::PCT* quad);

class KVI_ShootingLine : public ClonableCtrl<KVI_ShootingLine> {
public:
    // A shot slower than this crossing gets no longer pre-warm: the first frame shows the path
    // as it is after this many seconds of shots.
    static constexpr float MaxPreWarmTime = 60.0f;

    KVI_ShootingLine() = default;
    // The stored values and the samples by value; the copy has its own cursor and no tails.
    KVI_ShootingLine(const KVI_ShootingLine& other);

    // Other timing modes clear the heads (the tails run out on their own); mode 0 pre-warms
    // heads and tail fronts over one crossing time, as far as the shared PreWarmAllowance
    // lasts.
    void Restart() override;
    bool NeedsScreenCopy() override;
    // The base's binding, two layers (heads, tails), the ribbon's pictures, effects and
    // surface, and the path's samples.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // Heads into layer 0, tails into layer 1.
    void Update(float t) override;
    void Render(VX_ABRender* renderer, int& depth) override;
    // The shots due in this step, put into `particles` with their tails; no newborn list.
    RoutineParticleList EmitParticles(float dt) override;
    // The time a shot takes to cross the path (0 for a standing shot or an empty path), at
    // most MaxPreWarmTime.
    float PreWarmTime() override;
    // The heads, and each tail at TailUnits.
    std::size_t LiveUnits() const override {
        return particles.Size() * ParticleUnits() + tails.size() * TailUnits();
    }
    // The units of the show's allowance one tail costs: its two end particles and the fill and
    // vertices of its ribbon's quads over the tail's length (at least 2).
    std::size_t TailUnits() const;
    // Whether one more shot, a head with its tail, may be fired now: within a layer's
    // population and what the show's allowance gives (it counts as held at once).
    bool MayShoot();
    // The "KVI_ShootingLine" section of the version, then the control's; a version-1 record
    // keeps the two blocks the other way round.
    bool Load(VX_IOF_Archive& archive, int version);

    // A new cursor on the samples (for the path routines) and the samples again: the one
    // sampling of the path, which the shots walk, the tails are drawn along and the length is
    // measured on.
    void RebuildSamples();
    // The head's set-up: offset factor, the block's set-up with a path age, the swing, the path
    // routine and its tail.
    void InitShotParticle(float phase, const ParticleHolder& p);
    // The swing about the path: multiplier 6 times cos(Age x frequency + phase), applied once.
    void AttachSwing(float phase, RoutineParticle& p);
    void MakeTail(float phase, const RoutineParticle& p);
    // The ribbon node at a particle of the tail whose front has the given age.
    RibbonNode TailNode(float frontAge, const RoutineParticle& p) const;
    float TailWidth(float frontAge, const RoutineParticle& p) const;
    float TailAlpha(float frontAge, const RoutineParticle& p) const;
    // The path's length L, along its samples.
    float PathLength() const { return pathLength; }

    SplinePath path;
    ParticleSysParams ribbonParams;
    KVI_PrerenderSurface ribbonSurface;
    KVI_RndImitter shotCounter;
    UINTSclaleTo<float> shotSpeed{1.0f, 0.0f, 0u};
    MediaParamT<unsigned int> swingWidth{0u};
    MediaParamT<unsigned int> tailLength{0u};
    PercentParams4 widthEnvelope;
    UINTSclaleTo<float> width{1.0f, 0.0f, 0u};
    UINTSclaleTo<float> swingFrequency{0.0002f, 0.0f, 0u};
    MediaParamT<int> showHead{0};
    KVI_MediaFloat headSide{0.0f};
    KVI_MediaFloat headForward{0.0f};
    std::vector<KVI_CurveSample> samples;
    // What the samples hold of the show's allowance.
    ShowAllowance::Account sampleAccount;
    VX_SafePtr<KVI_PathCursor> sampleCursor;
    std::vector<ShotTail> tails;

private:
    // Front steps, back placement and the removal of tails that left the path; the quads the
    // remaining tails need.
    std::uint64_t AdvanceTails(float dt);
    void WriteTails(std::uint64_t needed);
    // Writes the tail's quads from `written` on, at most up to `capacity`.
    void WriteTail(const ShotTail& tail, DX_V::PCT* quads, std::uint32_t capacity,
                   std::uint32_t& written);
    // The path distance of sample node k (0 at or before the first).
    float NodeDistance(int k) const;

    // The samples' length: the shots' age routines end them past it.
    float pathLength = 0;
    // The particle that walks every tail's sample nodes, with its swing and node routine: one
    // for the control, set up afresh for each tail, so tails cost no allocation per frame.
    ParticleHolder walker;
    IPR_Harmonic* walkerSwing = nullptr;
};

class KVI_Tears : public ClonableCtrl<KVI_Tears, KVI_ShootingLine> {
public:
    // Any version: the "KVI_ShootingLine" section follows.
    bool Load(VX_IOF_Archive& archive, int version);
};
