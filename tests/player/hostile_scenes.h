// Small scenes whose stored values ask for far more than a frame can give: particle trees of
// many nested emitting stems or an emission count of 2^31 - 1, the rain on glass at its highest
// rate, 300 slow particle paths that each pre-warm a minute, an airbrush (twinkling stars) of
// 100,000 painted points and a fan of 2^32 - 1 radial rays. Each is one slide over common_res.dll's
// pictures; shared by the program's test and the benchmark that plays them. Then scenes of many
// such objects: hundreds of particle paths at the highest rate, many trees, and a mix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_controls.h"

namespace hostile_scenes {

struct HostileScene {
    std::string name;
    std::vector<std::uint8_t> scene;
};

// One slide holding nothing.
std::vector<std::uint8_t> PlainScene();
HostileScene NestedStems(int levels);
HostileScene HugeTreeEmission();
HostileScene RainAtHighestRate();
HostileScene ManyParticlePaths(int count = 300);
HostileScene PaintedAirBrush(std::uint32_t points = 100000);
HostileScene RadialRaysOfHighestCount();

// Every scene above but the plain one.
std::vector<HostileScene> AllScenes();

// Scenes of many objects, each of them at its own bound, on a stage of 1024 x 768 units as the
// built-in scene's, over a sky picture that the scene keeps (so that a screenshot tells the
// show from the splash: the objects leave the top of the picture clear).
// The slide over the sky without objects.
std::vector<std::uint8_t> PlainSkyScene();
// One slide over the sky as its layer's picture, kept in the scene: a stage of 1024 x 768
// scene units, as the built-in scene's, so that its objects' values hold as they are there.
std::vector<std::uint8_t> SkyScene(std::vector<tools::ObjectWriter> objects);
// `count` such slides holding `objects`, the i-th on the layer `layers[i % size]` writes (the
// plain layer when there are none).
std::vector<std::uint8_t> SkySlides(int count, const std::vector<tools::ObjectWriter>& layers,
                                    std::vector<tools::ObjectWriter> objects = {});
// The record of one of the built-in scene's two particle paths (the left ice-blue stream, or
// the right amber one) at the stored rate `rateRaw`.
tools::ObjectWriter BuiltInPath(bool right, std::uint32_t rateRaw);
// `count` particle paths with the built-in scene's two streams' values (alternately the left
// and the right one) at the stored rate `rateRaw` (2^32 - 1 is the highest).
HostileScene BuiltInPaths(int count, std::uint32_t rateRaw = 0xFFFFFFFFu);
// `count` built-in paths at the highest rate whose sparks have the highest stored size (each
// quad covers the picture), named "huge-spark-paths-<count>".
HostileScene HugeSparkPaths(int count);
// `count` slides, each over a picture of its own of width x height pixels (kept in the scene),
// named "<count>-picture-slides-<width>x<height>".
HostileScene PictureSlides(int count, int width, int height);
// `count` particle paths at the rate 1000 over the sky, each of sparks of a picture of its own,
// side x side pixels of one colour (kept in the scene), named
// "<count>-paths-of-own-pictures-<side>".
HostileScene PictureObjects(int count, int side);
// `count` particle trees of `levels` nested emitting stems, spread over the picture.
HostileScene ManyTrees(int count, int levels = 6);
// 100 built-in paths at the highest rate, 10 trees of 6 stems, 100 fireflies whose tracers
// have the highest rate and life, and 50 rays of light of count 2^32 - 1.
HostileScene HeavyMix();
// The i-th object of a scene of many: butterflies of the highest count (2^32 - 1) over a band
// of the lower two thirds of the view; an array of 2^32 - 1 copies of a leaf mesh carried in
// the scene; a fan of 2^32 - 1 radial rays of the built-in scene's length and width, on a
// grid over the lower two thirds of the stage; a lightning bolt of the highest detail, branch
// counts and widths down from a place of that grid.
tools::ObjectWriter CountlessButterflies(int i);
tools::ObjectWriter CountlessCopies(int i);
tools::ObjectWriter CountlessRayFan(int i);
tools::ObjectWriter CountlessLightning(int i);
// A discharge glow (a bolt of six sprites with its glow) at its written values, from a place
// of that grid; the same with the highest sprite size (each sprite covers the stage).
tools::ObjectWriter WrittenDischargeGlow(int i);
tools::ObjectWriter TopSizeDischargeGlow(int i);
// A scene over the sky of `count` objects made by `make(0)` ... `make(count - 1)`, named
// "<count>-<name>".
HostileScene ManyOf(const std::string& name, int count, tools::ObjectWriter (*make)(int));
// `count` slides over the sky, each on a matrix-code layer of glyph size 1 (a cell per scene
// unit), named "<count>-matrix-code-slides".
HostileScene MatrixCodeSlides(int count);
// `count` slides over the sky on the layers that hold textures and buffers of their own, in
// turn: lakes of the largest reflection, rippling water rings, glass balls, flames whose
// shimmer covers the frame, and the underwater wobble; named "<count>-layer-slides".
HostileScene LayerSlides(int count);
// The scenes above as played by the program's test and the benchmark: 300 and 50 paths at the
// highest rate, 20 trees of 6 stems, the mix, 100 butterfly objects, 100 copy arrays, 300 ray
// fans, 100 matrix-code slides, 50 paths of picture-sized sparks, 30 slides of large
// pictures, 100 slides of the layers of their own textures, 20 paths of 8192 x 8192 pictures
// of their own, 300 lightning bolts, 300 discharge glows at their written values and 300 at the
// highest sprite size, and 300 paths at the rate 1000 (the reference: many objects, each well
// under its bound).
std::vector<HostileScene> ManyObjectScenes();
// 100 objects at ordinary values of each kind that fills buffers or targets of its own within
// its draw, or samples its path: discharge glows, fireworks, blings of 50 painted points,
// growing and shooting lines of 1,000 path points; to measure what one of each holds.
std::vector<HostileScene> OwnBufferScenes();

// A spark picture of the common resources (16 units), as the ribbons and heads of the lines
// draw.
tools::scene_objects::ParticleBlockFields SparkBlock();
// `points` B-spline points of a wave across the stage (x from 32 to 992 units) swinging 20
// units about the height `y`, eight waves long whatever the count (the 1,000 points of the
// growing and shooting lines above are such a wave).
std::vector<tools::scene_objects::SplinePointFields> WavePath(int points, float y);
// The kinds of object that hold a path of B-spline points: the particle path, the particle
// trace, the engine's line emitter, its path emitter and a point emitter over a B-spline
// figure (each under the stem of a particle tree), the growing line, the shooting line and
// the sliding line.
enum class PathKind {
    ParticlePath,
    ParticleTrace,
    LineEmitter,
    PathEmitter,
    SplineFigure,
    GrowingLine,
    ShootingLine,
    SlidingLine
};
// The kind's name in scene names, such as "particle-paths".
std::string PathKindName(PathKind kind);
// An object of the kind at ordinary values along WavePath(points, y), drawing sparks of the
// common resources.
tools::ObjectWriter PathHolder(PathKind kind, int points, float y);
// `count` objects of the kind of `points` path points each over the sky, the i-th at the height
// 288 + 40 i (the lower part of the stage: the top stays clear), named
// "<count>-<kind>-of-<points>-points".
HostileScene LongPaths(PathKind kind, int count, int points);
// 10 objects of each kind of 20,000 path points each: their resident memory over the plain
// scene's, divided by the 200,000 points, is what a stored path point costs.
std::vector<HostileScene> StoredPointScenes();

}  // namespace hostile_scenes
