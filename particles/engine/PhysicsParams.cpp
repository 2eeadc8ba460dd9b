/*
 * Computes values with a random spread and moves the parameter groups to and from the archive.
 * Each group reader discards a version and takes its fields in exactly the order its writer puts
 * them out, so the two lists must change together. In the spread formulas r = 1 gives the full
 * value and r = 0 the value times the spread's factor.
 */
#include "particles/engine/PhysicsParams.h"

#include "particles/engine/EngineCommon.h"
#include "scene/KVI_VGraph.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

// Readers discard this number, so raising it alone would not let them recognise a changed layout.
void WriteGroupVersion(VX_IOF_Archive& archive) { archive.WriteInt(1); }

}  // namespace

float SpreadValue(const ValueSpreadPair& pair, float r) {
    const float s = pair.spread.Derived();
    // With value 10, a raw spread of 25 (s = 0.75) and r = 0.5 this gives 10 * (0.75 + 0.125) =
    // 8.75.
    return pair.value.Derived() * (s + (1.0f - s) * r);
}

float SpreadRef::operator()(float r) const {
    // Testing value alone is enough, since both constructors set the two pointers together or
    // leave both null.
    if (!value) return 0.0f;
    const float s = spread->Derived();
    return value->Derived() * (s + (1.0f - s) * r);
}

float GraphSpreadValue(const GraphSpreadParams& record, float x, float r) {
    const KVI_VGraph* graph = record.graph.value.Get();
    // A missing graph counts as a constant 1, which leaves just the spread value.
    const float g = graph ? graph->Evaluate(x) : 1.0f;
    const float s = record.spread.Derived();
    return g * record.value.Derived() * (r * (1.0f - s) + s);
}

SpinParams::SpinParams() {
    spinSpeed.value.Configure(0.05f, 0.0f, 50u);
    // Scale 1 without offset makes this spread a plain range in degrees, not the factor 1 -
    // raw/100, so startAngle must not go through SpreadValue.
    startAngle.spread.Configure(1.0f, 0.0f, 0u);
}

AngleParams::AngleParams() = default;

FlowParams::FlowParams() { speed.value.Configure(1.0f, 0.0f, 100u); }

SpiralParams::SpiralParams() { angularSpeed.value.Configure(1.0f, 0.0f, 100u); }

void ReadSpinParams(VX_IOF_Archive& archive, SpinParams& group) {
    archive.ReadInt();
    ReadFields(archive, group.directionMode, group.spinSpeed, group.spinMode, group.startAngle);
}

void WriteSpinParams(VX_IOF_Archive& archive, const SpinParams& group) {
    WriteGroupVersion(archive);
    WriteFields(archive, group.directionMode, group.spinSpeed, group.spinMode, group.startAngle);
}

void ReadAngleParams(VX_IOF_Archive& archive, AngleParams& group) {
    archive.ReadInt();
    ReadFields(archive, group.direction, group.rotationSpeed, group.startAngle);
}

void WriteAngleParams(VX_IOF_Archive& archive, const AngleParams& group) {
    WriteGroupVersion(archive);
    WriteFields(archive, group.direction, group.rotationSpeed, group.startAngle);
}

void ReadTrackParams(VX_IOF_Archive& archive, TrackParams& group) {
    archive.ReadInt();
    ReadFields(archive, group.speed, group.loopMode, group.easing, group.orientationMode);
}

void WriteTrackParams(VX_IOF_Archive& archive, const TrackParams& group) {
    WriteGroupVersion(archive);
    WriteFields(archive, group.speed, group.loopMode, group.easing, group.orientationMode);
}

void ReadSwarmParams(VX_IOF_Archive& archive, SwarmParams& group) {
    archive.ReadInt();
    ReadFields(archive, group.speedScale, group.verticalFactor, group.changeRate,
               group.steeringTime);
}

void WriteSwarmParams(VX_IOF_Archive& archive, const SwarmParams& group) {
    WriteGroupVersion(archive);
    WriteFields(archive, group.speedScale, group.verticalFactor, group.changeRate,
                group.steeringTime);
}

void ReadFlowParams(VX_IOF_Archive& archive, FlowParams& group) {
    archive.ReadInt();
    ReadFields(archive, group.speed, group.direction, group.directionSpread);
}

void WriteFlowParams(VX_IOF_Archive& archive, const FlowParams& group) {
    WriteGroupVersion(archive);
    WriteFields(archive, group.speed, group.direction, group.directionSpread);
}

void WriteGraphValueSpread(VX_IOF_Archive& archive, const GraphSpreadParams& record) {
    if (const KVI_VGraph* graph = record.graph.value.Get()) {
        graph->Store(archive);
    } else {
        // A default constant graph fills the slot, because the reader expects an object before the
        // two numbers.
        KVI_VGraph_Const().Store(archive);
    }
    // Raw numbers are stored, not derived ones; scale and offset are not part of the record.
    archive.WriteUInt(record.value.value);
    archive.WriteUInt(record.spread.value);
}

void WriteSectionHeader(VX_IOF_Archive& archive, const char16_t* className, int version) {
    const kvi_string name(className);
    archive.Stream()->WriteWString(&name);
    archive.WriteInt(version);
}
