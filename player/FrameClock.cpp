/*
 * Turns raw counter or millisecond readings into seconds for the four timer commands. Query picks
 * the time source once, on the first valid command, then takes a reading from Now and measures it
 * against the start or the previous elapsed query. All state is kept in integer counts and becomes
 * floating point only in the result.
 */
#include "player/FrameClock.h"

#include "platform/win32/clock.h"

std::int64_t FrameClock::Now(int command) {
    if (stopTime != 0 && command != TimerStart && command != TimerAbsoluteTime) return stopTime;
    std::int64_t now;
    if (usesCounter) {
        now = source.Counter();
    } else {
        // Whole milliseconds accumulated from the first reading, by wrap-safe differences.
        const std::uint32_t ms = source.Milliseconds();
        // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 it gives 0x20, or 32 ms.
        now = haveReading ? latest + std::int64_t(std::uint32_t(ms - lastMilliseconds)) : 0;
        lastMilliseconds = ms;
    }
    if (haveReading && now < latest) now = latest;
    latest = now;
    haveReading = true;
    return now;
}

float FrameClock::Query(int command) {
    if (command != TimerStart && command != TimerAbsoluteTime && command != TimerApplicationTime &&
        command != TimerElapsedTime)
        return -1.0f;
    if (!initialised) {
        initialised = true;
        usesCounter = source.Frequency(&frequency) && frequency > 0;
        // Timer readings are in milliseconds, so 1000 counts make a second.
        if (!usesCounter) frequency = 1000;
    }
    const std::int64_t now = Now(command);
    const double perSecond = double(frequency);
    switch (command) {
        case TimerStart:
            // On the first start stopTime is 0, so baseTime becomes now and application time
            // counts from here. A further start finds stopped false and resets only the elapsed
            // mark.
            if (stopped) baseTime += now - stopTime;
            lastElapsedTime = now;
            stopTime = 0;
            stopped = false;
            return 0.0f;
        case TimerAbsoluteTime:
            return float(double(now) / perSecond);
        case TimerApplicationTime:
            // Subtracting in integers and dividing in double keeps small steps exact until the
            // final narrowing to float.
            return float(double(now - baseTime) / perSecond);
        default: {
            const double elapsed = double(now - lastElapsedTime) / perSecond;
            lastElapsedTime = now;
            return float(elapsed);
        }
    }
}

namespace {

class SystemClockSource final : public FrameClockSource {
public:
    bool Frequency(std::int64_t* countsPerSecond) override {
        LARGE_INTEGER f{};
        if (!QueryPerformanceFrequency(&f)) return false;
        *countsPerSecond = f.QuadPart;
        return true;
    }
    std::int64_t Counter() override {
        LARGE_INTEGER c{};
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }
    std::uint32_t Milliseconds() override { return timeGetTime(); }
};

}  // namespace

float QueryFrameClock(int command) {
    // The source is constructed before the clock, which keeps a reference to it.
    static SystemClockSource source;
    static FrameClock clock(source);
    return clock.Query(command);
}
