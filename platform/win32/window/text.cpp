// DrawTextW: line breaking, alignment and rasterisation with the system's sans-serif font
// (found through fontconfig, rasterised with stb_truetype), 16 pixels high like the
// default system font of a device context, black on its opaque white background.
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "platform/win32/gdi.h"
#include "platform/win32/window/paint_state.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace platform::window {
namespace {

// Measured from the font's highest ascent to its lowest descent, not the size of a letter.
constexpr float PixelHeight = 16.0f;
constexpr std::uint32_t TextPixel = 0x000000;
constexpr std::uint32_t BackgroundPixel = 0xFFFFFF;

// The mask has one coverage byte per pixel and no padding, so its stride is the width. The offsets
// run from the pen position on the baseline to the mask's top left. A blank has an empty mask but
// still an advance.
struct Glyph {
    std::vector<unsigned char> mask;
    int width = 0, height = 0, xoff = 0, yoff = 0;
    float advance = 0;
};

class Font {
public:
    static Font* System() {
        // Loaded on first use; if that fails, null is kept and later calls do not try again.
        static Font* font = Load();
        return font;
    }

    int LineHeight() const { return lineHeight; }
    int Ascent() const { return ascent; }

    // Rasterises a character once and keeps it. The returned reference stays valid as the cache
    // grows, because unordered_map does not move its elements. A character the font lacks gets
    // glyph 0, the font's missing-character shape.
    const Glyph& GlyphOf(char32_t c) {
        auto it = glyphs.find(c);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        int index = stbtt_FindGlyphIndex(&info, int(c));
        int advance, bearing;
        stbtt_GetGlyphHMetrics(&info, index, &advance, &bearing);
        g.advance = float(advance) * scale;
        unsigned char* bitmap =
            stbtt_GetGlyphBitmap(&info, scale, scale, index, &g.width, &g.height, &g.xoff, &g.yoff);
        // There is no bitmap for a glyph without an outline, such as a blank.
        if (bitmap) {
            g.mask.assign(bitmap, bitmap + std::size_t(g.width) * std::size_t(g.height));
            stbtt_FreeBitmap(bitmap, nullptr);
        }
        return glyphs.emplace(c, std::move(g)).first->second;
    }

private:
    static std::string FindFile(int* index) {
        if (!FcInit()) return {};
        std::atexit(FcFini);
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
        // Added after the first family, so it serves as the fallback.
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
        // fontconfig expects both substitutions before the match.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string file;
        if (match) {
            FcChar8* path = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
                file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
            // The path belongs to the match, so it is copied before this.
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return file;
    }

    static Font* Load() {
        int index = 0;
        std::string file = FindFile(&index);
        if (file.empty()) return nullptr;
        std::ifstream in(file, std::ios::binary);
        auto font = std::make_unique<Font>();
        font->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto* bytes = reinterpret_cast<const unsigned char*>(font->data.data());
        int offset = stbtt_GetFontOffsetForIndex(bytes, index);
        if (font->data.empty() || offset < 0 || !stbtt_InitFont(&font->info, bytes, offset))
            return nullptr;
        font->scale = stbtt_ScaleForPixelHeight(&font->info, PixelHeight);
        int a, d, gap;
        stbtt_GetFontVMetrics(&font->info, &a, &d, &gap);
        font->ascent = int(std::lround(float(a) * font->scale));
        // The descent is negative, so a - d is the full height. With a 1900 and d -500 the scale
        // is 16 / 2400, the ascent rounds to 13 and the line height is 16. The font's line gap is
        // not added.
        font->lineHeight = int(std::lround(float(a - d) * font->scale));
        return font.release();
    }

    // The font information points into these bytes, so they must stay unchanged for as long as the
    // font is used.
    std::string data;
    stbtt_fontinfo info{};
    float scale = 1;
    int ascent = 0;
    int lineHeight = 16;
    std::unordered_map<char32_t, Glyph> glyphs;
};

// Converts UTF-16 to code points, so D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
// An unpaired surrogate is passed through as it is. With prefixes, "&File" gives "File" and a
// single "&" at the end vanishes.
std::u32string Decode(const WCHAR* text, int count, bool prefixes) {
    std::u32string out;
    for (int i = 0; i < count; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        // "&x" marks an access key (shown without the marker here); "&&" is one ampersand.
        if (prefixes && c == U'&') {
            if (i + 1 < count && text[i + 1] == u'&')
                ++i;
            else
                continue;
        }
        out.push_back(c);
    }
    return out;
}

// Has to treat characters as the drawing loop does, with a tab as one blank, or alignment and
// background would not fit the text. Rounded up once, after summing.
int Width(Font& font, std::u32string_view s) {
    float w = 0;
    for (char32_t c : s) w += font.GlyphOf(c == U'\t' ? U' ' : c).advance;
    return int(std::ceil(w));
}

// Lines of the text: explicit breaks, then (with DT_WORDBREAK) breaks at blanks so that each
// line fits `maxWidth`; a word wider than that stays whole on its own line.
std::vector<std::u32string> Lines(Font& font, const std::u32string& text, UINT format,
                                  int maxWidth) {
    std::vector<std::u32string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::u32string line;
        // Each break character becomes a blank, so "\r\n" gives two.
        for (char32_t c : text) line.push_back(c == U'\r' || c == U'\n' ? U' ' : c);
        paragraphs.push_back(line);
    } else {
        std::u32string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r' || text[i] == U'\n') {
                // "\r\n" counts as one break.
                if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
                paragraphs.push_back(line);
                line.clear();
            } else {
                line.push_back(text[i]);
            }
        }
        // Added even when empty: "a\n" gives two lines, and an empty text gives one.
        paragraphs.push_back(line);
    }
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return paragraphs;

    std::vector<std::u32string> lines;
    for (const std::u32string& p : paragraphs) {
        std::u32string line;
        std::size_t i = 0;
        // The loop below does not run for an empty paragraph, which still needs its line.
        if (p.empty()) lines.push_back({});
        while (i < p.size()) {
            std::size_t wordEnd = p.find(U' ', i);
            if (wordEnd == std::u32string::npos) wordEnd = p.size();
            std::u32string word = p.substr(i, wordEnd - i);
            std::u32string candidate = line.empty() ? word : line + U' ' + word;
            // The first word of a line is accepted at any width; without that test a word that is
            // too wide would push an empty line first.
            if (!line.empty() && Width(font, candidate) > maxWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            // The whole run of blanks is skipped, so "a  b" comes out as "a b" even without a
            // break there.
            i = wordEnd;
            while (i < p.size() && p[i] == U' ') ++i;  // blanks at a break are dropped
            if (i >= p.size()) lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace
}  // namespace platform::window

using namespace platform::window;

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    DeviceContext* dc = ContextOf(hdc);
    if (!dc || !rect || !text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Font* font = Font::System();
    if (!font) {
        SetLastError(ERROR_NOT_SUPPORTED);  // no font on the system
        return 0;
    }
    // A negative count means that the text ends at its terminating zero.
    if (count < 0) count = int(platform::WideLength(text));
    std::u32string decoded = Decode(text, count, !(format & DT_NOPREFIX));
    // An inverted rectangle counts as width 0, where word breaking puts each word on its own line.
    int boxWidth = std::max<LONG>(0, rect->right - rect->left);
    std::vector<std::u32string> lines = Lines(*font, decoded, format, boxWidth);
    const int lineHeight = font->LineHeight();
    const int height = int(lines.size()) * lineHeight;

    // Only measures: the rectangle keeps its left and top, and nothing is drawn. A single long
    // word can make it wider than it was.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, Width(*font, line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int top = rect->top;
    // Vertical alignment applies to single-line text only. A box from 0 to 40 with line height 16
    // starts the centred line at 12.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = (rect->top + rect->bottom - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    // Without clipping to the box the limit is practically endless, but the context's own clip
    // still applies.
    RECT limit =
        (format & DT_NOCLIP) ? RECT{-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF} : *rect;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u32string& line = lines[i];
        int width = Width(*font, line);
        // Centred text wider than the box sticks out on both sides: a box from 0 to 100 with width
        // 140 starts at -20.
        int left = (format & DT_CENTER)  ? (rect->left + rect->right - width) / 2
                   : (format & DT_RIGHT) ? rect->right - width
                                         : rect->left;
        int lineTop = top + int(i) * lineHeight;
        // Painted before the glyphs, which blend onto it, and only as wide as the line, so the
        // rest of the box keeps its pixels.
        FillClipped(*dc, Intersect(limit, {left, lineTop, left + width, lineTop + lineHeight}),
                    BackgroundPixel);
        // Kept as a fraction and rounded per glyph, so errors do not add up: advances of 7.4 place
        // glyphs at 0, 7 and 15, not 14.
        float pen = float(left);
        for (char32_t c : line) {
            const Glyph& g = font->GlyphOf(c == U'\t' ? U' ' : c);
            if (!g.mask.empty())
                BlendMask(*dc, limit, int(std::lround(pen)) + g.xoff,
                          lineTop + font->Ascent() + g.yoff, g.width, g.height, g.mask.data(),
                          g.width, TextPixel);
            pen += g.advance;
        }
    }
    return height;
}
