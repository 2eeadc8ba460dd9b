// The scenes of objects that hold long paths of B-spline points: particle paths and traces,
// the particle engine's emitters along a path, growing and shooting lines.
#include <cmath>
#include <string>
#include <vector>

#include "tests/player/hostile_scenes.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_controls.h"
#include "tools/scene_objects/particle_lines.h"
#include "tools/scene_objects/particle_trees.h"
#include "tools/scene_objects/particles_engine.h"
#include "tools/scene_objects/time_lines.h"

namespace hostile_scenes {

namespace so = tools::scene_objects;

namespace {

// An emitter of 40 sparks a second, each living 4 s at full size and opacity.
so::EmitterFields Emitting() {
    so::EmitterFields e;
    e.count = 40;
    e.lifetime = 4.0f;
    e.speedRaw = 40;
    e.geometry.sizeEnvelope = {0, 100, 100, 100, 1};
    e.geometry.opacityEnvelope = {0, 100, 100, 100, 1};
    return e;
}

// A tree whose root stands at the stage's origin (its stem's path and figure are in stage
// units) and whose leaf draws a spark for each of the stem's particles.
tools::ObjectWriter TreeOver(std::function<void(tools::ArchiveWriter&)> stem) {
    so::ParticleTreeFields f;
    f.size = 16;
    f.imagePath = u"common_res.dll";
    f.imageValue = 271;
    f.blendMode = 1;
    f.stem = std::move(stem);
    return so::ParticleTree(f);
}

}  // namespace

so::ParticleBlockFields SparkBlock() {
    so::ParticleBlockFields block;
    block.pictures = {{u"common_res.dll", 271}};
    block.size = 16;
    return block;
}

std::vector<so::SplinePointFields> WavePath(int points, float y) {
    std::vector<so::SplinePointFields> path;
    path.reserve(std::size_t(points));
    const float scale = 1000.0f / float(points);
    for (int k = 0; k < points; ++k) {
        const float t = scale * float(k);
        path.push_back({32.0f + 0.96f * t, y + 20.0f * std::sin(0.05f * t), 0.0f});
    }
    return path;
}

std::string PathKindName(PathKind kind) {
    switch (kind) {
        case PathKind::ParticlePath:
            return "particle-paths";
        case PathKind::ParticleTrace:
            return "particle-traces";
        case PathKind::LineEmitter:
            return "line-emitters";
        case PathKind::PathEmitter:
            return "path-emitters";
        case PathKind::SplineFigure:
            return "spline-figure-emitters";
        case PathKind::GrowingLine:
            return "growing-lines";
        case PathKind::ShootingLine:
            return "shooting-lines";
        case PathKind::SlidingLine:
            return "sliding-lines";
    }
    return "";
}

tools::ObjectWriter PathHolder(PathKind kind, int points, float y) {
    switch (kind) {
        case PathKind::ParticlePath: {
            // The built-in scene's left stream at 20 sparks a second.
            so::SparkStream stream = so::BuiltInSparkStream(false, 100);
            stream.path.points = WavePath(points, y);
            return so::ParticlePath(std::move(stream.path), std::move(stream.block));
        }
        case PathKind::ParticleTrace:
            // The trace drops its sparks along the path over each period of its time line: 200
            // of them every 4 s.
            return [path = WavePath(points, y)](tools::ArchiveWriter& w) {
                so::ParticleTraceFields f;
                f.count = 200;
                w.Header("KVI_ParticleTrace", 1);
                so::WriteSplinePoints(w, path);
                w.UInt(f.count).UInt(f.lifeRaw).UInt(f.scatterRadius).UInt(f.sideSpeedRaw);
                so::ParticleControlSection(w, SparkBlock());
                so::PeriodicTimeLineFields period;
                period.intervals = {so::ShownInterval{0, 4, 0, 4}};
                so::PeriodicObjectSection(w, period, u"particles");
            };
        case PathKind::LineEmitter:
            return TreeOver([path = WavePath(points, y)](tools::ArchiveWriter& w) {
                so::LineEmitter(w, path, Emitting());
            });
        case PathKind::PathEmitter:
            return TreeOver([path = WavePath(points, y)](tools::ArchiveWriter& w) {
                so::PathEmitter(w, path, 1, 90, 60, Emitting());
            });
        case PathKind::SplineFigure: {
            so::EmitterFields e = Emitting();
            e.figurePath = WavePath(points, y);
            return TreeOver([e = std::move(e)](tools::ArchiveWriter& w) { so::PointEmitter(w, e); });
        }
        case PathKind::GrowingLine: {
            // Grown in full on its continuous time line: a ribbon of the light beam, 24 wide.
            so::LineFields f;
            f.points = WavePath(points, y);
            f.widthRaw = 24;
            f.ribbon.pictures = {{u"common_res.dll", 272}};
            return so::GrovingLine({}, std::move(f), SparkBlock());
        }
        case PathKind::ShootingLine: {
            so::ShootingLineFields f;
            f.points = WavePath(points, y);
            f.ribbon = SparkBlock();
            return so::ShootingLine(std::move(f), SparkBlock());
        }
        case PathKind::SlidingLine: {
            // A 150-unit segment of the growing line's ribbon running along the path over the
            // first 3.5 s of each 4 s.
            so::LineFields f;
            f.points = WavePath(points, y);
            f.widthRaw = 24;
            f.ribbon.pictures = {{u"common_res.dll", 272}};
            f.objectSection = [](tools::ArchiveWriter& w) {
                so::PeriodicTimeLineFields period;
                period.intervals = {so::ShownInterval{0, 3.5f, 0, 3.5f}};
                so::PeriodicObjectSection(w, period, u"particles");
            };
            return so::SlidingLine(150, 0, std::move(f), SparkBlock());
        }
    }
    return nullptr;
}

HostileScene LongPaths(PathKind kind, int count, int points) {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < count; ++i) objects.push_back(PathHolder(kind, points, 288.0f + 40.0f * float(i)));
    return {std::to_string(count) + "-" + PathKindName(kind) + "-of-" + std::to_string(points) +
                "-points",
            SkyScene(std::move(objects))};
}

std::vector<HostileScene> StoredPointScenes() {
    std::vector<HostileScene> scenes;
    for (PathKind kind : {PathKind::ParticlePath, PathKind::ParticleTrace, PathKind::LineEmitter,
                          PathKind::PathEmitter, PathKind::SplineFigure, PathKind::GrowingLine,
                          PathKind::ShootingLine})
        scenes.push_back(LongPaths(kind, 10, 20000));
    return scenes;
}

}  // namespace hostile_scenes
