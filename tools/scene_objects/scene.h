// Field writers for the sections every scene object ends with: the object's name and
// parallax, its data section with the GUID, and its timing.
#pragma once

#include <string>

#include "tools/ArchiveWriter.h"

namespace tools::scene_objects {

// The object's base sections: name, parallax, the data section with its GUID and a continuous
// time line (the object is always on).
inline ArchiveWriter& ObjectSection(ArchiveWriter& w, const std::u16string& name = u"effect",
                                    const GUID& id = GUID{0x1234, 5, 6, {1, 2, 3, 4, 5, 6, 7, 8}},
                                    std::uint32_t parallaxRaw = 100) {
    w.Header("VX_ABObj_Constructor", 4).WString(name).UInt(parallaxRaw);
    w.Header("KVI_RenderObjData", 1).Guid(id);
    return w.Header("KVI_SmartTiming", 1)
        .Long(0)
        .Long(0)
        .Long(0)
        .Header("KVI_ContinuesTimeLine", 1)
        .Header("KVI_Timing", 1);
}

}  // namespace tools::scene_objects
