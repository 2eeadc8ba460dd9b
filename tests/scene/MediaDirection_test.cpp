/*
 * Checks the angle parameters that keep vectors and matrices derived from a value in degrees.
 * Setting, copying and assigning refresh the derived data, while a direct write to the value waits
 * for Update. The tests also fix the sign conventions, which differ between the classes, and the
 * use of the random generator.
 */
#include "scene/MediaDirection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "RecordingStream.h"
#include "platform/win32/crt_random.h"
#include "scene/KVI_SmartAngle.h"

namespace {

using scene_test::Counter;

// The tolerance on x and y is needed because the cosine of 90 degrees in floats is not exactly 0;
// z and w must be exact.
void ExpectNear(const D3DXVECTOR4& v, float x, float y) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
}

bool IsIdentity(const D3DXMATRIX& m) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return m == identity;
}

}  // namespace

TEST(MediaDirection, DirectionAndPerpendicularFollowTheAngle) {
    MediaDirection d;
    EXPECT_EQ(d.Direction(), D3DXVECTOR4(1, 0, 0, 0));
    EXPECT_EQ(d.Perpendicular(), D3DXVECTOR4(0, 1, 0, 0));
    EXPECT_TRUE(IsIdentity(d.Rotation()));

    d.SetValue(90);
    ExpectNear(d.Direction(), 0, 1);
    ExpectNear(d.Perpendicular(), -1, 0);
    // Uses a float pi and this order of operations so that the exact comparisons below hold; a
    // more precise pi could change the last bits.
    const float r = 90.0f * 3.1415927f / 180.0f;
    EXPECT_EQ(d.Direction().x, std::cos(r));
    EXPECT_EQ(d.Rotation()._12, std::sin(r));

    // Copies recompute; an owner that stores the raw angle directly calls Update.
    MediaDirection copy(d);
    ExpectNear(copy.Direction(), 0, 1);
    copy.value = 180;
    // The direct write of 180 has not reached the vectors yet, so they still show 90 degrees.
    ExpectNear(copy.Direction(), 0, 1);
    copy.Update();
    ExpectNear(copy.Direction(), -1, 0);
    d = copy;
    ExpectNear(d.Direction(), -1, 0);
}

TEST(MediaDirection, SettingTheSameAngleAnnouncesNothing) {
    MediaSector s;
    Counter counter(s);
    s.SetValue(45);
    s.SetValue(45);
    EXPECT_EQ(counter.changes, 1);
}

TEST(MediaSector, RandomDirectionsAreMirroredInY) {
    MediaSector s;
    const std::uint32_t before = platform::RandState();
    D3DXVECTOR3 v = s.RandomDirection();
    EXPECT_NE(platform::RandState(), before) << "one draw even for a zero half-width";
    EXPECT_NEAR(v.x, 1, 1e-6f);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    // At 90 degrees the random direction is (0,-1), while Direction() gives (0,1) for the same
    // angle.
    s.SetValue(90);
    v = s.RandomDirection();
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, -1, 1e-6f);
    EXPECT_EQ(v.z, 0.0f);

    // Half-width 30 about 60 degrees: offset = u * 60 - 30 for the draw u.
    s.SetValue(60);
    s.halfWidth.SetValue(30);
    for (std::uint32_t seed : {1u, 2u, 12345u}) {
        // Seeding twice lets the test take the draw first and have RandomDirection repeat it. A
        // draw of 0.5 gives offset 0 and so exactly 60 degrees; the extremes give 30 and 90.
        platform::SeedRand(seed);
        const float u = static_cast<float>(platform::Rand()) / 32767.0f;
        platform::SeedRand(seed);
        v = s.RandomDirection();
        const double degrees = 60.0 + (u * 60.0 - 30.0);
        EXPECT_NEAR(v.x, std::cos(degrees * M_PI / 180), 1e-5);
        EXPECT_NEAR(v.y, -std::sin(degrees * M_PI / 180), 1e-5);
    }
}

TEST(KVI_SmartAngle, RotatesByMinusTheAngle) {
    KVI_SmartAngle zero;
    EXPECT_EQ(zero.value, 0u);
    EXPECT_EQ(zero.XAxis(), D3DXVECTOR4(1, 0, 0, 0));
    EXPECT_TRUE(IsIdentity(zero.Rotation()));
    EXPECT_TRUE(IsIdentity(zero.Transposed()));

    KVI_SmartAngle right(7);
    // The constructor argument is not taken as degrees: 7 yields an angle of 90.
    EXPECT_EQ(right.value, 90u);
    // The axis turns the opposite way to MediaDirection, which gives (0,1) at 90 degrees.
    ExpectNear(right.XAxis(), 0, -1);
    EXPECT_EQ(right.Radians(), 90.0f * 3.1415927f / 180.0f);
    // The transpose is the rotation by +r.
    D3DXMATRIX plus;
    D3DXMatrixRotationZ(&plus, right.Radians());
    EXPECT_EQ(right.Transposed(), plus);

    KVI_SmartAngle copy(right);
    Counter counter(copy);
    copy.SetValue(30);
    ExpectNear(copy.XAxis(), std::cos(30 * 3.1415927f / 180), -std::sin(30 * 3.1415927f / 180));
    copy.SetValue(30);
    EXPECT_EQ(counter.changes, 1);
    // Changing the copy to 30 leaves the source at 90, so the derived data is not shared.
    ExpectNear(right.XAxis(), 0, -1);
}
