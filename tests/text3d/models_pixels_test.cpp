// What the butterflies and the clock draw through the real layer: their meshes and pictures
// from common_res.dll (made by vximagegen), placed, scaled and turned by their animators; the
// clock's hands at given local times.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/support/PixelFixture.h"
#include "text3d/VX_ButterflyConstructor.h"
#include "text3d/VX_ClockConstructor.h"

using namespace test_support;

namespace {

constexpr float Radians = 3.1415927f / 180.0f;

// Degrees between two directions, 0 to 180.
float AngleBetween(float a, float b) {
    return std::fabs(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

std::tm Given{};
bool GivenTime(std::tm& out) {
    out = Given;
    return true;
}

class ModelPixels : public PixelFixture {
protected:
    void SetUp() override {
        PixelFixture::SetUp();
        StartLayer();
        document.docView.sceneWidth = int(W);
        document.docView.sceneHeight = int(H);
        plain = Frame(0.0f);
    }
    void TearDown() override {
        objects.clear();
        SetLocalTimeSource(nullptr);
        PixelFixture::TearDown();
    }

    VX_3DObjArray& Add(VX_3D_Obj_Ctrl& control) {
        objects.push_back(VX_SafePtr<KVI_RenderObj>(control.CreateRenderObject()));
        auto& array = static_cast<VX_3DObjArray&>(*objects.back().Get());
        array.Grow();  // the instances, as the first update makes them
        for (const MeshPart& part : array.parts) {
            EXPECT_TRUE(part.mesh.vertices.buffer) << "a mesh did not load";
            EXPECT_TRUE(part.texture) << "a picture did not load";
        }
        return array;
    }
    std::vector<D3DCOLOR> Frame(float t) {
        for (auto& o : objects) o->Update(t);
        DrawFrame(objects);
        return BackBuffer();
    }

    // The pixels that differ from the plain frame: count, mean position, extent.
    struct Changes {
        int n = 0;
        float meanX = 0, meanY = 0;
        int left = int(W), right = -1, top = int(H), bottom = -1;
    };
    Changes Changed(const std::vector<D3DCOLOR>& px) const {
        Changes c;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x)
                if (!ColorNear(At(px, x, y), At(plain, x, y), 12)) {
                    // Means in scene units: the pixel's centre.
                    ++c.n, c.meanX += float(x) + 0.5f, c.meanY += float(y) + 0.5f;
                    c.left = std::min(c.left, int(x)), c.right = std::max(c.right, int(x));
                    c.top = std::min(c.top, int(y)), c.bottom = std::max(c.bottom, int(y));
                }
        if (c.n) c.meanX /= float(c.n), c.meanY /= float(c.n);
        return c;
    }
    // The pixel that covers the scene point (x, y): pixel i spans [i, i + 1) of the scene.
    static D3DCOLOR Covering(const std::vector<D3DCOLOR>& px, float x, float y) {
        return At(px, UINT(std::floor(x)), UINT(std::floor(y)));
    }
    static int R(D3DCOLOR c) { return int((c >> 16) & 0xFF); }
    static int G(D3DCOLOR c) { return int((c >> 8) & 0xFF); }
    static int B(D3DCOLOR c) { return int(c & 0xFF); }

    ObjectList objects;
    std::vector<D3DCOLOR> plain;
};

// A standing butterfly (view speed 0: its clock does not run) at the middle of the target.
struct Pose {
    float heading, flap;
};
AC_Butterfly& Place(VX_3DObjArray& array, Pose pose) {
    auto& b = *static_cast<AC_Butterfly*>(array.frames.front()->Animation());
    b.x = 32, b.y = 24;
    b.heading = {pose.heading, pose.heading, 350};
    b.flapAngle = pose.flap;
    return b;
}

TEST_F(ModelPixels, TheButterflysBodyLiesAlongItsHeadingInItsPicturesGroundColour) {
    VX_ButterflyConstructor control;
    control.viewSpeed.value = 0;
    control.size.value = 80;  // 0.4 scene units a mesh unit: the 50-unit body is 20 long
    control.imageLink = VX_ImageFileLink(2, u"common_res.dll");
    VX_3DObjArray& array = Add(control);
    array.parts[1].frames.clear();  // the body part alone
    struct Case {
        float heading;
        int leastWidth, mostWidth, mostHeight;
    };
    // Heading 0 flies right: the body is seen from the side (its nose raised by 17.5 degrees
    // at the default forward speed); heading 90 flies away from the viewer: end on.
    const Case cases[] = {{0, 17, 22, 10}, {180, 17, 22, 10}, {90, 0, 5, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        Place(array, {c.heading, 0});
        const std::vector<D3DCOLOR> px = Frame(0.1f);
        const Changes ch = Changed(px);
        ASSERT_GT(ch.n, 0) << "the body shows";
        EXPECT_GE(ch.right - ch.left + 1, c.leastWidth);
        EXPECT_LE(ch.right - ch.left + 1, c.mostWidth);
        EXPECT_LE(ch.bottom - ch.top + 1, c.mostHeight);
        EXPECT_NEAR(ch.meanX, 32.0f, 2.0f);
        // The body's texture coordinates lie in the dark green ground of image 6.
        const D3DCOLOR body = Covering(px, ch.meanX, ch.meanY);
        EXPECT_GT(G(body), R(body) + 15);
        EXPECT_GT(G(body), B(body) + 15);
        EXPECT_LT(G(body), 130);
    }
}

TEST_F(ModelPixels, TheWingsSpreadByTheSizeAndBeatUpAndDown) {
    struct Case {
        unsigned size;
        float flap;
        bool below;  // the wings below the body (a down stroke: positive flap)
    };
    const Case cases[] = {{80, 40, true}, {80, -40, false}, {40, 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << c.flap);
        objects.clear();
        VX_ButterflyConstructor control;
        control.viewSpeed.value = 0;
        control.size.value = c.size;
        control.imageLink = VX_ImageFileLink(2, u"common_res.dll");  // grey checkers
        VX_3DObjArray& array = Add(control);
        array.parts[0].frames.clear();  // the wing part alone
        // Flying away from the viewer: both wings spread left and right.
        Place(array, {90, c.flap});
        const std::vector<D3DCOLOR> px = Frame(0.1f);
        const Changes ch = Changed(px);
        ASSERT_GT(ch.n, 20);
        // The tip at 60 mesh units, turned by the flap: 60 cos 40 x 0.5 x size / 100 either
        // side of the body.
        const float half = 60.0f * std::cos(40.0f * Radians) * 0.5f * float(c.size) / 100.0f;
        EXPECT_NEAR(float(ch.right - ch.left + 1), 2 * half, 3.0f);
        EXPECT_NEAR(ch.meanX, 32.0f, 1.5f);
        if (c.below)
            EXPECT_GT(ch.meanY, 24.0f + half * 0.1f);
        else
            EXPECT_LT(ch.meanY, 24.0f - half * 0.1f);
        // The wing picture: grey.
        const D3DCOLOR wing = Covering(px, ch.meanX + half * 0.5f, ch.meanY);
        EXPECT_NEAR(R(wing), B(wing), 12);
        EXPECT_NEAR(G(wing), B(wing), 12);
    }
}

TEST_F(ModelPixels, FlyingButterfliesMoveAndNoneDrawNothing) {
    VX_ButterflyConstructor control;
    control.count.value = 3;
    control.size.value = 40;
    control.imageLink = VX_ImageFileLink(2, u"common_res.dll");
    VX_3DObjArray& array = Add(control);
    const Changes first = Changed(Frame(0.1f));
    EXPECT_GT(first.n, 10);
    const std::vector<D3DCOLOR> a = Frame(0.2f);
    const std::vector<D3DCOLOR> b = Frame(0.5f);
    EXPECT_NE(a, b) << "they fly and beat their wings";
    array.control->count.SetValue(0u);
    EXPECT_EQ(Frame(0.6f), plain);
}

TEST_F(ModelPixels, TheDialIsTheRoundPictureAtTheClocksSquare) {
    // Noon: every hand points up, clear of the diagonals the face is looked at on.
    SetLocalTimeSource(&GivenTime);
    Given = {};
    Given.tm_hour = 12;
    VX_ClockConstructor control;
    control.rectangle.extra1.value = 32;
    control.rectangle.extra2.value = 24;
    control.size.value = 40;
    VX_3DObjArray& array = Add(control);
    std::vector<D3DCOLOR> px = Frame(0.1f);
    auto at = [&](float r, float degrees) {
        return Covering(px, 32 + r * std::sin(degrees * Radians), 24 - r * std::cos(degrees * Radians));
    };
    for (float a : {45.0f, 135.0f, 225.0f, 315.0f}) {
        SCOPED_TRACE(a);
        const D3DCOLOR face = at(9, a);  // cream
        EXPECT_GT(R(face), 200);
        EXPECT_GT(R(face), B(face) + 15);
        const D3DCOLOR rim = at(18.5f, a);  // the dark rim at 124 of 128
        EXPECT_LT(R(rim) + G(rim) + B(rim), 3 * 140);
        // Outside the round picture the scene shows through.
        const float x = 32 + 22 * std::sin(a * Radians), y = 24 - 22 * std::cos(a * Radians);
        EXPECT_TRUE(ColorNear(Covering(px, x, y), Covering(plain, x, y), 8));
    }
    // Another dial picture binds the dial part again: the fallback's grey checkers.
    auto& clock = static_cast<VX_ClockConstructor&>(*array.control);
    clock.imageLink.Assign(u"common_res.dll", 2);
    clock.imageLink.NotifyChanged(nullptr);
    px = Frame(0.2f);
    const D3DCOLOR grey = at(9, 45);
    EXPECT_NEAR(R(grey), B(grey), 10);
    EXPECT_GT(R(grey), 100);
}

TEST_F(ModelPixels, TheHandsShowTheLocalTime) {
    // Size 300: hands 3 pixels wide, the hour hand's tail 15 and the minute hand's 18 long.
    // At radius 21 only the hands show; at 16.5 the minute hand's tail shows too, opposite it.
    SetLocalTimeSource(&GivenTime);
    struct Case {
        int hour, minute, second;
        float hourAngle, minuteAngle;
    };
    const Case cases[] = {
        {3, 0, 0, 90, 0},
        {21, 30, 0, 285, 180},
        {7, 45, 30, 232.5f, 273},
        {12, 10, 0, 5, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        objects.clear();
        Given = {};
        Given.tm_hour = c.hour, Given.tm_min = c.minute, Given.tm_sec = c.second;
        VX_ClockConstructor control;
        control.rectangle.extra1.value = 32;
        control.rectangle.extra2.value = 24;
        control.size.value = 300;
        Add(control);
        const std::vector<D3DCOLOR> px = Frame(0.1f);
        // The angles (whole degrees) at which the circle of radius r crosses a dark hand.
        auto darkAngles = [&](float r) {
            std::set<int> dark;
            for (int a = 0; a < 360; ++a) {
                const D3DCOLOR p = Covering(px, 32 + r * std::sin(float(a) * Radians),
                                            24 - r * std::cos(float(a) * Radians));
                if (R(p) < 100) dark.insert(a);
            }
            return dark;
        };
        // Every hand crosses the circle as a run of dark angles centred on its angle; nothing
        // else on the circle is dark.
        auto expectOnly = [&](float r, const std::vector<float>& hands) {
            const std::set<int> dark = darkAngles(r);
            for (float h : hands) {
                float sx = 0, sy = 0;
                for (int a : dark)
                    if (AngleBetween(float(a), h) <= 12.0f)
                        sx += std::sin(float(a) * Radians), sy += std::cos(float(a) * Radians);
                ASSERT_TRUE(sx != 0 || sy != 0) << "no hand at " << h << " at radius " << r;
                EXPECT_LE(AngleBetween(std::atan2(sx, sy) / Radians, h), 3.0f)
                    << "the hand at " << h << " at radius " << r;
            }
            for (int a : dark) {
                bool expected = false;
                for (float h : hands) expected = expected || AngleBetween(float(a), h) <= 12.0f;
                EXPECT_TRUE(expected) << "dark at " << a << " at radius " << r;
            }
        };
        expectOnly(21, {c.hourAngle, c.minuteAngle});
        expectOnly(16.5f, {c.hourAngle, c.minuteAngle, c.minuteAngle + 180});
    }
}

}  // namespace
