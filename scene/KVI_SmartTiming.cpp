/*
 * Keeps the current time line in step with the mode and loads both the present and the legacy
 * timing. An announced mode change goes through OnModeChanged, which takes the cached line or
 * creates one, and only then reaches the base class. Loading writes the mode silently and files
 * the line it read through SetTimeLine, so no default line is created in between.
 */
#include "scene/KVI_SmartTiming.h"

#include "scene/IOF_Virtual_Reader.h"

const char16_t* TimeLineClassName(int mode) {
    static const char16_t* const Names[] = {u"KVI_ContinuesTimeLine", u"KVI_RandomTimeLine",
                                            u"KVI_ManualTimeLine", u"KVI_DependedTimeLine"};
    return mode >= 0 && mode < 4 ? Names[mode] : nullptr;
}

KVI_SmartTiming::KVI_SmartTiming() : MediaParamT<int>(0) {
    // Construction announces nothing, so the line of mode 0 has to be made here.
    OnModeChanged();
    flags &= ~1;
}

// As the lines are shared, advancing or resetting one through the copy also shows in the other
// timing.
KVI_SmartTiming::KVI_SmartTiming(const KVI_SmartTiming& other)
    : VX_IOF_Item(other),
      MediaParamT<int>(other),
      clockMode(other.clockMode),
      current(other.current),
      cache(other.cache),
      flags(other.flags),
      defaultFadeIn(other.defaultFadeIn),
      defaultOn(other.defaultOn),
      defaultFadeOut(other.defaultFadeOut),
      keys(other.keys),
      lastSlideTime(other.lastSlideTime),
      localTime(other.localTime) {}

KVI_Timing* KVI_SmartTiming::Cached(int mode) const {
    return mode >= 0 && mode < 4 ? cache[mode].Get() : nullptr;
}

void KVI_SmartTiming::OnModeChanged() {
    const int mode = value;
    // A mode outside the four kinds (a damaged archive) leaves the current time line.
    if (!TimeLineClassName(mode)) return;
    current = cache[mode];
    if (!current.Get()) {
        KVI_Timing* created = CreateTimeLine(TimeLineClassName(mode));
        if (!created) return;
        VX_SafePtr<KVI_Timing> holder(created);
        current = holder;
        cache[mode] = holder;
        // Only a newly created line takes the defaults. Going from mode 1 to 2 and back finds the
        // same line for mode 1 with its settings kept.
        created->InitFromDefaults(*this);
    }
}

void KVI_SmartTiming::NotifyChanged(MediaControl* source) {
    OnModeChanged();
    MediaParamT<int>::NotifyChanged(source);
}

void KVI_SmartTiming::SetTimeLine(KVI_Timing* timeLine) {
    VX_SafePtr<KVI_Timing> holder(timeLine);
    current = holder;
    // The name lookup doubles as the range check for the four-entry cache; with a mode outside 0
    // to 3 the line becomes current but is not cached.
    if (TimeLineClassName(value)) cache[value] = holder;
}

void KVI_SmartTiming::Store(VX_IOF_Archive& archive) const {}

bool KVI_SmartTiming::Load(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    // The mode must be read before SetTimeLine, which uses it as the cache index. Mode, clock mode
    // and flags keep their new values even when the load then returns false.
    value = archive.ReadLong();
    clockMode.value = archive.ReadLong();
    flags = archive.ReadLong();
    KVI_Timing* timeLine = archive.ReadTimeLine();
    // Without a time line (its class unknown: the stream has failed) the timing keeps the
    // one it had, so it is never left without one.
    if (!timeLine) return false;
    SetTimeLine(timeLine);
    timeLine->Reset();
    return true;
}

bool VX_TimeLineControl::Load(VX_IOF_Archive& archive, int version) {
    mode.value = archive.ReadLong();
    clockMode.value = archive.ReadLong();
    firstRange.low.value = archive.ReadUInt();
    firstRange.high.value = archive.ReadUInt();
    secondRange.low.value = archive.ReadUInt();
    secondRange.high.value = archive.ReadUInt();
    firstTime.SetValue(archive.ReadUInt());
    secondTime.SetValue(archive.ReadUInt());
    keyMap.Read(archive);
    // Version 1 records end before this field, so thirdTime keeps its initial 1000.
    if (version > 1) thirdTime.SetValue(archive.ReadUInt());
    return !archive.Failed();
}

bool VX_TimeLineControl::LoadSection(VX_IOF_Archive& archive) {
    return Load(archive, archive.ReadSectionHeader());
}
