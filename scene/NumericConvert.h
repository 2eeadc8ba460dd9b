// Numeric conversions shared by the scene: float-to-integer conversions with a defined result
// for every input (every conversion of a computed float that can leave the int range goes
// through these), and degrees to radians as the scene computes it.
#pragma once

#include <climits>
#include <cmath>

// Truncation toward zero. NaN and values outside the int range give INT_MIN, the value the
// processor's own conversion yields there, so scenes keep the results they were made with.
inline int TruncToInt(float v) {
    if (v >= -2147483648.0f && v < 2147483648.0f) return static_cast<int>(v);
    return INT_MIN;
}

inline int TruncToInt(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int>(v);
    return INT_MIN;
}

// The nearest integer in the current rounding mode: ties to even (2.5 -> 2, 3.5 -> 4).
inline int RoundToInt(float v) { return TruncToInt(std::nearbyint(v)); }

// Degrees to radians in single precision, multiplication first: degrees * 3.1415927 / 180.
inline float DegreesToRadians(float degrees) { return degrees * 3.1415927f / 180.0f; }
