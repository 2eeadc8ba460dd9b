// Value noise in one and two dimensions: pure functions of their inputs (no random state), so
// an animation driven by time replays identically. PerlinNoise2D is the settings record of the
// two-dimensional sampler that the particle code owns and shares.
#pragma once

#include <cstdint>

// The lattice hash, in (-1, 1]: 32-bit wrap-around arithmetic.
double IntegerNoise(std::int32_t n);

// Sum over the octaves i < octaves of persistence^i * the cosine-interpolated lattice noise at
// 2^i * x / period; 0 without octaves.
double PerlinNoise1D(int octaves, double x, double period, double persistence);

// The smoothed lattice noise, interpolated with 3t^2 - 2t^3 between the four lattice points
// around (u, v).
double SmoothedNoise2D(double u, double v);

struct PerlinNoise2D {
    // Octave sum of SmoothedNoise2D(f * y + seed, f * x + seed) * a, f doubling and a scaled by
    // the persistence from one octave to the next; 0 without octaves. The amplitude is applied
    // by the callers.
    double Sample(double x, double y) const;

    double persistence = 0.0;
    double frequency = 0.0;
    double amplitude = 0.0;
    std::int32_t octaves = 0;
    std::int32_t seed = 0;
};
