// The check the record tests make of a record cut short: read from exactly the bytes left (so
// that a read past them is caught under the sanitizers), it gives no object.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

namespace test_support {

// The lengths from `first` on, `step` apart, below `end`.
inline std::vector<std::size_t> CutsEvery(std::size_t end, std::size_t step, std::size_t first = 1) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = first; cut < end; cut += step) cuts.push_back(cut);
    return cuts;
}

// The record cut at each of the lengths gives no object.
inline void ExpectCutsGiveNoObject(const tools::ArchiveWriter& whole,
                                   const std::vector<std::size_t>& cuts) {
    for (std::size_t cut : cuts) {
        ASSERT_LT(cut, whole.Size());
        const std::vector<std::uint8_t> bytes(whole.Data().begin(), whole.Data().begin() + cut);
        MemoryArchive archive(bytes.data(), bytes.size());
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        EXPECT_FALSE(item) << "a record cut at " << cut << " of " << whole.Size();
    }
}

}  // namespace test_support
