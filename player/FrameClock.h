// QueryFrameClock: the player's one clock, seconds since the saver loop started and since the
// previous frame, on the performance counter (or the millisecond timer where there is none).
#pragma once

#include <cstdint>

enum TimerCommand : int {
    TimerStart = 1,            // restarts the clock; returns 0
    TimerAbsoluteTime = 4,     // seconds since the counter's origin
    TimerApplicationTime = 5,  // seconds since the start command
    TimerElapsedTime = 6,      // seconds since the previous elapsed-time query (or the start)
};

// Where the clock reads the time; the process-wide clock reads the system's counters.
class FrameClockSource {
public:
    // Counts per second, or false when the system has no high-resolution counter.
    virtual bool Frequency(std::int64_t* countsPerSecond) = 0;
    virtual std::int64_t Counter() = 0;
    // The millisecond timer, wrapping at 2^32.
    virtual std::uint32_t Milliseconds() = 0;

protected:
    ~FrameClockSource() = default;
};

// The clock's state. Neither reading goes backwards: a counter that steps back reads as the
// latest value seen, and the millisecond timer is followed across its wrap.
class FrameClock {
public:
    explicit FrameClock(FrameClockSource& source) : source(source) {}

    // Any command other than the four above returns -1 and changes nothing.
    float Query(int command);

private:
    std::int64_t Now(int command);

    FrameClockSource& source;
    bool initialised = false;
    bool usesCounter = false;
    std::int64_t frequency = 0;
    std::int64_t baseTime = 0;
    std::int64_t stopTime = 0;
    std::int64_t lastElapsedTime = 0;
    bool stopped = true;
    // The latest reading, in counts (or milliseconds since the first reading for the timer).
    std::int64_t latest = 0;
    bool haveReading = false;
    std::uint32_t lastMilliseconds = 0;
};

// The process-wide clock on the system's counters.
float QueryFrameClock(int command);
