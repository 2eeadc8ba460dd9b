/*
 * Reads the part of a scene object that is common to its subclasses and brings the timing of older
 * versions into the present form. Load branches on the stored version: below 2 the timing is set
 * to continuous, 2 and 3 carry a legacy record that is converted to a time line, and from 4 on
 * LoadBase reads the GUID and timing. The reads must keep their order, since the fields follow one
 * another in the stream.
 */
#include "scene/KVI_RenderObjData.h"

#include "scene/RenderContext.h"
#include "scene/VX_IOF_Archive.h"

bool KVI_RenderObjData::LoadBase(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    archive.ReadGuid(id);
    return timing.Load(archive);
}

VX_ABObj_Constructor::VX_ABObj_Constructor() { valueParam.SetValue(100); }

VX_ABObj_Constructor::VX_ABObj_Constructor(const VX_ABObj_Constructor& other)
    : KVI_RenderObjData(other), name(other.name), reserved(other.reserved) {
    // Only the number is taken over; the copy's parameter is otherwise newly made.
    valueParam.SetValue(other.valueParam.value);
}

void VX_ABObj_Constructor::CollectBounds(std::vector<BoundsRect>& bounds) {
    const RenderContext* view = GetRenderContext();
    // Without a view the rectangle is still added, with zero width and height.
    bounds.push_back(
        {0.0f, 0.0f, view ? view->pictureWidth : 0.0f, view ? view->pictureHeight : 0.0f});
}

namespace {

// Turns the legacy timing record into the time line of its mode.
void ConvertLegacyTiming(const VX_TimeLineControl& record, KVI_SmartTiming& timing) {
    // Set directly, without an announcement, so no default line is made first. It must precede
    // SetTimeLine, which caches the line under this mode.
    timing.value = record.mode.value;
    switch (record.mode.value) {
        case TimingContinuous:
            if (KVI_Timing* line = CreateTimeLine(u"KVI_ContinuesTimeLine"))
                timing.SetTimeLine(line);
            break;
        case TimingRandom:
            if (KVI_Timing* created = CreateTimeLine(u"KVI_RandomTimeLine")) {
                // The cast is unchecked and relies on CreateTimeLine returning the class that was
                // named.
                auto* line = static_cast<KVI_RandomTimeLine*>(created);
                line->hiddenRange.low.SetValue(record.firstRange.low.value);
                line->hiddenRange.high.SetValue(record.firstRange.high.value);
                line->shownRange.low.SetValue(record.secondRange.low.value);
                line->shownRange.high.SetValue(record.secondRange.high.value);
                line->fadeInTime.SetValue(record.firstTime.value);
                line->fadeOutTime.SetValue(record.secondTime.value);
                timing.SetTimeLine(line);
            }
            break;
        case TimingManual:
            if (KVI_Timing* created = CreateTimeLine(u"KVI_ManualTimeLine")) {
                auto* line = static_cast<KVI_ManualTimeLine*>(created);
                line->intervals = record.keyMap;
                line->period.SetValue(record.thirdTime.value);
                timing.SetTimeLine(line);
            }
            break;
        default:  // no time line of that kind: the current one stays
            break;
    }
    timing.clockMode.SetValue(record.clockMode.value);
}

}  // namespace

bool VX_ABObj_Constructor::Load(VX_IOF_Archive& archive, int version) {
    name = archive.ReadWString();
    // For versions up to 2 the value already present stays, which is 100 on a new object.
    if (version > 2) valueParam.value = archive.ReadUInt();
    if (version < 2) {
        timing.value = TimingContinuous;
        // The announcement is what makes the continuous line current; assigning the value alone
        // would not.
        timing.NotifyChanged(nullptr);
    }
    if (version == 2 || version == 3) {
        VX_TimeLineControl record;
        record.LoadSection(archive);
        ConvertLegacyTiming(record, timing);
    }
    if (version >= 4) LoadBase(archive);
    return !archive.Failed();
}
