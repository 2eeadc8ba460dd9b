// The hostile scenes of the particle generators.
#include "tests/player/hostile_scenes.h"

#include "tools/SceneWriter.h"
#include "tools/scene_objects/generators.h"

namespace hostile_scenes {

namespace so = tools::scene_objects;

HostileScene PaintedAirBrush(std::uint32_t points) {
    // Twinkling stars: the airbrush whose painted points all change every frame.
    so::TwinklingStarsFields stars;
    stars.twinkleSpeedRaw = 100;
    stars.airBrush.particles.resize(points);
    // Points fill rows of 1,000 one unit apart, so point 1,234 lands at (234, 1) and the default
    // 100,000 take rows 0 to 99. After 760 rows the places repeat from the top.
    for (std::uint32_t i = 0; i < points; ++i)
        stars.airBrush.particles[i].position = {float(i % 1000), float(i / 1000 % 760), 0.0f};
    // The writer captures its own copy of the fields, painted points included, so it doesn't
    // depend on this function's locals.
    return {"airbrush-" + std::to_string(points),
            tools::WriteScene(tools::OneSlide({[stars](tools::ArchiveWriter& w) {
                so::TwinklingStars(w, stars);
            }}))};
}

HostileScene RadialRaysOfHighestCount() {
    so::RadialRaysFields rays;
    // The largest 32-bit value; the scene's name rounds it to 2^32.
    rays.count = 0xFFFFFFFFu;
    rays.position = {512.0f, 384.0f, 0.0f};
    return {"radial-rays-2^32", tools::WriteScene(tools::OneSlide({[rays](tools::ArchiveWriter& w) {
                 so::RadialRays(w, rays);
             }}))};
}

}  // namespace hostile_scenes
