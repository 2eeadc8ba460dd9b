/*
 * Advances one shared 32-bit state modulo 2^32: from state 1 the first draw is 2745024 >> 16 = 41.
 */
#include "platform/win32/crt_random.h"

namespace platform {

namespace {
std::uint32_t state = 1;
}

int Rand() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFFu);
}

void SeedRand(std::uint32_t seed) { state = seed; }

std::uint32_t RandState() { return state; }

}  // namespace platform
