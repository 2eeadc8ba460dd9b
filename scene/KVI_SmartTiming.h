// KVI_SmartTiming: a scene object's timing: its mode (the parameter this object is), the
// clock mode, the current time line and one cached time line per mode. Changing the mode
// makes that mode's time line current, creating it on first use. VX_TimeLineControl: the
// legacy timing record of older archives, converted into a time line on load.
#pragma once

#include <array>
#include <list>

#include "scene/IntervalSet.h"
#include "scene/KVI_Timing.h"
#include "scene/MediaParam.h"
#include "scene/ParamPair.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"

class KVI_SmartTiming : public VX_IOF_Item, public MediaParamT<int> {
public:
    // Flag bit that keeps the local time from following the fade.
    static constexpr int KeepLocalTimeFlag = 0x20;

    KVI_SmartTiming();
    // Copies the values and shares the time lines of the other timing.
    KVI_SmartTiming(const KVI_SmartTiming& other);
    KVI_SmartTiming& operator=(const KVI_SmartTiming&) = delete;

    void Store(VX_IOF_Archive& archive) const override;
    // The "KVI_SmartTiming" section: header, mode, clock mode, flags, then the time line as
    // an object, which becomes current (and the cached line of the mode) and is reset.
    bool Load(VX_IOF_Archive& archive);

    // A mode change makes that mode's time line current before the other controls hear of it.
    void NotifyChanged(MediaControl* source) override;
    // Makes the time line current and the cached line of the current mode.
    void SetTimeLine(KVI_Timing* timeLine);

    int Mode() const { return value; }
    KVI_Timing* Current() const { return current.Get(); }
    KVI_Timing* Cached(int mode) const;

    MediaParamT<int> clockMode{0};
    VX_SafePtr<KVI_Timing> current;
    std::array<VX_SafePtr<KVI_Timing>, 4> cache;
    int flags = 0;
    float defaultFadeIn = 0.5f;
    float defaultOn = 1.0f;
    float defaultFadeOut = 0.5f;
    std::list<float> keys;  // never filled by the player
    float lastSlideTime = 0.0f;
    float localTime = 0.0f;

private:
    void OnModeChanged();
};

// The class of time line created for each mode.
const char16_t* TimeLineClassName(int mode);

class VX_TimeLineControl : public VX_IOF_Item {
public:
    void Store(VX_IOF_Archive& archive) const override {}
    // The record's fields after its section header (the version decides the last field).
    bool Load(VX_IOF_Archive& archive, int version);
    // Reads the whole section: class name, version, then the fields.
    bool LoadSection(VX_IOF_Archive& archive);

    MediaParamT<int> mode{0};
    MediaParamT<int> clockMode{0};
    ParamPair firstRange{100, 100};
    ParamPair secondRange{100, 100};
    TimeParam firstTime{50};
    TimeParam secondTime{50};
    IntervalSet keyMap;
    TimeParam thirdTime{1000};
    std::array<std::uint32_t, 4> reserved{};
};
