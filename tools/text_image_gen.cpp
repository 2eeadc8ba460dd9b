// vxtextgen: draws the three pictures of a 2D text with Pango and Cairo at build time: the
// text mask (white, the glyphs' coverage as alpha), the text-effect image (a soft glow around
// the glyphs over a rounded translucent panel) and the background (clear). The panel is part
// of the effect image so that it comes and goes with its text: the text object fades the mask
// and effect passes by its time line but draws its background whenever it is drawn at all. The
// player never rasterises text; it shows these pictures. Colours are written premultiplied by
// alpha, as the text effect blends them. A text whose glyphs or glow would run past the
// panel's body is refused (exit status 1), so a font or size that does not fit is caught when
// the pictures are made.
//
//   vxtextgen <out.png prefix> <width> <height> <font description> <text> <glow RGB hex>
//
// writes <prefix>-mask.png, <prefix>-effect.png and <prefix>-background.png.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

struct Canvas {
    int w, h;
    cairo_surface_t* surface;
    cairo_t* cr;
    Canvas(int w, int h)
        : w(w), h(h), surface(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h)),
          cr(cairo_create(surface)) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Coverage 0..1 of pixel (x, y).
    float At(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0f;
        const unsigned char* row = cairo_image_surface_get_data(surface) +
                                   std::size_t(y) * cairo_image_surface_get_stride(surface);
        return row[x] / 255.0f;
    }
};

// The text centred on the canvas.
void DrawText(Canvas& c, const char* font, const char* text) {
    PangoLayout* layout = pango_cairo_create_layout(c.cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, text, -1);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_set_source_rgba(c.cr, 1, 1, 1, 1);
    cairo_move_to(c.cr, (c.w - tw) / 2.0, (c.h - th) / 2.0);
    pango_cairo_show_layout(c.cr, layout);
    cairo_surface_flush(c.surface);
    pango_font_description_free(desc);
    g_object_unref(layout);
}

struct Premultiplied {
    float r, g, b, a;
};

// RGBA rows of premultiplied colours.
bool WritePng(const std::string& path, int w, int h, const std::vector<Premultiplied>& px) {
    std::vector<unsigned char> bytes(std::size_t(w) * h * 4);
    auto byte = [](float v) { return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float a = std::clamp(px[i].a, 0.0f, 1.0f);
        bytes[4 * i + 0] = byte(std::min(px[i].r, a));
        bytes[4 * i + 1] = byte(std::min(px[i].g, a));
        bytes[4 * i + 2] = byte(std::min(px[i].b, a));
        bytes[4 * i + 3] = byte(a);
    }
    return stbi_write_png(path.c_str(), w, h, 4, bytes.data(), w * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: vxtextgen <prefix> <width> <height> <font> <text> <glow RGB hex>\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "vxtextgen: bad size %s x %s\n", argv[2], argv[3]);
        return 2;
    }
    const unsigned long glow = std::strtoul(argv[6], nullptr, 16);
    Canvas canvas(w, h);
    DrawText(canvas, argv[4], argv[5]);

    const float gr = float((glow >> 16) & 0xFF) / 255, gg = float((glow >> 8) & 0xFF) / 255,
                gb = float(glow & 0xFF) / 255;
    // The panel: a rounded box inset by 3 pixels with corners of a quarter of the height (at
    // most 16), dark blue at 50 percent.
    const float inset = 3.0f, radius = std::min(16.0f, float(h) * 0.25f);
    const Premultiplied panelColour{0.02f * 0.5f, 0.04f * 0.5f, 0.10f * 0.5f, 0.5f};
    // Glyphs and glow keep this far inside the panel's edge.
    const float room = 2.0f;
    const std::size_t n = std::size_t(w) * h;
    std::vector<Premultiplied> mask(n), effect(n), clear(n, Premultiplied{0, 0, 0, 0});
    // The glow: the mask's coverage spread by a 9 x 9 tent, at 80 percent.
    const int R = 4;
    int outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const float m = canvas.At(x, y);
            mask[i] = {m, m, m, m};
            float sum = 0, weights = 0;
            for (int dy = -R; dy <= R; ++dy)
                for (int dx = -R; dx <= R; ++dx) {
                    const float k = float((R + 1 - std::abs(dx)) * (R + 1 - std::abs(dy)));
                    sum += k * canvas.At(x + dx, y + dy);
                    weights += k;
                }
            const float g = std::min(1.0f, 2.5f * sum / weights) * 0.8f;
            // Signed distance to the panel's edge (negative inside).
            const float cx = std::clamp(float(x) + 0.5f, inset + radius, float(w) - inset - radius);
            const float cy = std::clamp(float(y) + 0.5f, inset + radius, float(h) - inset - radius);
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) - radius;
            const float p = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (g > 0.0f && d > -room) ++outside;
            // The glow over the panel.
            effect[i] = {gr * g + panelColour.r * p * (1 - g), gg * g + panelColour.g * p * (1 - g),
                         gb * g + panelColour.b * p * (1 - g), g + panelColour.a * p * (1 - g)};
        }
    if (outside > 0) {
        std::fprintf(stderr, "vxtextgen: \"%s\" in %s runs past its %d x %d panel (%d pixels)\n",
                     argv[5], argv[4], w, h, outside);
        return 1;
    }
    const bool ok = WritePng(prefix + "-mask.png", w, h, mask) &&
                    WritePng(prefix + "-effect.png", w, h, effect) &&
                    WritePng(prefix + "-background.png", w, h, clear);
    if (!ok) {
        std::fprintf(stderr, "vxtextgen: cannot write %s-*.png\n", prefix.c_str());
        return 1;
    }
    return 0;
}
