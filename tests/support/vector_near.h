// The vector comparison of the tests: each component of a within the tolerance of b's.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3dx9/d3dx9math.h"

namespace test_support {

inline void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace test_support
