// What the sound-object and playlist tests share: WAV files composed chunk by chunk.
#pragma once

#include "tests/support/wave_file.h"

namespace testing_sound {

using test_support::MakeWave;
using test_support::WaveSpec;

}  // namespace testing_sound
