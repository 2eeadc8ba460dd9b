// Suspend notices from the login manager (logind's PrepareForSleep on the system bus), which
// become WM_POWERBROADCAST PBT_APMSUSPEND.
#pragma once

namespace platform::window::power {

class SleepWatcher {
public:
    // Null when there is no system bus.
    static SleepWatcher* Get();
    virtual ~SleepWatcher() = default;
    // Reads what arrived; true when the login manager announced a suspend since the last call.
    virtual bool SuspendAnnounced() = 0;
};

}  // namespace platform::window::power
