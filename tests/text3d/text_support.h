// Shared pieces of the text tests: a time line whose state and fade the test sets, and the
// archive of one object written by the text writers.
#pragma once

#include <memory>
#include <vector>

#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/scene_objects/text3d.h"

namespace text_test {

class FixedTimeLine final : public KVI_Timing {
public:
    FixedTimeLine(int shownState, float fadeValue) { Set(shownState, fadeValue); }
    void Set(int shownState, float fadeValue) {
        state = shownState;
        fade = fadeValue;
    }
    float Advance(float now) override { return now; }
};

// Reads the bytes as one scene object; null when it does not load.
template <class T>
std::unique_ptr<T> ReadAs(const std::vector<std::uint8_t>& bytes, bool* failed = nullptr) {
    MemoryArchive archive(bytes.data(), bytes.size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    if (failed) *failed = archive->Failed();
    if (!item) return nullptr;
    T* typed = dynamic_cast<T*>(item.get());
    if (!typed) return nullptr;
    item.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace text_test
