// The system's one 15-bit random generator: state = state * 214013 + 2531011, value =
// (state >> 16) & 0x7FFF, state 1 at start. Every random draw of the scene goes through it,
// so a scene repeats its pattern; the C library's rand() is never used.
#pragma once

#include <cstdint>

namespace platform {

constexpr int RandMax = 0x7FFF;

int Rand();                         // 0 ... 32767
void SeedRand(std::uint32_t seed);  // the generators that repeat a pattern reseed it
std::uint32_t RandState();          // for tests that check how many draws were made

}  // namespace platform
