// KVI_Timing: a time line turning the slide clock into a visibility state and a fade value
// from 0 to 1. Four kinds: always shown (continuous), shown and hidden at random with
// linear fades (random), shown in fixed intervals of a repeating period (manual), and
// following another object's time line (depended).
#pragma once

#include <vector>

#include "platform/com/com.h"
#include "scene/IntervalSet.h"
#include "scene/MediaControl.h"
#include "scene/MediaParam.h"
#include "scene/ParamPair.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_IOF_Item.h"

class KVI_SmartTiming;
class KVI_DocResManager;

enum TimeLineState : int {
    TimeLineShown = 0,
    TimeLineHidden = 1,
    TimeLineFadingIn = 2,
    TimeLineFadingOut = 3
};
enum TimingMode : int {
    TimingContinuous = 0,
    TimingRandom = 1,
    TimingManual = 2,
    TimingDepended = 3
};

class KVI_Timing : public VX_IOF_Item {
public:
    KVI_Timing() = default;
    KVI_Timing(const KVI_Timing&) = delete;
    KVI_Timing& operator=(const KVI_Timing&) = delete;

    void Store(VX_IOF_Archive& archive) const override;
    virtual void Start() {}
    // Advances to the slide clock `now` (seconds); the result is not used by callers.
    virtual float Advance(float now);
    virtual void Reset();
    virtual float GetFade() const { return fade; }
    virtual float GetPhaseProgress() const { return 0.0f; }
    virtual float GetPeriod() const { return 0.0f; }
    virtual int GetState() const { return state; }
    virtual void Reserved(int, int, int) {}
    virtual void SetPeriod(unsigned int raw) {}
    virtual void InitFromDefaults(const KVI_SmartTiming& timing) {}

    float LocalTime() const { return localTime; }
    float LastStep() const { return step; }

    MediaSpeedParam speed;

protected:
    // The clock step shared by the time lines: the time since the last clock (0 when the
    // clock went backwards), at most 0.2 s, times the speed, added to the local time.
    void ClockStep(float now);
    // The "KVI_Timing" section after a time line's own fields (no fields of its own).
    static void LoadTimingSection(VX_IOF_Archive& archive);

    int state = TimeLineShown;
    float fade = 1.0f;
    float step = 0.0f;
    float localTime = 0.0f;
    float lastClock = 0.0f;
};

class KVI_ContinuesTimeLine final : public KVI_Timing {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
};

class KVI_RandomTimeLine final : public KVI_Timing {
public:
    KVI_RandomTimeLine();
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    float Advance(float now) override;
    void Reset() override;
    float GetPhaseProgress() const override;
    float GetPeriod() const override;
    void InitFromDefaults(const KVI_SmartTiming& timing) override;

    ParamPair hiddenRange{100, 100};
    ParamPair shownRange{100, 100};
    TimeParam fadeInTime{50};
    TimeParam fadeOutTime{50};

    float NextSwitch() const { return nextSwitch; }

private:
    float nextSwitch = 0.0f;
    float fadeRate = 0.0f;
    float pendingShown = 0.0f;
};

class KVI_ManualTimeLine final : public KVI_Timing {
public:
    KVI_ManualTimeLine();
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    float Advance(float now) override;
    void Reset() override;
    float GetPhaseProgress() const override;
    float GetPeriod() const override { return intervalLength; }
    void SetPeriod(unsigned int raw) override;

    float Position() const { return position; }

    TimeParam period{1000};
    IntervalSet intervals;

private:
    float intervalLength = 0.0f;
    float position = 0.0f;
    // The interval the position was found in last, for the phase progress.
    TimeInterval found{};
};

class KVI_DependedTimeLine final : public KVI_Timing {
public:
    KVI_DependedTimeLine();
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    void Start() override;
    float Advance(float now) override;
    float GetFade() const override;
    int GetState() const override;

    MediaParamT<GUID> masterGuid;
    MediaParamT<int> followMode{0};
    ParamPair delayRange{0, 0};
    ParamPair shownRange{100, 100};
    TimeParam fadeInTime{50};
    TimeParam fadeOutTime{50};

private:
    // The master's current time line, or null without a master (or while a chain of
    // depended time lines that leads back here is being followed). The master is looked up
    // by GUID in the document it was found in at Start each time, so a master whose render
    // object has gone answers null rather than leaving a pointer to freed memory.
    const KVI_Timing* MasterLine() const;

    SmartCalbackCtrl<KVI_DependedTimeLine> startOnMasterChange{&KVI_DependedTimeLine::Start};
    float fadeInStart = 0.0f, shownStart = 0.0f, fadeOutStart = 0.0f, windowEnd = 0.0f;
    bool armed = false;
    float windowClock = 0.0f;
    bool hasMaster = false;                             // a master was found at Start
    const KVI_DocResManager* masterDocument = nullptr;  // the document it was found in
    int lastMasterState = TimeLineHidden;
    mutable bool following = false;  // guards GetFade/GetState against master loops
};
