#include "scene/PerlinNoise.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// The lattice hash written out in 64-bit arithmetic reduced to 32 bits at each step.
double ReferenceNoise(long long n) {
    const unsigned long long m = 0xFFFFFFFFull;
    unsigned long long u = static_cast<unsigned long long>(n) & m;
    u = ((u << 13) & m) ^ u;
    const unsigned long long inner = (u * u % (m + 1) * 15731 + 789221) & m;
    const unsigned long long v = ((u * inner) % (m + 1) + 1376312589) & 0x7FFFFFFF;
    return 1.0 - static_cast<double>(v) / 1073741824.0;
}

double S(int a, int b) {
    auto n = [](int x, int y) { return IntegerNoise(x + 57 * y); };
    return (n(a - 1, b - 1) + n(a + 1, b - 1) + n(a - 1, b + 1) + n(a + 1, b + 1)) / 16 +
           (n(a - 1, b) + n(a + 1, b) + n(a, b - 1) + n(a, b + 1)) / 8 + n(a, b) / 4;
}

}  // namespace

TEST(PerlinNoise, IntegerNoiseWrapsInThirtyTwoBits) {
    EXPECT_EQ(IntegerNoise(0), 1.0 - 1376312589.0 / 1073741824.0);
    EXPECT_NEAR(IntegerNoise(0), -0.2818, 1e-4);
    for (int n : {1, 2, 57, -1, 123456, INT_MAX, INT_MIN}) {
        EXPECT_EQ(IntegerNoise(n), ReferenceNoise(n)) << n;
        EXPECT_GT(IntegerNoise(n), -1.0);
        EXPECT_LE(IntegerNoise(n), 1.0);
    }
}

TEST(PerlinNoise, OneDimensionalOctaves) {
    EXPECT_EQ(PerlinNoise1D(0, 3.7, 1.0, 0.5), 0.0);
    EXPECT_EQ(PerlinNoise1D(-3, 3.7, 1.0, 0.5), 0.0);
    EXPECT_EQ(PerlinNoise1D(1, 0.0, 1.0, 0.5), IntegerNoise(0));
    // An integer t gives the lattice value exactly (w = 0).
    EXPECT_EQ(PerlinNoise1D(1, 6.0, 2.0, 0.5), IntegerNoise(3));
    // t = -0.5 truncates to 0 and interpolates towards IntegerNoise(1) with f = -0.5.
    const double w = (1.0 - std::cos(-0.5 * 3.1415927)) * 0.5;
    EXPECT_EQ(PerlinNoise1D(1, -0.5, 1.0, 0.5), IntegerNoise(0) * (1 - w) + IntegerNoise(1) * w);
    // Two octaves: the second at twice the frequency with amplitude persistence.
    EXPECT_EQ(PerlinNoise1D(2, 1.0, 1.0, 0.25), IntegerNoise(1) + 0.25 * IntegerNoise(2));
    // Pure: the same inputs always give the same value.
    EXPECT_EQ(PerlinNoise1D(4, 12.34, 3.0, 0.6), PerlinNoise1D(4, 12.34, 3.0, 0.6));
    // Out-of-range and undefined t have a defined (if meaningless) result, not a fault.
    EXPECT_TRUE(std::isnan(PerlinNoise1D(1, NAN, 1.0, 0.5)));
    EXPECT_FALSE(std::isnan(PerlinNoise1D(1, 1e30, 1.0, 0.5)));
    EXPECT_TRUE(std::isnan(PerlinNoise1D(INT_MAX, 1.0, 1.0, 0.5)));
}

TEST(PerlinNoise, TwoDimensionalSampling) {
    PerlinNoise2D noise;
    noise.frequency = 1.0;
    noise.persistence = 0.5;
    EXPECT_EQ(noise.Sample(0, 0), 0.0);  // no octaves
    noise.octaves = 1;
    EXPECT_DOUBLE_EQ(noise.Sample(0, 0), S(0, 0));
    EXPECT_DOUBLE_EQ(SmoothedNoise2D(0, 0), S(0, 0));
    EXPECT_DOUBLE_EQ(SmoothedNoise2D(2, 0), S(2, 0));
    // Half-way the ease weights are 0.5 each.
    EXPECT_DOUBLE_EQ(SmoothedNoise2D(0.5, 0), (S(0, 0) + S(1, 0)) / 2);
    // Sample turns (x, y) into (f y + seed, f x + seed).
    noise.seed = 3;
    noise.frequency = 2.0;
    EXPECT_DOUBLE_EQ(noise.Sample(1, 0), SmoothedNoise2D(3, 5));
    noise.octaves = 2;
    EXPECT_DOUBLE_EQ(noise.Sample(1, 0), SmoothedNoise2D(3, 5) + 0.5 * SmoothedNoise2D(3, 7));
    EXPECT_EQ(noise.Sample(0.3, 0.7), noise.Sample(0.3, 0.7));
    // A huge octave count ends once the frequency overflows.
    noise.octaves = INT_MAX;
    EXPECT_TRUE(std::isnan(noise.Sample(0.3, 0)));
}
