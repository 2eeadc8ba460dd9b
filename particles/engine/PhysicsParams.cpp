#include "particles/engine/PhysicsParams.h"

#include "particles/engine/EngineCommon.h"
#include "scene/KVI_VGraph.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

void WriteGroupVersion(VX_IOF_Archive& archive) { WriteI(archive, 1); }

}  // namespace

float SpreadValue(const ValueSpreadPair& pair, float r) {
    const float s = pair.spread.Derived();
    return pair.value.Derived() * (s + (1.0f - s) * r);
}

float SpreadRef::operator()(float r) const {
    if (!value) return 0.0f;
    const float s = spread->Derived();
    return value->Derived() * (s + (1.0f - s) * r);
}

float GraphSpreadValue(const GraphSpreadParams& record, float x, float r) {
    const KVI_VGraph* graph = record.graph.value.Get();
    const float g = graph ? graph->Evaluate(x) : 1.0f;
    const float s = record.spread.Derived();
    return g * record.value.Derived() * (r * (1.0f - s) + s);
}

SpinParams::SpinParams() {
    spinSpeed.value.Configure(0.05f, 0.0f, 50u);
    startAngle.spread.Configure(1.0f, 0.0f, 0u);
}

AngleParams::AngleParams() = default;

FlowParams::FlowParams() { speed.value.Configure(1.0f, 0.0f, 100u); }

SpiralParams::SpiralParams() { angularSpeed.value.Configure(1.0f, 0.0f, 100u); }

void ReadSpinParams(VX_IOF_Archive& archive, SpinParams& group) {
    archive.ReadInt();
    group.directionMode.AssignValue(archive.ReadInt());
    group.spinSpeed.value.SetValue(archive.ReadUInt());
    group.spinSpeed.spread.SetValue(archive.ReadUInt());
    group.spinMode.AssignValue(archive.ReadInt());
    group.startAngle.value.SetValue(archive.ReadUInt());
    group.startAngle.spread.SetValue(archive.ReadUInt());
}

void WriteSpinParams(VX_IOF_Archive& archive, const SpinParams& group) {
    WriteGroupVersion(archive);
    WriteI(archive, group.directionMode.value);
    WriteU(archive, group.spinSpeed.value.value);
    WriteU(archive, group.spinSpeed.spread.value);
    WriteI(archive, group.spinMode.value);
    WriteU(archive, group.startAngle.value.value);
    WriteU(archive, group.startAngle.spread.value);
}

void ReadAngleParams(VX_IOF_Archive& archive, AngleParams& group) {
    archive.ReadInt();
    group.direction.AssignValue(archive.ReadInt());
    group.rotationSpeed.SetValue(archive.ReadUInt());
    group.startAngle.SetValue(archive.ReadUInt());
}

void WriteAngleParams(VX_IOF_Archive& archive, const AngleParams& group) {
    WriteGroupVersion(archive);
    WriteI(archive, group.direction.value);
    WriteU(archive, group.rotationSpeed.value);
    WriteU(archive, group.startAngle.value);
}

void ReadTrackParams(VX_IOF_Archive& archive, TrackParams& group) {
    archive.ReadInt();
    group.speed.SetValue(archive.ReadUInt());
    group.loopMode.AssignValue(archive.ReadInt());
    group.easing.AssignValue(archive.ReadInt());
    group.orientationMode.AssignValue(archive.ReadInt());
}

void WriteTrackParams(VX_IOF_Archive& archive, const TrackParams& group) {
    WriteGroupVersion(archive);
    WriteU(archive, group.speed.value);
    WriteI(archive, group.loopMode.value);
    WriteI(archive, group.easing.value);
    WriteI(archive, group.orientationMode.value);
}

void ReadSwarmParams(VX_IOF_Archive& archive, SwarmParams& group) {
    archive.ReadInt();
    group.speedScale.SetValue(archive.ReadUInt());
    group.verticalFactor.SetValue(archive.ReadUInt());
    group.changeRate.SetValue(archive.ReadUInt());
    group.steeringTime.SetValue(archive.ReadUInt());
}

void WriteSwarmParams(VX_IOF_Archive& archive, const SwarmParams& group) {
    WriteGroupVersion(archive);
    WriteU(archive, group.speedScale.value);
    WriteU(archive, group.verticalFactor.value);
    WriteU(archive, group.changeRate.value);
    WriteU(archive, group.steeringTime.value);
}

void ReadFlowParams(VX_IOF_Archive& archive, FlowParams& group) {
    archive.ReadInt();
    group.speed.value.SetValue(archive.ReadUInt());
    group.speed.spread.SetValue(archive.ReadUInt());
    group.direction.SetValue(archive.ReadUInt());
    group.directionSpread.SetValue(archive.ReadUInt());
}

void WriteFlowParams(VX_IOF_Archive& archive, const FlowParams& group) {
    WriteGroupVersion(archive);
    WriteU(archive, group.speed.value.value);
    WriteU(archive, group.speed.spread.value);
    WriteU(archive, group.direction.value);
    WriteU(archive, group.directionSpread.value);
}

void WriteGraphValueSpread(VX_IOF_Archive& archive, const GraphSpreadParams& record) {
    if (const KVI_VGraph* graph = record.graph.value.Get()) {
        graph->Store(archive);
    } else {
        KVI_VGraph_Const().Store(archive);
    }
    WriteU(archive, record.value.value);
    WriteU(archive, record.spread.value);
}

void WriteSectionHeader(VX_IOF_Archive& archive, const char16_t* className, int version) {
    const kvi_string name(className);
    archive.Stream()->WriteWString(&name);
    WriteI(archive, version);
}
