// Writers of the time lines other than the always-shown one, and of the object's base sections
// over such a time line: a periodic time line shows the object in fixed intervals of a period
// that repeats for ever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ArchiveWriter.h"

namespace tools::scene_objects {

// One showing within the period, in seconds from the period's start: shown from `start`
// (fading in until `fadeInEnd`), fading out from `fadeOutStart`, hidden after `end`.
struct ShownInterval {
    float start = 0, end = 1, fadeInEnd = 0, fadeOutStart = 1;
};

struct PeriodicTimeLineFields {
    std::uint32_t periodRaw = 400;  // hundredths of a second
    std::vector<ShownInterval> intervals{ShownInterval{}};
};

// "KVI_ManualTimeLine": the period, the intervals, then the time-line base section.
inline ArchiveWriter& WritePeriodicTimeLine(ArchiveWriter& w, const PeriodicTimeLineFields& f) {
    w.Header("KVI_ManualTimeLine", 1).UInt(f.periodRaw).Int(std::int32_t(f.intervals.size()));
    for (const ShownInterval& i : f.intervals)
        w.Float(i.start).Float(i.end).Float(i.fadeInEnd).Float(i.fadeOutStart);
    return w.Header("KVI_Timing", 1);
}

// The object's base sections as ObjectSection writes them, with timing mode 2 on the periodic
// time line.
inline ArchiveWriter& PeriodicObjectSection(ArchiveWriter& w, const PeriodicTimeLineFields& line,
                                            const std::u16string& name = u"effect",
                                            const GUID& id = GUID{0x1235, 5, 6,
                                                                  {1, 2, 3, 4, 5, 6, 7, 8}}) {
    w.Header("VX_ABObj_Constructor", 4).WString(name).UInt(100);
    w.Header("KVI_RenderObjData", 1).Guid(id);
    w.Header("KVI_SmartTiming", 1).Long(2).Long(0).Long(0);
    return WritePeriodicTimeLine(w, line);
}

}  // namespace tools::scene_objects
