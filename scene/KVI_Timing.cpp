/*
 * Moves time lines along with the slide clock and works out how visible their object is. The
 * continuous, random and manual kinds pass each Advance through ClockStep, which builds a local
 * time scaled by speed; the depended kind uses the unscaled clock. GetState and GetFade report
 * what the last Advance left behind, except that a depended line works them out on demand from its
 * master, which it has only once Start has found one. Each Load reads the kind's own fields first
 * and the common section last.
 */
#include "scene/KVI_Timing.h"

#include <algorithm>
#include <cmath>

#include "scene/DocumentContext.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_RenderObj.h"
#include "scene/KVI_SmartTiming.h"
#include "scene/NumericConvert.h"

namespace {

IOF_Virtual_ReaderT_II<KVI_ContinuesTimeLine, KVI_Timing> continuousReader(
    u"KVI_ContinuesTimeLine");
IOF_Virtual_ReaderT_II<KVI_RandomTimeLine, KVI_Timing> randomReader(u"KVI_RandomTimeLine");
IOF_Virtual_ReaderT_II<KVI_ManualTimeLine, KVI_Timing> manualReader(u"KVI_ManualTimeLine");
IOF_Virtual_ReaderT_II<KVI_DependedTimeLine, KVI_Timing> dependedReader(u"KVI_DependedTimeLine");

// A raw value read from the archive and applied with its announcement.
void ReadAnnounced(VX_IOF_Archive& archive, MediaParamT<unsigned int>& parameter) {
    parameter.SetValue(archive.ReadUInt());
}

// A seconds value as hundredths, truncated; values out of range give 0.
unsigned int Hundredths(float seconds) {
    int v = TruncToInt(seconds * 100.0f);
    // Testing the sign first keeps a negative time from wrapping to a huge unsigned value; 0.5 s
    // gives 50.
    return v > 0 ? unsigned(v) : 0u;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

// ---- KVI_Timing -------------------------------------------------------------------------

void KVI_Timing::Store(VX_IOF_Archive& archive) const {
    kvi_string name = u"KVI_Timing";
    std::int32_t version = 1;
    archive.Stream()->WriteWString(&name);
    archive.Stream()->WriteInt(&version);
}

void KVI_Timing::LoadTimingSection(VX_IOF_Archive& archive) { archive.ReadSectionHeader(); }

void KVI_Timing::ClockStep(float now) {
    if (now < lastClock) lastClock = now;
    float d = now - lastClock;
    lastClock = now;
    // The cap comes before the speed: after a gap of 1.5 s at speed 2 the step is 0.2 * 2 = 0.4.
    // The rest of the gap is dropped, since lastClock has already moved to now.
    step = d > 0.2f ? 0.2f : d;
    step = step * speed.Derived();
    localTime += step;
}

float KVI_Timing::Advance(float now) {
    ClockStep(now);
    return now;
}

void KVI_Timing::Reset() {
    lastClock = 0.0f;
    localTime = 0.0f;
}

// ---- Continuous -------------------------------------------------------------------------

bool KVI_ContinuesTimeLine::Load(VX_IOF_Archive& archive, int) {
    LoadTimingSection(archive);
    return true;
}

void KVI_ContinuesTimeLine::Store(VX_IOF_Archive& archive) const { KVI_Timing::Store(archive); }

// ---- Random -----------------------------------------------------------------------------

KVI_RandomTimeLine::KVI_RandomTimeLine() { Reset(); }

bool KVI_RandomTimeLine::Load(VX_IOF_Archive& archive, int) {
    hiddenRange.low.value = archive.ReadUInt();
    hiddenRange.high.value = archive.ReadUInt();
    shownRange.low.value = archive.ReadUInt();
    shownRange.high.value = archive.ReadUInt();
    ReadAnnounced(archive, fadeInTime);
    ReadAnnounced(archive, fadeOutTime);
    LoadTimingSection(archive);
    return true;
}

void KVI_RandomTimeLine::Store(VX_IOF_Archive& archive) const { KVI_Timing::Store(archive); }

// With nextSwitch at 0 and the state hidden, the first Advance that lifts the local time above 0
// begins a fade-in, without an initial hidden wait.
void KVI_RandomTimeLine::Reset() {
    KVI_Timing::Reset();
    nextSwitch = 0.0f;
    fadeRate = 0.0f;
    state = TimeLineHidden;
    // Drawn before the shown phase begins, so that GetPeriod can count it during the hidden time
    // and the fade-in.
    pendingShown = shownRange.RandomValue();
}

float KVI_RandomTimeLine::Advance(float now) {
    ClockStep(now);
    const float t = localTime;
    if (t > nextSwitch) {
        // A state whose time is over passes to the next; the shown and hidden times may be
        // over at once (zero durations), the fades always stop the walk.
        bool walking = true;
        // At most two changes happen per call, because entering either fade ends the loop even if
        // that fade's time is already over.
        while (walking) {
            switch (state) {
                case TimeLineFadingIn:
                    state = TimeLineShown;
                    fade = 1.0f;
                    fadeRate = 0.0f;
                    // Switch times add up from the previous switch, not from t, so a late call
                    // does not shift the schedule: a switch due at 2.0 but seen at 2.1, with 1 s
                    // shown, still ends at 3.0.
                    nextSwitch += pendingShown;
                    walking = t >= nextSwitch;
                    break;
                case TimeLineShown:
                    state = TimeLineFadingOut;
                    fade = 1.0f;
                    nextSwitch += fadeOutTime.Derived();
                    // The shown and hidden phases leave the rate at 0, so a zero fade-out gives
                    // fade 0 at once and a zero fade-in gives 1.
                    if (fadeOutTime.Derived() != 0.0f) fadeRate = 1.0f / fadeOutTime.Derived();
                    walking = false;
                    break;
                case TimeLineFadingOut:
                    state = TimeLineHidden;
                    fade = 0.0f;
                    fadeRate = 0.0f;
                    nextSwitch += hiddenRange.RandomValue();
                    pendingShown = shownRange.RandomValue();
                    walking = t >= nextSwitch;
                    break;
                default:  // hidden
                    state = TimeLineFadingIn;
                    fade = 0.0f;
                    nextSwitch += fadeInTime.Derived();
                    if (fadeInTime.Derived() != 0.0f) fadeRate = 1.0f / fadeInTime.Derived();
                    walking = false;
                    break;
            }
        }
    }
    // A zero fade time keeps the previous rate; the fade is held inside 0..1 all the same.
    if (state == TimeLineFadingIn) fade = Clamp01(1.0f - (nextSwitch - t) * fadeRate);
    // The time left sets the fade: a 0.5 s fade has rate 2, so 0.1 s before its end a fade-out
    // stands at 0.2 and a fade-in at 0.8.
    if (state == TimeLineFadingOut) fade = Clamp01((nextSwitch - t) * fadeRate);
    return t;
}

float KVI_RandomTimeLine::GetPhaseProgress() const {
    if (state != TimeLineShown || pendingShown == 0.0f) return 0.0f;
    // Elapsed share of the shown phase: 2 s shown with 0.5 s left gives 0.75.
    return 1.0f - (nextSwitch - localTime) / pendingShown;
}

// Length of one appearance, from the start of the fade-in to the end of the fade-out; hidden time
// is not counted.
float KVI_RandomTimeLine::GetPeriod() const {
    return fadeOutTime.Derived() + fadeInTime.Derived() + pendingShown;
}

void KVI_RandomTimeLine::InitFromDefaults(const KVI_SmartTiming& timing) {
    fadeInTime.SetValue(Hundredths(timing.defaultFadeIn));
    fadeOutTime.SetValue(Hundredths(timing.defaultFadeOut));
    shownRange.high.SetValue(Hundredths(timing.defaultOn));
    // Both ends become equal, so the shown range has no width; hiddenRange keeps its values.
    shownRange.low.SetValue(shownRange.high.value);
}

// ---- Manual -----------------------------------------------------------------------------

KVI_ManualTimeLine::KVI_ManualTimeLine() {
    state = TimeLineHidden;
    fade = 0.0f;
}

bool KVI_ManualTimeLine::Load(VX_IOF_Archive& archive, int) {
    ReadAnnounced(archive, period);
    intervals.Read(archive);
    LoadTimingSection(archive);
    return true;
}

void KVI_ManualTimeLine::Store(VX_IOF_Archive& archive) const { KVI_Timing::Store(archive); }

float KVI_ManualTimeLine::Advance(float now) {
    ClockStep(now);
    // The position moves by the step and folds into the period: with a period of 10 s, 9.9 plus
    // 0.2 continues at 0.1.
    const double p = period.Derived();
    // Without a period there is nothing to fold by: the intervals are passed through once.
    position = p > 0.0 ? float(std::fmod(double(position) + double(step), p)) : position + step;
    const TimeInterval* interval = intervals.FirstEndingAtOrAfter(position);
    // An interval at most 3 s ahead passes this test: at position 5 one starting at 7 is still
    // hidden, but GetPeriod already returns its length. One starting at 9 leaves the length at 0.
    if (!interval || interval->start > position + 3.0f) {
        state = TimeLineHidden;
        fade = 0.0f;
        intervalLength = 0.0f;
        return position;
    }
    found = *interval;
    if (position < found.start || position > found.end) {
        state = TimeLineHidden;
        fade = 0.0f;
    } else if (position < found.fadeInEnd) {
        state = TimeLineFadingIn;
        fade = (position - found.start) / (found.fadeInEnd - found.start);
    } else if (position < found.fadeOutStart) {
        state = TimeLineShown;
        fade = 1.0f;
    } else {
        state = TimeLineFadingOut;
        // An interval that ends where it starts fading out is over at its end.
        float span = found.end - found.fadeOutStart;
        fade = span > 0.0f ? 1.0f - (position - found.fadeOutStart) / span : 0.0f;
    }
    intervalLength = found.end - found.start;
    return position;
}

void KVI_ManualTimeLine::Reset() {
    KVI_Timing::Reset();
    state = TimeLineHidden;
    fade = 0.0f;
    intervalLength = 0.0f;
    position = 0.0f;
}

float KVI_ManualTimeLine::GetPhaseProgress() const {
    if (state != TimeLineShown) return 0.0f;
    // The shown state is set only for a position from fadeInEnd up to but not including
    // fadeOutStart, so the divisor is positive. With 3 and 7 as those bounds, position 4 gives
    // 0.25.
    return 1.0f - (found.fadeOutStart - position) / (found.fadeOutStart - found.fadeInEnd);
}

void KVI_ManualTimeLine::SetPeriod(unsigned int raw) { period.SetValue(raw); }

// ---- Depended ---------------------------------------------------------------------------

KVI_DependedTimeLine::KVI_DependedTimeLine() : masterGuid(GUID{}) {
    startOnMasterChange.Attach(masterGuid, this);
    state = TimeLineHidden;
}

bool KVI_DependedTimeLine::Load(VX_IOF_Archive& archive, int version) {
    GUID guid{};
    archive.ReadGuid(guid);
    masterGuid.AssignValue(guid);  // the master is looked up when the time line starts
    // Below version 2 only the GUID is stored: the line mirrors its master, and the delay, shown
    // and fade values stay as they were.
    if (version >= 2) {
        followMode.value = archive.ReadLong();
        delayRange.low.value = archive.ReadUInt();
        delayRange.high.value = archive.ReadUInt();
        shownRange.low.value = archive.ReadUInt();
        shownRange.high.value = archive.ReadUInt();
        ReadAnnounced(archive, fadeInTime);
        ReadAnnounced(archive, fadeOutTime);
    } else {
        followMode.SetValue(0);
    }
    LoadTimingSection(archive);
    return true;
}

void KVI_DependedTimeLine::Store(VX_IOF_Archive& archive) const { KVI_Timing::Store(archive); }

void KVI_DependedTimeLine::Start() {
    masterDocument = GetCurrentDocument();
    KVI_RenderObj* master = FindRenderObjectIn(masterDocument, masterGuid.value);
    hasMaster = master && master->GetTiming();
    armed = false;
    // A master that is already visible now counts as newly appeared at the next Advance, so in
    // mode 1 it still opens a window.
    lastMasterState = TimeLineHidden;
}

const KVI_Timing* KVI_DependedTimeLine::MasterLine() const {
    if (!hasMaster || following) return nullptr;
    KVI_RenderObj* master = FindRenderObjectIn(masterDocument, masterGuid.value);
    KVI_SmartTiming* timing = master ? master->GetTiming() : nullptr;
    return timing ? timing->current.Get() : nullptr;
}

// Only mode 1 does work here. ClockStep is not called, so speed has no influence on the window.
float KVI_DependedTimeLine::Advance(float now) {
    const KVI_Timing* master = MasterLine();
    if (followMode.value == 1 && master) {
        windowClock = now;
        // While this is set MasterLine returns null, so a chain that leads back here reads this
        // line as hidden and the recursion ends.
        following = true;
        int masterState = master->GetState();
        following = false;
        // Only a change from hidden to visible opens a window, and not while one is running. At
        // now = 10 with delay 1, fade-in 0.5, shown 2 and fade-out 0.5, the marks are 11, 11.5,
        // 13.5 and 14.
        if (!armed && masterState != TimeLineHidden && lastMasterState == TimeLineHidden) {
            armed = true;
            fadeInStart = now + delayRange.RandomValue();
            shownStart = fadeInStart + fadeInTime.Derived();
            fadeOutStart = shownStart + shownRange.RandomValue();
            windowEnd = fadeOutStart + fadeOutTime.Derived();
        } else if (armed && now > windowEnd) {
            armed = false;
        }
        lastMasterState = masterState;
    }
    return now;
}

float KVI_DependedTimeLine::GetFade() const {
    const KVI_Timing* master = MasterLine();
    if (!master) return 0.0f;
    if (followMode.value == 0) {
        following = true;
        float f = master->GetFade();
        following = false;
        return f;
    }
    // The marks are tested from last to first with strict comparisons, so a phase of zero length
    // is never entered and never divided by. With fade-out from 13.5 to 14, a clock of 13.75 gives
    // 0.5.
    const float w = windowClock;
    if (w > windowEnd) return 0.0f;
    if (w > fadeOutStart) return 1.0f - (w - fadeOutStart) / (windowEnd - fadeOutStart);
    if (w > shownStart) return 1.0f;
    if (w > fadeInStart) return (w - fadeInStart) / (shownStart - fadeInStart);
    return 0.0f;
}

int KVI_DependedTimeLine::GetState() const {
    const KVI_Timing* master = MasterLine();
    if (!master) return TimeLineHidden;
    if (followMode.value == 0) {
        following = true;
        int s = master->GetState();
        following = false;
        return s;
    }
    // These comparisons mirror those in GetFade; change both together, or state and fade will
    // disagree.
    const float w = windowClock;
    if (w > windowEnd) return TimeLineHidden;
    if (w > fadeOutStart) return TimeLineFadingOut;
    if (w > shownStart) return TimeLineShown;
    if (w > fadeInStart) return TimeLineFadingIn;
    return TimeLineHidden;
}
