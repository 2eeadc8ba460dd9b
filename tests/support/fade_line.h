// FadeLine: a time line whose fade the test sets, for objects that scale what they draw by
// their time line's fade.
#pragma once

#include "scene/KVI_Timing.h"

namespace test_support {

class FadeLine final : public KVI_Timing {
public:
    explicit FadeLine(float f) : f(f) {}
    float GetFade() const override { return f; }
    float f;
};

}  // namespace test_support
