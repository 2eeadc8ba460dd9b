// What the particle-engine tests share: a transform that records its calls and answers as told,
// matrix and vector comparisons, the random generator's next values without drawing them, and
// an object stored and read back through the archive.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "particles/engine/TransformParticle.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"
#include "tests/support/vector_near.h"

namespace engine_test {

class Probe : public KVI_PtclTransform {
public:
    explicit Probe(bool result = true, int* calls = nullptr) : result(result), calls(calls) {}
    bool Apply(float dt, TransformParticle& p) override {
        if (calls) ++*calls;
        lastDt = dt;
        return result;
    }
    bool result;
    int* calls;
    float lastDt = -1.0f;
};

using test_support::ExpectNear;

inline void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = 1e-4f) {
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), eps) << r << "," << c;
}

inline D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}
inline D3DXMATRIX Scaling(float s) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, s, s, s);
    return m;
}
// Translation(-p) * Scaling(s) * Translation(p).
inline D3DXMATRIX ScalingAbout(const D3DXVECTOR3& p, float s) {
    return Translation(-p.x, -p.y, -p.z) * Scaling(s) * Translation(p.x, p.y, p.z);
}

// The values the generator will give next, computed from its state; nothing is drawn.
inline std::vector<int> NextRandoms(int n) {
    std::uint32_t state = platform::RandState();
    std::vector<int> values;
    for (int i = 0; i < n; ++i) {
        state = state * 214013u + 2531011u;
        values.push_back(int((state >> 16) & 0x7FFF));
    }
    return values;
}

inline bool Finite(const D3DXVECTOR3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The bytes read back whole through the archive's `read` (ReadObject, ReadNode, ReadTreeNode,
// ReadPhysics...), as a T: null, and a test failure, when they do not give one.
template <class T, class Read>
std::unique_ptr<T> ReadWhole(const std::vector<std::uint8_t>& bytes, Read read) {
    scene_test::Reading r(bytes);
    auto* item = std::invoke(read, *r);
    std::unique_ptr<std::remove_pointer_t<decltype(item)>> owned(item);
    T* typed = dynamic_cast<T*>(owned.get());
    EXPECT_NE(typed, nullptr) << r->Error();
    EXPECT_EQ(r->Remaining(), 0u);
    if (typed) owned.release();
    return std::unique_ptr<T>(typed);
}

// The object stored and read back whole, as ReadWhole reads it.
template <class T, class Stored, class Read>
std::unique_ptr<T> StoredAndRead(const Stored& stored, Read read) {
    scene_test::Recording rec;
    stored.Store(rec.archive);
    return ReadWhole<T>(rec.Bytes(), read);
}

}  // namespace engine_test
