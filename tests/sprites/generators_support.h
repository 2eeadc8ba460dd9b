// What the generator tests share with or without a device: the 15-bit generator by its
// formula, a time line with a fade the test sets, and a generator record read back whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "scene/KVI_Timing.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/support/fade_line.h"
#include "tools/ArchiveWriter.h"

namespace generators_test {

// The 15-bit generator by its formula, to know the draws a process makes.
struct Lcg {
    std::uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
    float Uniform() { return float(Next()) / 32767.0f; }
};

using test_support::FadeLine;

// The record the writer holds, read through the scene-object registry: the stream must not
// fail and must be read to its end; null when it is not a T.
template <class T>
std::unique_ptr<T> ReadRecord(const tools::ArchiveWriter& w) {
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    EXPECT_FALSE(archive->Failed()) << archive->Error();
    EXPECT_EQ(archive->Remaining(), 0u);
    T* typed = dynamic_cast<T*>(item.get());
    if (typed) item.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace generators_test
