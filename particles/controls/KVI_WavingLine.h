// VX_StraightLine: a particle control with a straight segment between two points.
// KVI_WavingLine: a textured ribbon along that segment waving sideways over time, its near end
// fixed and its far end swinging, never longer than the segment, with an optional head
// particle at the ribbon's far end.
#pragma once

#include "particles/controls/KVI_LineRibbon.h"
#include "scene/KVI_MediaFloat.h"

class VX_StraightLine : public KVI_ParticleSystemCtrl {
public:
    VX_StraightLine() = default;
    VX_StraightLine(const VX_StraightLine&) = default;

    // The two points, then the base section.
    bool LoadStraightLine(VX_IOF_Archive& archive);

    MediaParamT<D3DXVECTOR3> startPoint{D3DXVECTOR3(0, 0, 0)};
    MediaParamT<D3DXVECTOR3> endPoint{D3DXVECTOR3(0, 0, 0)};
};

class KVI_WavingLine : public ClonableCtrl<KVI_WavingLine, VX_StraightLine> {
public:
    static constexpr int SegmentCount = 100;

    KVI_WavingLine();
    KVI_WavingLine(const KVI_WavingLine& other);

    RoutineParticleList EmitParticles(float) override { return {}; }
    bool NeedsScreenCopy() override;
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // The wave at the clock's time: ribbon quads into layer 0, the head's quad into layer 1.
    void Update(float t) override;
    void Render(VX_ABRender* renderer, int& depth) override;
    // A restart that empties the particles takes the head too; it is made again at the next
    // update, so the line keeps its head.
    void Restart() override;
    bool Load(VX_IOF_Archive& archive, int version);

    void ComputeAxis();
    D3DXVECTOR3 PointAt(int i) const;
    D3DXVECTOR3 TangentAt(int i) const;
    // The clock's accumulated time, the wave's phase.
    float WaveTime() const { return speed.running; }

    PercentParams4 widthEnvelope;
    UINTSclaleTo<float> width{1.0f, 0.0f, 0u};
    ParticleSysParams ribbonParams;
    KVI_PrerenderSurface ribbonSurface;
    MediaParamT<unsigned int> waveAmplitude{0u};
    UINTSclaleTo<float> bendFactor{0.01f, 0.0f, 0u};
    MediaParamT<int> showHead{0};
    KVI_MediaFloat headSide{0.0f};
    KVI_MediaFloat headForward{0.0f};

    float axisLength = 0;
    D3DXVECTOR3 axisDirection{0, 0, 0};
    D3DXVECTOR3 axisNormal{0, 0, 0};

private:
    void MakeHead();
    void WriteRibbon(RoutineParticle& head);
};
