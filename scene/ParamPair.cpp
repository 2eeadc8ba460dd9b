#include "scene/ParamPair.h"

#include <cstdint>

#include "platform/win32/crt_random.h"

float ParamPair::RandomValue() const {
    std::uint32_t v = low.value;
    if (low.value < high.value) {
        // In 64 bits: the full range 0 .. 0xFFFFFFFF has 2^32 values, which 32 bits cannot count.
        const std::uint64_t span = std::uint64_t(high.value) - low.value + 1;
        const int draw = platform::Rand();
        v = low.value + static_cast<std::uint32_t>(static_cast<std::uint64_t>(draw) % span);
    }
    return static_cast<float>(v) * 0.01f;
}
