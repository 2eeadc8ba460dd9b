// The parameter groups that the particle engine's creators share with the transforms they
// attach: spin, angle, track, swarm, flow and spiral settings. A transform keeps a pointer to
// its creator's group and reads the current values every step.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "scene/KVI_SmartAngle.h"
#include "scene/MediaParam.h"
#include "scene/UINTSclaleTo.h"

class VX_IOF_Archive;

// V(pair, r) = value * (s + (1 - s) * r), s the spread's factor 1 - raw/100.
float SpreadValue(const ValueSpreadPair& pair, float r);

// A value and its spread as a transform reads them: a ValueSpreadPair, or a KVI_JitterParam
// (the value itself and its jitter). Null reads as 0.
struct SpreadRef {
    SpreadRef(const ValueSpreadPair* pair)
        : value(pair ? &pair->value : nullptr), spread(pair ? &pair->spread : nullptr) {}
    SpreadRef(const KVI_JitterParam* param)
        : value(param), spread(param ? &param->jitter : nullptr) {}
    explicit operator bool() const { return value != nullptr; }
    // value * (s + (1 - s) * r).
    float operator()(float r) const;

    const UINTSclaleTo<float>* value;
    const UINTSclaleTo<float>* spread;
};

struct SpinParams {
    SpinParams();
    // 0 sign +1, 1 sign -1, otherwise the transform's own random sign.
    MediaParamT<int> directionMode{0};
    // Degrees per second: raw 50 * 0.05 = 2.5.
    ValueSpreadPair spinSpeed;
    // 0 fixed angle, 1 aligned with the motion, 2 spinning.
    MediaParamT<int> spinMode{0};
    // Degrees, and its random range in degrees (scale 1, no offset).
    ValueSpreadPair startAngle;
};

struct AngleParams {
    AngleParams();
    KVI_SmartAngle startAngle;
    // 0 or 1: the sense of the rotation.
    MediaParamT<int> direction{0};
    // Radians per second per unit (0.4 degrees).
    UINTSclaleTo<float> rotationSpeed{0.0069813174f, 0.0f, 0u};
};

struct TrackParams {
    // Units per second along the curve.
    UINTSclaleTo<float> speed{1.0f, 0.0f, 50u};
    // 0 wraps, anything else goes back and forth.
    MediaParamT<int> loopMode{1};
    // 0 linear, 1 cosine, 2 square, 3 smoothstep, 4 smootherstep.
    MediaParamT<int> easing{0};
    // 0 none, 1 along the tangent, 2 mirrored left/right, 3 mirrored up/down.
    MediaParamT<int> orientationMode{0};
};

struct SwarmParams {
    UINTSclaleTo<float> speedScale{0.02f, 0.0f, 100u};
    UINTSclaleTo<float> verticalFactor{0.01f, 0.0f, 100u};
    UINTSclaleTo<float> changeRate{0.02f, 0.1f, 50u};
    UINTSclaleTo<float> steeringTime{0.02f, 0.02f, 20u};
};

struct FlowParams {
    FlowParams();
    ValueSpreadPair speed;
    KVI_SmartAngle direction;
    // A fraction 0..1 of a full turn.
    UINTSclaleTo<float> directionSpread{0.01f, 0.0f, 0u};
};

// The spiral motion law's block: angular speed in degrees per second, a second pair that nothing
// uses, the centre's offset from the figure and the direction mode.
struct SpiralParams {
    SpiralParams();
    ValueSpreadPair angularSpeed;
    ValueSpreadPair second;
    MediaParamT<D3DXVECTOR3> centreOffset{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<int> directionMode{0};
};

// Each group: an int32 group version (ignored), then its fields in archive order; raw values are
// applied with announcement when they differ, integers stored directly.
void ReadSpinParams(VX_IOF_Archive& archive, SpinParams& group);
void WriteSpinParams(VX_IOF_Archive& archive, const SpinParams& group);
void ReadAngleParams(VX_IOF_Archive& archive, AngleParams& group);
void WriteAngleParams(VX_IOF_Archive& archive, const AngleParams& group);
void ReadTrackParams(VX_IOF_Archive& archive, TrackParams& group);
void WriteTrackParams(VX_IOF_Archive& archive, const TrackParams& group);
void ReadSwarmParams(VX_IOF_Archive& archive, SwarmParams& group);
void WriteSwarmParams(VX_IOF_Archive& archive, const SwarmParams& group);
void ReadFlowParams(VX_IOF_Archive& archive, FlowParams& group);
void WriteFlowParams(VX_IOF_Archive& archive, const FlowParams& group);

// A value and spread, then the graph: the graph object by class name, value raw, spread raw.
struct GraphSpreadParams;
void WriteGraphValueSpread(VX_IOF_Archive& archive, const GraphSpreadParams& record);
// graph(x) * V(pair, r).
float GraphSpreadValue(const GraphSpreadParams& record, float x, float r);
// A class header or base-section header: the wide class name and the version.
void WriteSectionHeader(VX_IOF_Archive& archive, const char16_t* className, int version);
