// vximagegen: draws the built-in images of the player's resources (the fallback texture, the
// splash and background pictures, icons) procedurally and writes them as PNG files, so that
// every image the resources carry is made here. The built-in scene's own background picture
// is drawn beside them (the scene archive carries it, not the module).
//
//   vximagegen <output folder> <source manifest>
//
// Each image is written as "<id>-<name>.png" under its resource id, and the folder gets a
// manifest for vxpack: the lines of the source manifest (effects and other files written by
// hand, their paths made absolute), then one "DDS" line per image. The pictures are fixed:
// the same program always writes the same bytes. The built-in .X meshes (tools/mesh_gen.h)
// are written beside them, each with its "DDS" line too.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tools/mesh_gen.h"

namespace {

struct Rgba {
    float r, g, b, a;
};

Rgba Mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

// Paints `top` over `base` with coverage `c` (0..1).
Rgba Over(Rgba base, Rgba top, float c) {
    float a = top.a * c;
    float outA = a + base.a * (1.0f - a);
    if (outA <= 0.0f) return {0, 0, 0, 0};
    auto ch = [&](float t, float b) { return (t * a + b * base.a * (1.0f - a)) / outA; };
    return {ch(top.r, base.r), ch(top.g, base.g), ch(top.b, base.b), outA};
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Coverage of a shape from its signed distance in pixels (negative inside).
float Coverage(float distance) { return Clamp01(0.5f - distance); }

// A picture function of the pixel centre (x, y) in pixels.
using Painter = std::function<Rgba(float x, float y, int w, int h)>;

struct Image {
    int id;
    const char* name;
    int width, height;
    Painter paint;
};

// A checkerboard of 8-pixel squares in two greys, so a missing image shows as one.
Rgba Fallback(float x, float y, int, int) {
    bool odd = (int(x) / 8 + int(y) / 8) % 2 != 0;
    float v = odd ? 0.75f : 0.5f;
    return {v, v, v, 1.0f};
}

// A film reel lit from behind: a deep blue glow, the reel's rim, hub and five windows.
Rgba Splash(float x, float y, int w, int h) {
    float cx = w * 0.5f, cy = h * 0.5f, s = float(w) / 512.0f;
    float dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
    float glow = std::exp(-(r * r) / (2.0f * (150.0f * s) * (150.0f * s)));
    Rgba c = Mix({0.0f, 0.0f, 0.02f, 1.0f}, {0.10f, 0.22f, 0.55f, 1.0f}, glow);
    float outer = 170.0f * s, rim = 14.0f * s;
    // The reel's disc and its rim.
    Rgba metal = {0.82f, 0.86f, 0.95f, 1.0f};
    c = Over(c, Mix(metal, {0.45f, 0.52f, 0.70f, 1.0f}, Clamp01(r / outer)), Coverage(r - outer));
    c = Over(c, {0.95f, 0.97f, 1.0f, 1.0f},
             Coverage(std::fabs(r - outer + rim * 0.5f) - rim * 0.5f));
    // Five round windows between hub and rim, showing the glow behind.
    for (int i = 0; i < 5; ++i) {
        float angle = -1.5707964f + float(i) * 1.2566371f;
        float wx = cx + std::cos(angle) * 95.0f * s, wy = cy + std::sin(angle) * 95.0f * s;
        float d = std::sqrt((x - wx) * (x - wx) + (y - wy) * (y - wy)) - 46.0f * s;
        c = Over(c,
                 Mix({0.15f, 0.35f, 0.85f, 1.0f}, {0.02f, 0.05f, 0.2f, 1.0f}, Clamp01(r / outer)),
                 Coverage(d));
    }
    // The hub with its spindle hole.
    c = Over(c, {0.92f, 0.94f, 1.0f, 1.0f}, Coverage(r - 30.0f * s));
    c = Over(c, {0.02f, 0.04f, 0.12f, 1.0f}, Coverage(r - 9.0f * s));
    return c;
}

// A sky over a low horizon: the camera's default picture.
Rgba Background(float x, float y, int w, int h) {
    float t = y / float(h);
    Rgba sky = Mix({0.16f, 0.32f, 0.62f, 1.0f}, {0.78f, 0.85f, 0.95f, 1.0f}, Clamp01(t / 0.7f));
    float hill = 0.72f + 0.05f * std::sin(x / float(w) * 6.2831855f * 1.5f);
    Rgba ground =
        Mix({0.22f, 0.40f, 0.20f, 1.0f}, {0.10f, 0.22f, 0.10f, 1.0f}, Clamp01((t - hill) / 0.3f));
    return Over(sky, ground, Coverage((hill - t) * float(h)));
}

// The built-in scene's evening sky over rolling hills, 16:9: a deep blue overhead paling
// towards a warm haze at the horizon, so that the added light of the scene's rays, beams and
// sparks shows against it; two ranges of hills, the far one bluish, the near one green.
Rgba SceneSky(float x, float y, int w, int h) {
    const float u = x / float(w), t = y / float(h);
    Rgba sky = Mix({0.07f, 0.18f, 0.53f, 1.0f}, {0.30f, 0.42f, 0.72f, 1.0f}, Clamp01(t / 0.62f));
    sky = Mix(sky, {0.62f, 0.55f, 0.62f, 1.0f}, Clamp01((t - 0.55f) / 0.25f) * 0.6f);
    const float tau = 6.2831855f;
    const float far = 0.70f + 0.035f * std::sin(u * tau * 2.3f + 0.8f) +
                      0.015f * std::sin(u * tau * 5.1f + 2.0f);
    sky = Over(sky, Mix({0.20f, 0.28f, 0.45f, 1.0f}, {0.16f, 0.25f, 0.30f, 1.0f},
                        Clamp01((t - far) / 0.1f)),
               Coverage((far - t) * float(h)));
    const float near = 0.79f + 0.045f * std::sin(u * tau * 1.4f + 2.6f) +
                       0.012f * std::sin(u * tau * 4.3f);
    const Rgba ground =
        Mix({0.20f, 0.42f, 0.18f, 1.0f}, {0.07f, 0.20f, 0.08f, 1.0f}, Clamp01((t - near) / 0.2f));
    return Over(sky, ground, Coverage((near - t) * float(h)));
}

// A loudspeaker with two sound waves, white on transparent: the preview of sound objects.
Rgba SoundPreview(float x, float y, int w, int h) {
    float s = float(w) / 64.0f;
    float u = x / s, v = y / s;  // in 64-pixel units
    Rgba c = {1.0f, 1.0f, 1.0f, 0.0f};
    Rgba white = {1.0f, 1.0f, 1.0f, 1.0f};
    // The magnet: a box from (8, 24) to (18, 40).
    float box = std::fmax(std::fabs(u - 13.0f) - 5.0f, std::fabs(v - 32.0f) - 8.0f);
    // The cone: between x 18 and 32, widening from half-height 8 to 18.
    float half = 8.0f + (u - 18.0f) * (10.0f / 14.0f);
    float cone = std::fmax(std::fmax(18.0f - u, u - 32.0f), std::fabs(v - 32.0f) - half);
    c = Over(c, white, Coverage(std::fmin(box, cone) * s));
    // Two arcs around (32, 32) at radii 12 and 22, 3 units thick, facing right.
    float dx = u - 32.0f, dy = v - 32.0f, r = std::sqrt(dx * dx + dy * dy);
    bool facing = dx > 0.0f && std::fabs(dy) < dx * 1.2f;
    for (float radius : {12.0f, 22.0f})
        if (facing) c = Over(c, white, Coverage((std::fabs(r - radius) - 1.5f) * s));
    return c;
}

// The water surface's bump map, tileable: a sum of waves with whole numbers of periods
// across the tile. Red and green are the slope along x and y (0.5 is level), blue the height.
Rgba WaterBump(float x, float y, int w, int h) {
    const float tau = 6.2831853f;
    struct Wave {
        float kx, ky, phase, weight;
    };
    const Wave waves[] = {{3, 1, 0.3f, 1.0f},
                          {-2, 3, 1.7f, 0.8f},
                          {5, -4, 2.9f, 0.45f},
                          {1, 6, 4.1f, 0.35f},
                          {-7, -2, 5.3f, 0.25f}};
    float u = x / float(w), v = y / float(h);
    float height = 0.0f, dx = 0.0f, dy = 0.0f, total = 0.0f;
    for (const Wave& wave : waves) {
        float a = tau * (wave.kx * u + wave.ky * v) + wave.phase;
        height += wave.weight * std::sin(a);
        dx += wave.weight * wave.kx * std::cos(a);
        dy += wave.weight * wave.ky * std::cos(a);
        total += wave.weight;
    }
    const float slope = 1.0f / (total * 7.0f);
    return {Clamp01(0.5f + 0.5f * dx * slope), Clamp01(0.5f + 0.5f * dy * slope),
            Clamp01(0.5f + 0.5f * height / total), 1.0f};
}

// Value noise on a lattice of `cells` cells that repeats across the image, smoothly
// interpolated; `seed` picks the lattice. 0..1.
float TiledNoise(float x, float y, int w, int h, int cells, unsigned seed) {
    auto lattice = [&](int i, int j) {
        i = ((i % cells) + cells) % cells;
        j = ((j % cells) + cells) % cells;
        unsigned v = unsigned(i) * 73856093u ^ unsigned(j) * 19349663u ^ seed * 83492791u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        v ^= v >> 15;
        return float(v & 0xFFFFu) / 65535.0f;
    };
    float u = x / float(w) * float(cells), v = y / float(h) * float(cells);
    int i = int(std::floor(u)), j = int(std::floor(v));
    float fu = u - float(i), fv = v - float(j);
    fu = fu * fu * (3.0f - 2.0f * fu);
    fv = fv * fv * (3.0f - 2.0f * fv);
    float a = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * fu;
    float b = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * fu;
    return a + (b - a) * fv;
}

// Three octaves of tiled noise, 0..1.
float TiledTurbulence(float x, float y, int w, int h, int cells, unsigned seed) {
    return (TiledNoise(x, y, w, h, cells, seed) * 0.57f +
            TiledNoise(x, y, w, h, cells * 2, seed + 1) * 0.29f +
            TiledNoise(x, y, w, h, cells * 4, seed + 2) * 0.14f);
}

// The fires' noise: three independent tiled turbulences in red, green and blue.
Rgba FireNoise(float x, float y, int w, int h) {
    return {TiledTurbulence(x, y, w, h, 4, 11), TiledTurbulence(x, y, w, h, 4, 23),
            TiledTurbulence(x, y, w, h, 4, 37), 1.0f};
}

// Flame tongues in grey (the heat in red): `tongues` tongues across the width that repeat
// sideways, hottest at the base (bottom) and thinning to points towards the top, `reach` the
// height of the tallest as a fraction of the image.
Rgba FlameTongues(float x, float y, int w, int h, int tongues, float reach) {
    float u = x / float(w), v = 1.0f - y / float(h);  // v: 0 at the base, 1 at the top
    float phase = u * float(tongues) * 6.2831855f;
    // Tongue heights vary: two sines of different periods, both whole across the width.
    float height = reach * (0.65f + 0.2f * std::sin(phase * 0.5f + 0.7f) +
                            0.15f * std::sin(phase * 1.5f + 2.1f));
    float across = 0.5f + 0.5f * std::cos(phase);  // 1 on a tongue's axis, 0 between
    float top = height * (0.35f + 0.65f * across);
    float heat = Clamp01(1.0f - v / std::fmax(top, 1e-3f));
    heat = heat * heat * (3.0f - 2.0f * heat);
    return {heat, heat, heat, 1.0f};
}

// The scene fire's pattern: four tongues reaching up to the top.
Rgba FirePattern(float x, float y, int w, int h) { return FlameTongues(x, y, w, h, 4, 1.0f); }

// The flame layer's pattern: a wider band of six tongues, a little shorter.
Rgba FlamePattern(float x, float y, int w, int h) { return FlameTongues(x, y, w, h, 6, 0.9f); }

// The heat shimmer's bump map: smooth tiled noise in red and green around 0.5.
Rgba HeatBump(float x, float y, int w, int h) {
    return {TiledTurbulence(x, y, w, h, 8, 53), TiledTurbulence(x, y, w, h, 8, 71), 0.5f, 1.0f};
}

// Distance from (px, py) to the segment from (ax, ay) to (bx, by).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    const float t = len > 0.0f ? Clamp01(((px - ax) * dx + (py - ay) * dy) / len) : 0.0f;
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// The matrix code's glyph strip: 16 glyphs of w x w stacked downwards, each three or four
// strokes between the points of a 3 x 4 lattice picked by the glyph's number, white on
// transparent.
Rgba GlyphStrip(float x, float y, int w, int) {
    const int glyph = int(y) / w;
    const float s = float(w) / 16.0f;
    const float u = x / s, v = (y - float(glyph * w)) / s;  // in 16-unit cells
    std::uint32_t state = 0x9E3779B9u * std::uint32_t(glyph + 1);
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto point = [&](std::uint32_t r, float& px, float& py) {
        px = 3.5f + float(r % 3) * 4.5f;
        py = 2.5f + float((r / 3) % 4) * 3.7f;
    };
    float d = 1e9f;
    const int strokes = 3 + int(next() % 2);
    for (int i = 0; i < strokes; ++i) {
        float ax, ay, bx, by;
        point(next(), ax, ay);
        point(next(), bx, by);
        d = std::fmin(d, SegmentDistance(u, v, ax, ay, bx, by));
    }
    return {1.0f, 1.0f, 1.0f, Coverage((d - 0.9f) * s)};
}

// The glass ball's first overlay: a darker, bluish rim that thickens towards the edge of the
// disc, and the shadow of its lower half; clear in the middle.
Rgba BallRim(float x, float y, int w, int h) {
    const float dx = (x - w * 0.5f) / (w * 0.5f), dy = (y - h * 0.5f) / (h * 0.5f);
    const float r = std::sqrt(dx * dx + dy * dy);
    const float rim = Clamp01((r - 0.72f) / 0.27f);
    const float shade = Clamp01(dy) * 0.25f;
    const float a = Clamp01(rim * rim * 0.8f + shade) * Coverage((r - 0.995f) * w * 0.5f);
    return {0.05f, 0.10f, 0.22f, a};
}

// The glass ball's second overlay: a soft window highlight at the upper left and a small
// glint at the lower right, white on transparent.
Rgba BallHighlight(float x, float y, int w, int h) {
    const float u = x / float(w), v = y / float(h);
    auto blob = [](float du, float dv, float rx, float ry) {
        const float q = (du * du) / (rx * rx) + (dv * dv) / (ry * ry);
        return std::exp(-q * 2.5f);
    };
    const float a = Clamp01(blob(u - 0.33f, v - 0.27f, 0.13f, 0.08f) * 0.85f +
                            blob(u - 0.70f, v - 0.76f, 0.04f, 0.03f) * 0.7f);
    return {1.0f, 1.0f, 1.0f, a};
}

// The glass ball's stand: a turned bronze base, a narrow collar at the top widening into a
// foot, lit from the left.
Rgba BallStand(float x, float y, int w, int h) {
    const float u = x / float(w), v = y / float(h);
    const float half = v < 0.25f ? 0.22f : 0.22f + (v - 0.25f) / 0.75f * 0.26f;
    const float d = std::fmax(std::fabs(u - 0.5f) - half, std::fabs(v - 0.5f) - 0.49f);
    const float light = Clamp01(1.0f - (u - 0.5f + half) / (2.0f * half));
    Rgba bronze = Mix({0.20f, 0.12f, 0.05f, 1.0f}, {0.78f, 0.56f, 0.30f, 1.0f}, light);
    // A groove below the collar.
    if (std::fabs(v - 0.27f) < 0.02f) bronze = Mix(bronze, {0.1f, 0.06f, 0.02f, 1.0f}, 0.6f);
    return Over({0, 0, 0, 0}, bronze, Coverage(d * float(h)));
}

// A light ray for the radial-ray fans: u runs from the fan's centre (bright) to the tip
// (gone), v across the ray with a soft core; warm white.
Rgba Ray(float x, float y, int w, int h) {
    const float u = x / float(w), v = y / float(h);
    const float along = std::pow(Clamp01(1.0f - u), 0.7f);
    const float across = std::exp(-((v - 0.5f) * (v - 0.5f)) / (2.0f * 0.16f * 0.16f));
    return {1.0f, 0.96f, 0.85f, Clamp01(along * across)};
}

// A sparkle for the airbrush generators: a soft white core with four thin rays.
Rgba Sparkle(float x, float y, int w, int h) {
    const float dx = (x - w * 0.5f) / (w * 0.5f), dy = (y - h * 0.5f) / (h * 0.5f);
    const float r = std::sqrt(dx * dx + dy * dy);
    const float core = std::exp(-(r * r) / (2.0f * 0.18f * 0.18f));
    const float rays = std::exp(-std::fabs(dx) * 30.0f) + std::exp(-std::fabs(dy) * 30.0f);
    return {1.0f, 1.0f, 1.0f, Clamp01(core + rays * Clamp01(1.0f - r))};
}

// The particle controls' soft dot: white, opaque in the middle and falling off smoothly to clear
// at the rim (a Gaussian-like profile 1 - smoothstep over the radius).
Rgba SoftDot(float x, float y, int w, int h) {
    const float dx = (x - w * 0.5f) / (w * 0.5f), dy = (y - h * 0.5f) / (h * 0.5f);
    const float r = Clamp01(std::sqrt(dx * dx + dy * dy));
    const float a = 1.0f - r * r * (3.0f - 2.0f * r);
    return {1.0f, 1.0f, 1.0f, a * a};
}

// A spark for the built-in scene's particle streams, drawn turned along its travel (u runs
// with the motion): a bright head near the front and a tail that thins and fades behind it,
// white, to be tinted by the particle's colour.
Rgba Spark(float x, float y, int w, int h) {
    const float u = x / float(w), v = (y - float(h) * 0.5f) / (float(h) * 0.5f);
    const float head = 0.78f;
    // Along: falling off fast ahead of the head and slowly behind it.
    const float d = u > head ? (u - head) / (1.0f - head) : (head - u) / head;
    const float along = u > head ? std::exp(-d * d * 6.0f) : std::pow(1.0f - d, 1.6f);
    // Across: a narrow core that narrows further towards the tail, in a softer halo.
    const float width = 0.18f + 0.32f * (u > head ? 1.0f : 1.0f - d);
    const float core = std::exp(-(v * v) / (2.0f * width * width * 0.25f));
    const float halo = std::exp(-(v * v) / (2.0f * width * width)) * 0.45f;
    return {1.0f, 1.0f, 1.0f, Clamp01((core + halo) * along)};
}

// A beam of light across its width (u): clear at both sides and brightest in the middle, the
// same all along its length (v).
Rgba LightBeam(float x, float, int w, int) {
    const float u = x / float(w);
    const float a = std::sin(3.14159265f * Clamp01(u));
    return {1.0f, 1.0f, 1.0f, a * a};
}

// The text fill: warm gold bands running diagonally, brightening towards their middle, so a
// filled text shows a sheen that tiles seamlessly.
Rgba TextFill(float x, float y, int w, int h) {
    const float t = (x / float(w) + y / float(h)) * 2.0f;  // two bands across the tile
    const float band = 0.5f - 0.5f * std::cos(6.2831853f * t);
    return Mix({0.55f, 0.36f, 0.08f, 1.0f}, {1.0f, 0.90f, 0.55f, 1.0f}, band);
}

// A snowflake: a soft white glow with six thin arms, white on transparent.
Rgba Flake(float x, float y, int w, int h) {
    const float cx = float(w) / 2.0f, cy = float(h) / 2.0f, r = float(w) / 2.0f;
    const float dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy) / r;
    const float glow = Clamp01(1.0f - d) * Clamp01(1.0f - d);
    const float angle = std::atan2(dy, dx);
    const float arm = std::fabs(std::sin(3.0f * angle)) * d * r;  // distance to the nearest arm
    const float arms = d < 0.9f ? Coverage(arm - 0.8f) : 0.0f;
    return {1.0f, 1.0f, 1.0f, Clamp01(glow * 0.8f + arms * 0.9f)};
}

// A petal: a pink ellipse pointing up, lighter towards its tip, with a darker middle vein.
Rgba Petal(float x, float y, int w, int h) {
    const float u = (x - float(w) / 2.0f) / (float(w) * 0.32f);
    const float v = (y - float(h) / 2.0f) / (float(h) * 0.46f);
    const float e = std::sqrt(u * u + v * v);
    Rgba pink =
        Mix({0.93f, 0.45f, 0.62f, 1.0f}, {1.0f, 0.82f, 0.9f, 1.0f}, Clamp01(0.5f - v * 0.5f));
    if (std::fabs(u) < 0.08f && std::fabs(v) < 0.8f)
        pink = Mix(pink, {0.75f, 0.3f, 0.45f, 1.0f}, 0.5f);
    return Over({0, 0, 0, 0}, pink, Coverage((e - 1.0f) * float(w) * 0.32f));
}

// A bolt for the discharge glow: two variants stacked (upper and lower half), each a bright
// zig-zag line across the picture with a soft rim, tapered at both ends. `wiggles` sets how
// often the line turns; the thin style has fewer and a narrower core.
Rgba BoltOf(float x, float y, int w, int h, float wiggles, float core) {
    const float u = x / float(w);
    const bool lower = y >= float(h) / 2.0f;
    const float v = (y - (lower ? float(h) / 2.0f : 0.0f)) / (float(h) / 2.0f);
    const float phase = lower ? 1.7f : 0.0f;
    const float zig = 0.18f * std::sin(u * wiggles * 6.2831853f + phase) +
                      0.07f * std::sin(u * wiggles * 17.0f + phase * 2.0f);
    const float d = std::fabs(v - 0.5f - zig);
    const float taper = Clamp01(u * 12.0f) * Clamp01((1.0f - u) * 12.0f);
    const float line = std::exp(-(d * d) / (2.0f * core * core));
    const float rim = std::exp(-(d * d) / (2.0f * 0.12f * 0.12f)) * 0.45f;
    return {0.85f + 0.15f * line, 0.9f + 0.1f * line, 1.0f, Clamp01((line + rim) * taper)};
}
Rgba Bolt(float x, float y, int w, int h) { return BoltOf(x, y, w, h, 2.0f, 0.035f); }
Rgba ThinBolt(float x, float y, int w, int h) { return BoltOf(x, y, w, h, 1.0f, 0.022f); }

// The explosion's colour gradient, cold (left, transparent dark red) to hot (right, white).
Rgba FireGradient(float x, float y, int w, int h) {
    const float t = x / float(w);
    const Rgba stops[] = {{0.25f, 0.02f, 0.0f, 0.0f},
                          {0.7f, 0.08f, 0.0f, 0.8f},
                          {1.0f, 0.45f, 0.05f, 1.0f},
                          {1.0f, 0.85f, 0.3f, 1.0f},
                          {1.0f, 1.0f, 0.9f, 1.0f}};
    const float p = Clamp01(t) * 4.0f;
    const int i = std::min(3, int(p));
    return Mix(stops[i], stops[i + 1], p - float(i));
}

// The explosion's noise: grey value noise in four octaves that tiles across the picture.
float Lattice(int x, int y, int period) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    std::uint32_t n = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
    n = (n ^ (n >> 13)) * 1274126177u;
    return float((n ^ (n >> 16)) & 0xFFFFu) / 65535.0f;
}
float ValueNoise(float x, float y, int period) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = Lattice(ix, iy, period), b = Lattice(ix + 1, iy, period);
    const float c = Lattice(ix, iy + 1, period), d = Lattice(ix + 1, iy + 1, period);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
