// IntervalSet: time intervals kept in order of time, none overlapping another. An interval
// that overlaps one already held is not inserted (the first one read wins). Used by the
// manual time line and the legacy timing record, whose archives store such sets.
#pragma once

#include <cstddef>
#include <vector>

class VX_IOF_Archive;

// Seconds within a period: the interval, the end of its fade-in and the start of its fade-out.
struct TimeInterval {
    float start = 0.0f;
    float end = 0.0f;
    float fadeInEnd = 0.0f;
    float fadeOutStart = 0.0f;
};

class IntervalSet {
public:
    // Inserts the interval unless it overlaps one held; returns whether it was inserted.
    bool Insert(const TimeInterval& interval);
    // The first interval (in time order) whose end is at or after t, or null.
    const TimeInterval* FirstEndingAtOrAfter(float t) const;
    // A 4-byte count, then four floats per interval (start, end, fade-in end, fade-out
    // start), inserted in the order read; replaces the current content.
    void Read(VX_IOF_Archive& archive);

    const std::vector<TimeInterval>& Intervals() const { return intervals; }
    std::size_t Size() const { return intervals.size(); }
    bool Empty() const { return intervals.empty(); }
    void Clear() { intervals.clear(); }

private:
    // Sorted by start; no two overlap, so they are sorted by end too.
    std::vector<TimeInterval> intervals;
};
