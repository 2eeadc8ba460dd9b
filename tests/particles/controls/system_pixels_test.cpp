// The vortex, the stream and the presets that move their particles differently from their base,
// drawn through the real layer: where their particles show over the picture and where the
// picture stays as it is, each preset beside its base system of the same values.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "particles/controls/ParticlePresets.h"
#include "platform/win32/crt_random.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/support/PixelFixture.h"

using namespace controls_test;

namespace {

// A rectangle of the 64 x 48 back buffer, both ends included.
struct Box {
    UINT x0, y0, x1, y1;
};

// A box that must show particles (at least three red pixels), or none.
struct Region {
    Box box;
    bool shows;
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<KVI_ParticleSystemCtrl>()> make;
    float seconds;  // stepped in frames of 0.05 s before the one drawn
    std::vector<Region> regions;
};

// 4-pixel red particles, their opacity as set.
template <class T>
std::unique_ptr<T> Red() {
    auto made = std::make_unique<T>();
    RedParticles(made->params);
    return made;
}

// A fountain or a preset of it: from (x, y) upwards within 5 degrees at 8 a second for 2 s
// (range 16), 100 a second.
template <class T>
std::unique_ptr<T> Fountain(float x, float y, std::uint32_t range = 16) {
    auto made = Red<T>();
    made->counter.rate.SetValue(500u);
    made->emitter.centre.value = D3DXVECTOR3(x, y, 0);
    made->flightSpeed.SetValue(2u);
    made->range.value = range;
    made->directions.value = 90;
    made->directions.Update();
    made->directions.halfWidth.value = 5;
    return made;
}

// A spray or a preset of it from a point at (32, 40), upwards within 5 degrees, 100 a second
// for 20 s, at speedRaw in the class's scale.
template <class T>
std::unique_ptr<T> Spray(std::uint32_t speedRaw) {
    auto made = Red<T>();
    made->counter.rate.SetValue(500u);
    made->emitterMode.value = 1;
    made->sectorEmitter.centre.value = D3DXVECTOR3(32, 40, 0);
    made->life.SetValue(2000u);
    made->speedOfFlight.SetValue(speedRaw);
    made->motion.value = 90;
    made->motion.Update();
    made->motion.halfWidth.value = 5;
    return made;
}

// One arm to the right of (32, 24), not turning, 10 a second out to a radius of 16, turning
// the particles 1 radian a second (reverse: the other way).
std::unique_ptr<KVI_VortexPtclSys> Vortex(int reverse) {
    auto made = Red<KVI_VortexPtclSys>();
    made->counter.rate.SetValue(2500u);
    made->emitter.centre.value = D3DXVECTOR3(32, 24, 0);
    made->radialSpeed.SetValue(5u);
    made->angularSpeed.SetValue(100u);
    made->reverse.value = reverse;
    made->radius.value = 16;
    made->armCount.value = 1;
    return made;
}

// A stream of 0.5 s at 20 a second (10 pixels) over the given channel, or over the default one
// of 0.8 of the view when channel is null (an object not from a loaded scene).
template <class T>
std::unique_ptr<T> Stream(const Box* channel) {
    auto made = Red<T>();
    made->counter.rate.SetValue(2500u);
    made->life.SetValue(50u);
    made->speedOfFlow.SetValue(10u);
    if (channel) {
        const float w = float(channel->x1 - channel->x0), h = float(channel->y1 - channel->y0);
        made->channel.SetRect(w, h, D3DXVECTOR3(channel->x0 + w / 2, channel->y0 + h / 2, 0));
    } else {
        made->keepGuid = false;
    }
    return made;
}

class SystemPixels : public ControlPixels {
protected:
    // A particle's red: the picture is never so (its blue is a half everywhere).
    static bool IsRed(const std::vector<D3DCOLOR>& px, UINT x, UINT y) {
        const D3DCOLOR c = At(px, x, y);
        return d3d9_test::Channel(c, 16) > 200 && d3d9_test::Channel(c, 8) < 60 && d3d9_test::Channel(c, 0) < 60;
    }
    static int RedIn(const std::vector<D3DCOLOR>& px, const Box& b) {
        int n = 0;
        for (UINT y = b.y0; y <= b.y1; ++y)
            for (UINT x = b.x0; x <= b.x1; ++x) n += IsRed(px, x, y);
        return n;
    }
    // The red pixels as a text picture, for a failure's message.
    static std::string Map(const std::vector<D3DCOLOR>& px) {
        std::string out = "\n";
        for (UINT y = 0; y < H; ++y) {
            for (UINT x = 0; x < W; ++x) out += IsRed(px, x, y) ? '#' : '.';
            out += '\n';
        }
        return out;
    }
};

TEST_F(SystemPixels, WhereEachSystemShows) {
    const Box channel{8, 10, 56, 38};
    const Box top{0, 0, 63, 5}, left{0, 0, 3, 47};
    const Case cases[] = {
        // At radius r the arm has turned r / 10 radians: clockwise on the screen it sweeps the
        // lower right quarter, reversed the upper right one; nothing on the left.
        {"vortex", [] { return Vortex(0); }, 3.0f,
         {{{33, 29, 62, 46}, true}, {{33, 0, 62, 19}, false}, {{0, 0, 27, 47}, false}}},
        {"vortex reversed", [] { return Vortex(1); }, 3.0f,
         {{{33, 2, 62, 19}, true}, {{33, 29, 62, 47}, false}, {{0, 0, 27, 47}, false}}},
        // From the top edge of the channel 10 pixels down, across its width.
        {"stream", [&] { return Stream<VX_StreamPtclSys>(&channel); }, 2.0f,
         {{{8, 10, 20, 20}, true}, {{44, 10, 56, 20}, true}, {{0, 28, 63, 47}, false}, {top, false},
          {left, false}}},
        // The default channel (x 6 to 58, y 5 to 43) from its top edge down; the smoke 2's
        // from its bottom edge up.
        {"stream, default channel", [] { return Stream<VX_StreamPtclSys>(nullptr); }, 2.0f,
         {{{6, 5, 58, 15}, true}, {{0, 26, 63, 47}, false}}},
        {"smoke 2, default channel", [] { return Stream<VX_PtclSmoke2>(nullptr); }, 2.0f,
         {{{6, 33, 58, 43}, true}, {{0, 0, 63, 22}, false}}},
        // The fountain covers its range of 16 up from (32, 44); the fire's flames, accelerated
        // up by 10 a second squared for the same 2 s, rise 20 further.
        {"fountain", [] { return Fountain<KVI_FontainPtclSys>(32, 44); }, 3.0f,
         {{{28, 30, 36, 42}, true}, {{0, 0, 63, 23}, false}}},
        {"fire",
         [] {
             auto made = Fountain<VX_PtclFire>(32, 44);
             made->params.gravity.SetValue(2u);
             return made;
         },
         3.0f, {{{28, 8, 36, 20}, true}, {{0, 0, 63, 3}, false}}},
        // The fountain rises straight up from (16, 40) for 5 s; the smoke's rise dies away in
        // the air and the wind of 30 a second carries it to the right.
        {"fountain, upright column", [] { return Fountain<KVI_FontainPtclSys>(16, 40, 40); }, 3.0f,
         {{{13, 18, 19, 36}, true}, {{26, 0, 63, 47}, false}}},
        {"smoke",
         [] {
             auto made = Fountain<VX_PtclSmoke>(16, 40, 40);
             made->wind.SetValue(53u);
             made->params.airResistance.SetValue(100u);
             return made;
         },
         3.0f, {{{30, 26, 62, 44}, true}, {{13, 0, 19, 26}, false}}},
        // On its first frame the fog, pre-run 8 s at 2 a second (the fog's scale), already
        // stands 16 up from (32, 40) and no higher; a spray of the same values flies at 200 a
        // second over the whole height.
        {"fog", [] { return Spray<VX_PtclFog>(200); }, 0.0f,
         {{{28, 26, 36, 36}, true}, {{0, 0, 63, 18}, false}}},
        {"spray", [] { return Spray<KVI_SprayPtclSys>(200); }, 0.0f, {{{28, 0, 36, 18}, true}}},
        // The presets without behaviour of their own draw where their base system of the same
        // values does.
        {"water jet", [] { return Fountain<VX_WaterJet>(32, 44); }, 3.0f,
         {{{28, 30, 36, 42}, true}, {{0, 0, 63, 23}, false}}},
        {"light beams", [] { return Fountain<VX_LightBeams>(32, 44); }, 3.0f,
         {{{28, 30, 36, 42}, true}, {{0, 0, 63, 23}, false}}},
        {"fire stream", [] { return Fountain<VX_PtclFireStream>(32, 44); }, 3.0f,
         {{{28, 30, 36, 42}, true}, {{0, 0, 63, 23}, false}}},
        {"bokeh lights", [] { return Spray<VX_BokehLights>(200); }, 0.0f, {{{28, 0, 36, 18}, true}}},
        {"smoke 3", [] { return Spray<VX_PtclSmoke3>(200); }, 0.0f, {{{28, 0, 36, 18}, true}}},
        {"shimmer", [] { return Spray<VX_Shimmer>(200); }, 0.0f, {{{28, 0, 36, 18}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SeedRand(7);
        std::unique_ptr<KVI_ParticleSystemCtrl> made = c.make();
        const std::vector<D3DCOLOR> px = DrawAfter(*made, c.seconds);
        for (const Region& r : c.regions) {
            const Box& b = r.box;
            const std::string where = std::to_string(b.x0) + "," + std::to_string(b.y0) + " - " +
                                      std::to_string(b.x1) + "," + std::to_string(b.y1);
            if (r.shows)
                EXPECT_GE(RedIn(px, b), 3) << "particles in " << where << Map(px);
            else
                EXPECT_EQ(RedIn(px, b), 0) << "the picture only in " << where << Map(px);
        }
        EXPECT_TRUE(test_support::ColorNear(At(px, 1, 46), test_support::GradientPixel(1, 46), 2))
            << "the picture in the corner";
    }
}

}  // namespace