Rgba FireNoiseTile(float x, float y, int w, int h) {
    float sum = 0.0f, weight = 0.0f, amp = 1.0f;
    for (int period = 4; period <= 32; period *= 2) {
        sum += amp * ValueNoise(x / float(w) * float(period), y / float(h) * float(period), period);
        weight += amp;
        amp *= 0.5f;
    }
    const float g = sum / weight;
    return {g, g, g, 1.0f};
}

// The clock's dial: a cream face with a dark rim, twelve hour marks (longer at 12, 3, 6 and
// 9) and a hub, transparent outside the rim. Its top is the clock's 12.
Rgba ClockDial(float x, float y, int w, int h) {
    const float s = float(w) / 256.0f;
    const float dx = x - w * 0.5f, dy = y - h * 0.5f, r = std::sqrt(dx * dx + dy * dy);
    const float outer = 124.0f * s, rim = 9.0f * s;
    Rgba c = {0.96f, 0.94f, 0.86f, 0.0f};
    c = Over(c, {0.96f, 0.94f, 0.86f, 1.0f}, Coverage(r - outer));
    const Rgba ink = {0.10f, 0.12f, 0.20f, 1.0f};
    c = Over(c, ink, Coverage(std::fabs(r - outer + rim * 0.5f) - rim * 0.5f));
    for (int i = 0; i < 12; ++i) {
        // Mark i at i o'clock: along the direction (sin a, -cos a) from the centre.
        const float a = float(i) * 0.5235988f, ux = std::sin(a), uy = -std::cos(a);
        const float along = dx * ux + dy * uy, across = std::fabs(dx * uy - dy * ux);
        const float length = (i % 3 == 0 ? 22.0f : 12.0f) * s, half = (i % 3 == 0 ? 4.0f : 2.5f) * s;
        const float from = outer - rim - 4.0f * s - length, to = outer - rim - 4.0f * s;
        const float d = std::fmax(std::fmax(from - along, along - to), across - half);
        c = Over(c, ink, Coverage(d));
    }
    return Over(c, ink, Coverage(r - 7.0f * s));
}

