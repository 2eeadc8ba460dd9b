// Scenes holding one line control each, over the same plain scene as the other controls: a
// growing line (grown in full on a continuous time line, so it stays put), a sliding line (a
// segment running along its path once per period of a periodic time line), a shooting line
// (shots with their tails along a path) and a waving line.
#pragma once

#include <cmath>

#include "tests/particles/controls/control_scenes.h"
#include "tools/scene_objects/particle_lines.h"
#include "tools/scene_objects/time_lines.h"

namespace line_scenes {

namespace so = tools::scene_objects;

// The object section of a line shown over the first 3.5 s of each 4 s period.
inline void ShownEachPeriod(tools::ArchiveWriter& w) {
    so::PeriodicTimeLineFields period;
    period.periodRaw = 400;
    period.intervals = {so::ShownInterval{0, 3.5f, 0, 3.5f}};
    so::PeriodicObjectSection(w, period, u"particles");
}

// A growing line along the line's path (grown in full), and a sliding line of a segment of
// `segment` units along it shown each period.
inline void AddGrowingAndSlidingLines(std::vector<control_scenes::ControlCase>& cases,
                                      const so::LineFields& line, std::uint32_t segment) {
    cases.push_back({"growing-line",
                     control_scenes::Scene({so::GrovingLine({}, line, so::ParticleBlockFields{})}),
                     false});
    so::LineFields sliding = line;
    sliding.objectSection = ShownEachPeriod;
    cases.push_back({"sliding-line", control_scenes::Scene({so::SlidingLine(
                                         segment, 0, sliding, so::ParticleBlockFields{})})});
}

inline std::vector<control_scenes::ControlCase> LineCases() {
    std::vector<control_scenes::ControlCase> cases;
    so::LineFields line;
    line.points = {{20, 128, 0}, {236, 128, 0}};
    line.widthRaw = 24;
    line.ribbon = control_scenes::RedBlock(0, 272);
    // The sliding line: a 100-unit segment whose front runs from 0 to 316 along the 216-unit
    // path over the 3.5 s each 4 s period shows it.
    AddGrowingAndSlidingLines(cases, line, 100);
    // Shots every 0.3 to 0.6 s crossing the path in about two seconds, swinging about it,
    // with 80-unit tails and their heads shown.
    so::ShootingLineFields shots;
    shots.points = line.points;
    shots.ribbon = control_scenes::RedBlock(0, 272);
    shots.minimumInterval = 0.3f, shots.maximumInterval = 0.6f;
    shots.shotSpeedRaw = 100, shots.tailLength = 80, shots.widthRaw = 16;
    shots.swingWidth = 20, shots.swingFrequencyRaw = 100;
    shots.showHead = 1;
    cases.push_back({"shooting-line",
                     control_scenes::Scene({so::ShootingLine(shots, control_scenes::RedBlock(16))})});
    so::WavingLineFields wave;
    wave.start[0] = 40, wave.start[1] = 128;
    wave.end[0] = 216, wave.end[1] = 128;
    wave.widthRaw = 24;
    wave.waveAmplitude = 50;
    wave.bendRaw = 50;
    wave.ribbon = control_scenes::RedBlock(0, 272);
    cases.push_back(
        {"waving-line", control_scenes::Scene({so::WavingLine(wave, so::ParticleBlockFields{})})});
    return cases;
}

// A wave across the stage, one and a half periods of amplitude 60 about y `y` from x 16 to
// 240, stored as `points` points with straight segments between them: a few hundred points
// and a few hundred thousand give the same shape.
inline std::vector<so::SplinePointFields> WavePoints(int points, float y = 128) {
    std::vector<so::SplinePointFields> wave;
    wave.reserve(std::size_t(points));
    for (int k = 0; k < points; ++k) {
        const float t = float(k) / float(points - 1);
        wave.push_back({16 + 224 * t, y + 60 * std::sin(3 * 3.14159265f * t), 0});
    }
    return wave;
}

// The line controls along that wave, each a scene of its own: a growing line (grown in full),
// a sliding line of a 150-unit segment and three shooting lines (along the wave and 40 above
// and below it, a shot a second crossing it in two), their ribbons red and their heads hidden.
// At 100 steps a segment the few hundred points' tails need 40 quads a unit of their length:
// the lines' layers hold the two or three tails each has in flight.
inline std::vector<control_scenes::ControlCase> WaveLineCases(int points) {
    std::vector<control_scenes::ControlCase> cases;
    so::LineFields line;
    line.points = WavePoints(points);
    line.widthRaw = 16;
    line.ribbon = control_scenes::RedBlock(0, 272);
    AddGrowingAndSlidingLines(cases, line, 150);
    std::vector<tools::ObjectWriter> shooting;
    for (float y : {88.0f, 128.0f, 168.0f}) {
        so::ShootingLineFields shots;
        shots.points = WavePoints(points, y);
        shots.ribbon = control_scenes::RedBlock(0, 272);
        shots.minimumInterval = 0.8f, shots.maximumInterval = 1.2f;
        shots.shotSpeedRaw = 200, shots.tailLength = 80, shots.widthRaw = 12;
        shooting.push_back(so::ShootingLine(shots, control_scenes::RedBlock(16)));
    }
    cases.push_back({"shooting-lines", control_scenes::Scene(std::move(shooting))});
    return cases;
}

}  // namespace line_scenes
