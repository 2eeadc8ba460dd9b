#include "scene/IntervalSet.h"

#include <algorithm>

#include "scene/VX_IOF_Archive.h"

// a lies before b when a ends before b starts; intervals that neither precede nor follow
// each other overlap and count as the same place in the set.
bool IntervalSet::Insert(const TimeInterval& interval) {
    auto at = std::lower_bound(
        intervals.begin(), intervals.end(), interval,
        [](const TimeInterval& held, const TimeInterval& x) { return held.end < x.start; });
    if (at != intervals.end() && !(interval.end < at->start)) return false;
    intervals.insert(at, interval);
    return true;
}

const TimeInterval* IntervalSet::FirstEndingAtOrAfter(float t) const {
    auto at = std::lower_bound(intervals.begin(), intervals.end(), t,
                               [](const TimeInterval& held, float v) { return held.end < v; });
    return at == intervals.end() ? nullptr : &*at;
}

void IntervalSet::Read(VX_IOF_Archive& archive) {
    intervals.clear();
    const std::int32_t count = archive.ReadCount(16);
    for (std::int32_t i = 0; i < count; ++i) {
        TimeInterval interval;
        interval.start = archive.ReadFloat();
        interval.end = archive.ReadFloat();
        interval.fadeInEnd = archive.ReadFloat();
        interval.fadeOutStart = archive.ReadFloat();
        Insert(interval);
    }
}