// The clock's hands: the picture is drawn squeezed to a thin strip along its height, so only
// its length profile shows: a dark bar with a pointed tip at the top and a blunt tail.
Rgba ClockHand(float x, float y, int w, int h) {
    const float t = y / float(h);  // 0 at the tip, 1 at the tail
    const float half = t < 0.2f ? 0.5f * t / 0.2f : (t > 0.9f ? 0.35f : 0.5f);
    const float across = std::fabs(x / float(w) - 0.5f);
    return {0.08f, 0.10f, 0.18f, Coverage((across - half) * float(w))};
}

const Image Images[] = {
    {2, "fallback", 64, 64, Fallback},
    {5, "splash", 512, 512, Splash},
    {6, "background", 256, 256, Background},
    {7, "flame-pattern", 256, 128, FlamePattern},
    {8, "fire-noise", 128, 128, FireNoise},
    {40, "glyph-strip", 16, 256, GlyphStrip},
    {58, "ball-rim", 256, 256, BallRim},
    {59, "ball-highlight", 256, 256, BallHighlight},
    {62, "heat-bump", 128, 128, HeatBump},
    {93, "fire-pattern", 128, 128, FirePattern},
    {184, "ball-stand", 256, 104, BallStand},
    {89, "water-bump", 128, 128, WaterBump},
    {2016, "sound-preview", 64, 64, SoundPreview},
    {261, "ray", 128, 32, Ray},
    {262, "sparkle", 64, 64, Sparkle},
    {271, "soft-dot", 64, 64, SoftDot},
    {272, "light-beam", 32, 128, LightBeam},
    {273, "spark", 128, 32, Spark},
    {297, "text-fill", 64, 64, TextFill},
    {95, "bolt", 128, 64, Bolt},
    {98, "thin-bolt", 128, 64, ThinBolt},
    {291, "fire-gradient", 256, 8, FireGradient},
    {292, "fire-noise-tile", 128, 128, FireNoiseTile},
    {1701, "flow-flake", 32, 32, Flake},
    {1702, "flow-petal", 32, 32, Petal},
    {71, "clock-dial", 256, 256, ClockDial},
    {72, "clock-hands", 32, 256, ClockHand},
};

