#include "scene/PerlinNoise.h"

#include <cmath>

#include "scene/NumericConvert.h"

namespace {

// base^exponent by repeated squaring.
double PowerBySquaring(double base, int exponent) {
    double result = 1.0;
    while (exponent > 0) {
        if (exponent & 1) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// The lattice index (a + da) + 57 (b + db), in wrap-around arithmetic.
std::int32_t Lattice(std::int32_t a, std::int32_t b, std::int32_t da, std::int32_t db) {
    const std::uint32_t ua = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(da);
    const std::uint32_t ub = static_cast<std::uint32_t>(b) + static_cast<std::uint32_t>(db);
    return static_cast<std::int32_t>(ua + ub * 57u);
}

double Smoothed(std::int32_t a, std::int32_t b) {
    const double corners = IntegerNoise(Lattice(a, b, -1, -1)) +
                           IntegerNoise(Lattice(a, b, 1, -1)) + IntegerNoise(Lattice(a, b, -1, 1)) +
                           IntegerNoise(Lattice(a, b, 1, 1));
    const double sides = IntegerNoise(Lattice(a, b, -1, 0)) + IntegerNoise(Lattice(a, b, 1, 0)) +
                         IntegerNoise(Lattice(a, b, 0, -1)) + IntegerNoise(Lattice(a, b, 0, 1));
    const double centre = IntegerNoise(Lattice(a, b, 0, 0));
    return corners / 16.0 + sides / 8.0 + centre / 4.0;
}

std::int32_t Next(std::int32_t k) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) + 1u);
}

double Ease(double t) { return 3.0 * t * t - 2.0 * t * t * t; }

}  // namespace

double IntegerNoise(std::int32_t n) {
    std::uint32_t u = static_cast<std::uint32_t>(n);
    u = (u << 13) ^ u;
    const std::uint32_t v = (u * (u * u * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return 1.0 - static_cast<double>(v) / 1073741824.0;
}

double PerlinNoise1D(int octaves, double x, double period, double persistence) {
    // From octave 1024 on the frequency 2^i is infinite and every sum is NaN: the loop stops
    // there with that result, so a huge octave count cannot stall the caller.
    if (octaves > 1025) octaves = 1025;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        const double frequency = PowerBySquaring(2.0, i);
        const double amplitude = PowerBySquaring(persistence, i);
        const double t = frequency * x / period;
        const std::int32_t k = TruncToInt(t);
        const double f = t - k;
        const double w = (1.0 - std::cos(f * 3.1415927)) * 0.5;
        total += amplitude * (IntegerNoise(k) * (1.0 - w) + IntegerNoise(Next(k)) * w);
    }
    return total;
}

double SmoothedNoise2D(double u, double v) {
    const std::int32_t i = TruncToInt(u);
    const std::int32_t j = TruncToInt(v);
    const double fu = u - i;
    const double fv = v - j;
    const double left = Ease(1.0 - fu);
    const double right = Ease(fu);
    const double lower = Smoothed(i, j) * left + Smoothed(Next(i), j) * right;
    const double upper = Smoothed(i, Next(j)) * left + Smoothed(Next(i), Next(j)) * right;
    return lower * Ease(1.0 - fv) + upper * Ease(fv);
}

double PerlinNoise2D::Sample(double x, double y) const {
    if (octaves <= 0) return 0.0;
    double f = frequency;
    double a = 1.0;
    double total = 0.0;
    for (std::int32_t i = 0; i < octaves; ++i) {
        // An infinite frequency makes this and every later term NaN; at frequency 0 the noise is
        // one finite value, so a zero amplitude adds nothing more. Either way the sum is final,
        // and a huge octave count ends early.
        if (!std::isfinite(f)) return std::nan("");
        if (f == 0.0 && a == 0.0) break;
        total += SmoothedNoise2D(f * y + seed, f * x + seed) * a;
        f *= 2.0;
        a *= persistence;
    }
    return total;
}
