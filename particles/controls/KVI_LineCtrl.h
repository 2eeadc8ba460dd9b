// The line controls: a textured ribbon along a spline path with an optional head particle at
// its front end. KVI_LineCtrl holds the path, the ribbon's block and the head's offsets;
// KVI_StaticLineCtrl writes the ribbon between two path distances with its width and alpha
// rules; KVI_GrovingLine grows the ribbon with its time line's fade; KVI_SlidingLine slides a
// segment of fixed length along the path once per period.
#pragma once

#include "particles/controls/KVI_LineRibbon.h"
#include "scene/KVI_MediaFloat.h"
#include "scene/SmartPath.h"

class KVI_LineCtrl : public KVI_ParticleSystemCtrl {
public:
    KVI_LineCtrl() = default;
    KVI_LineCtrl(const KVI_LineCtrl& other);

    int GetCategory() override { return 9; }
    bool NeedsScreenCopy() override;
    // The base's binding, then the path resampled (SampleLinePath).
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    void Render(VX_ABRender* renderer, int& depth) override;
    // The "KVI_LineCtrl" section of the version, then the base section; a version-1 record
    // keeps the two blocks the other way round.
    bool LoadLine(VX_IOF_Archive& archive, int version);
    // The samples again, from the path in the current direction.
    void RebuildSamples();
    float PathLength() const { return pathLength; }

    SplinePath path;
    MediaParamT<int> showHead{0};
    ParticleSysParams ribbonParams;
    KVI_PrerenderSurface ribbonSurface;
    KVI_MediaFloat headSide{0.0f};
    KVI_MediaFloat headForward{0.0f};
    bool reverse = false;
    std::vector<KVI_CurveSample> samples;
    // What the samples hold of the show's allowance.
    ShowAllowance::Account sampleAccount;

protected:
    float pathLength = 0;
};

class KVI_StaticLineCtrl : public ClonableCtrl<KVI_StaticLineCtrl, KVI_LineCtrl> {
public:
    KVI_StaticLineCtrl() = default;
    KVI_StaticLineCtrl(const KVI_StaticLineCtrl& other);

    RoutineParticleList EmitParticles(float) override { return {}; }
    // The ribbon's full mip chain, the line's binding, the ribbon's pictures, effects and
    // surface, two layers (ribbon, head) and the head particle at (500, 500, 0).
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The clock steps; nothing is written here (the subclasses write the ribbon).
    void Update(float t) override;
    // Width and alpha (0..255) at distance r back from the ribbon's front end.
    virtual float WidthAt(float r) const { return float(width.value); }
    virtual float AlphaAt(float r) const { return RibbonAlphaByte(ribbonParams); }
    // The ribbon from path distance a to b, and the head at its front end.
    void WriteRibbon(float a, float b);
    // The "KVI_StaticLineCtrl" section, then the line's.
    bool LoadStaticLine(VX_IOF_Archive& archive);

    PercentParams4 widthEnvelope;
    UINTSclaleTo<float> width{1.0f, 0.0f, 0u};
    PercentParams4 alphaEnvelope;
    RoutineParticleList head;

protected:
    // The head's routines cleared, the first block's set-up with a head age of the maximum.
    void RestartHead(float maximum);
    float stepTime = 0;
};

class KVI_GrovingLine : public ClonableCtrl<KVI_GrovingLine, KVI_StaticLineCtrl> {
public:
    void Update(float t) override;
    float WidthAt(float r) const override;
    float AlphaAt(float r) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    PercentParams4 tipWidthEnvelope;
    PercentParams4 tipAlphaEnvelope;
    MediaParamT<int> retractOnFadeOut{0};
    float grown = 0;
    int previousState = 1;
};

class KVI_SlidingLine : public ClonableCtrl<KVI_SlidingLine, KVI_StaticLineCtrl> {
public:
    void Update(float t) override;
    float WidthAt(float r) const override;
    float AlphaAt(float r) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> segmentLength{0u};
    MediaParamT<int> alternateDirection{0};
    bool restartPending = false;
};