// Pictures of the built-in scene itself, written to the folder but not listed in the module.
const Image ScenePictures[] = {
    {0, "scene-sky", 1024, 576, SceneSky},
};

// Four by four samples per pixel, averaged.
std::vector<std::uint8_t> Render(const Image& image) {
    std::vector<std::uint8_t> pixels(std::size_t(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    Rgba c = image.paint(float(x) + (float(sx) + 0.5f) / 4.0f,
                                         float(y) + (float(sy) + 0.5f) / 4.0f, image.width,
                                         image.height);
                    // Colours are averaged weighted by their alpha.
                    sum[0] += c.r * c.a;
                    sum[1] += c.g * c.a;
                    sum[2] += c.b * c.a;
                    sum[3] += c.a;
                }
            }
            std::uint8_t* p = &pixels[(std::size_t(y) * image.width + x) * 4];
            float a = sum[3] / 16.0f;
            for (int i = 0; i < 3; ++i)
                p[i] =
                    std::uint8_t(std::lround(Clamp01(sum[3] > 0 ? sum[i] / sum[3] : 0) * 255.0f));
            p[3] = std::uint8_t(std::lround(Clamp01(a) * 255.0f));
        }
    }
    return pixels;
}

// Copies the source manifest with every file path made absolute.
bool CopyManifest(const std::filesystem::path& source, std::ofstream& out) {
    std::ifstream in(source);
    if (!in) return false;
    std::filesystem::path base = std::filesystem::absolute(source).parent_path();
    std::string line;
    while (std::getline(in, line)) {
        std::string type, id, file;
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            out << line << "\n";
            continue;
        }
        std::istringstream fields(line);
        fields >> type >> id;
        std::getline(fields, file);
        file.erase(0, file.find_first_not_of(" \t"));
        file.erase(file.find_last_not_of(" \t\r") + 1);
        if (file.rfind("text:", 0) == 0 || file.empty()) {
            out << line << "\n";
            continue;
        }
        out << type << " " << id << " " << (base / file).string() << "\n";
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vximagegen <output folder> <source manifest>\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::ofstream manifest(folder / "common_res.manifest", std::ios::trunc);
    if (!manifest || !CopyManifest(argv[2], manifest)) {
        std::fprintf(stderr, "vximagegen: cannot copy the manifest %s\n", argv[2]);
        return 1;
    }
    for (const Image& image : ScenePictures) {
        std::vector<std::uint8_t> pixels = Render(image);
        const std::string file = (folder / (std::string(image.name) + ".png")).string();
        if (!stbi_write_png(file.c_str(), image.width, image.height, 4, pixels.data(),
                            image.width * 4)) {
            std::fprintf(stderr, "vximagegen: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    manifest << "# Images drawn by vximagegen.\n";
    for (const Image& image : Images) {
        std::vector<std::uint8_t> pixels = Render(image);
        std::string name = std::to_string(image.id) + "-" + image.name + ".png";
        std::string file = (folder / name).string();
        if (!stbi_write_png(file.c_str(), image.width, image.height, 4, pixels.data(),
                            image.width * 4)) {
            std::fprintf(stderr, "vximagegen: cannot write %s\n", file.c_str());
            return 1;
        }
        manifest << "\"DDS\" " << image.id << " " << name << "\n";
    }
    if (!tools::meshes::WriteBuiltinMeshes(folder, manifest)) return 1;
    return manifest.good() ? 0 : 1;
}
