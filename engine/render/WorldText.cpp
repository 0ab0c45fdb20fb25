/*
 * Paints text into RGBA images and sizes the quads that show them. WorldText::painted builds a key
 * from the look of the text, then reuses its own image or one another text still holds under that
 * key, and calls PaintText when both miss. PaintText measures the lines, gathers glyph coverage in
 * one buffer and blends the letters over the board. quadSize and quadOffset repeat its
 * quarter-line margin in units of fontSize, so the three must change together.
 */
#include "engine/render/WorldText.h"

#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include <stb_truetype.h>

namespace engine {

namespace {

std::uint64_t g_paints = 0;

// Same face as the painted signs and the UI.
const stbtt_fontinfo* TextFont() {
    // stb_truetype keeps a pointer into the font bytes, so the vector from SignFont must stay
    // alive and unchanged. A failed load is remembered too.
    static stbtt_fontinfo font;
    static const bool ok = [] {
        const std::vector<unsigned char>* data = render::SignFont();
        return data && stbtt_InitFont(&font, data->data(), stbtt_GetFontOffsetForIndex(data->data(), 0)) != 0;
    }();
    return ok ? &font : nullptr;
}

std::vector<std::string> Lines(const std::string& text) {
    // Starting with one empty line makes empty text count as a line; a trailing '\n' adds an empty
    // last line.
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n') lines.emplace_back();
        else lines.back() += ch;
    }
    return lines;
}

std::string ColourKey(const glm::vec4& c) {
    char buf[64];
    // Three decimals decide what counts as the same colour: 0.1001 and 0.1004 both become 0.100
    // and share one image.
    std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f,%.3f", static_cast<double>(c.r), static_cast<double>(c.g),
                  static_cast<double>(c.b), static_cast<double>(c.a));
    return buf;
}

constexpr int kLinePixels = 96;

}  // namespace

namespace render {

Image PaintText(const std::string& text, const glm::vec4& color, const glm::vec4& background, int linePixels, bool alignLeft) {
    std::vector<std::string> lines = Lines(text);
    const stbtt_fontinfo* font = TextFont();
    // Ascent to descent takes 80% of the line, 76.8 of 96 pixels. Without a font the widths stay 0
    // and just the board is painted.
    float scale = font ? stbtt_ScaleForPixelHeight(font, static_cast<float>(linePixels) * 0.8f) : 0.0f;
    auto advance = [&](const std::vector<int>& cps, std::size_t i) {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(font, cps[i], &adv, &lsb);
        float a = static_cast<float>(adv) * scale;
        if (i + 1 < cps.size()) a += static_cast<float>(stbtt_GetCodepointKernAdvance(font, cps[i], cps[i + 1])) * scale;
        return a;
    };
    std::vector<std::vector<int>> cps;
    std::vector<float> widths;
    float widest = 0.0f;
    for (const std::string& l : lines) {
        cps.push_back(render::DecodeUtf8(l));
        float w = 0.0f;
        if (font)
            for (std::size_t i = 0; i < cps.back().size(); ++i) w += advance(cps.back(), i);
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    // A margin of a quarter line around the text, so a background reads as a board.
    int margin = linePixels / 4;
    // With 96-pixel lines the margin is 24, so empty text gives 48 x 144. Text too wide for 4096
    // pixels is cut at the image edge by the bounds test below.
    int w = std::clamp(static_cast<int>(std::ceil(widest)) + 2 * margin, 8, 4096);
    int h = static_cast<int>(lines.size()) * linePixels + 2 * margin;
    std::vector<float> cover(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
    if (font) {
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(font, &ascent, &descent, &gap);
        for (std::size_t li = 0; li < lines.size(); ++li) {
            float x = alignLeft ? static_cast<float>(margin) : (static_cast<float>(w) - widths[li]) * 0.5f;
            float top = static_cast<float>(margin) + static_cast<float>(li) * static_cast<float>(linePixels);
            // Descent is negative and y grows downwards, so this puts the middle of the
            // ascent-to-descent span on the middle of the line.
            int baseline = static_cast<int>(std::lround(top + static_cast<float>(linePixels) * 0.5f +
                                                        static_cast<float>(ascent + descent) * 0.5f * scale));
            const std::vector<int>& line = cps[li];
            for (std::size_t i = 0; i < line.size(); ++i) {
                int x0, y0, x1, y1;
                float sx = x - std::floor(x);
                stbtt_GetCodepointBitmapBoxSubpixel(font, line[i], scale, scale, sx, 0.0f, &x0, &y0, &x1, &y1);
                int gw = x1 - x0, gh = y1 - y0;
                if (gw > 0 && gh > 0) {
                    std::vector<unsigned char> g(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh));
                    stbtt_MakeCodepointBitmapSubpixel(font, g.data(), gw, gh, gw, scale, scale, sx, 0.0f, line[i]);
                    int ox = static_cast<int>(std::floor(x)) + x0, oy = baseline + y0;
                    for (int yy = 0; yy < gh; ++yy)
                        for (int xx = 0; xx < gw; ++xx) {
                            int tx = ox + xx, ty = oy + yy;
                            if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                            float& c = cover[static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) + static_cast<std::size_t>(tx)];
                            // Neighbouring glyph boxes can overlap; the larger coverage wins, so
                            // an empty corner does not erase the letter beside it.
                            c = std::max(c, static_cast<float>(g[static_cast<std::size_t>(yy) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(xx)]) / 255.0f);
                        }
                }
                x += advance(line, i);
            }
        }
    }
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float c = cover[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] * color.a;
            // Letters over the board ("over" compositing, so a clear board leaves clean edges).
            float a = c + background.a * (1.0f - c);
            // Half-covered opaque letters give a = 0.5 in the pure letter colour on a clear board,
            // or a = 1 and an even mix on an opaque one. The test also avoids dividing by zero.
            glm::vec3 rgb = a > 0.0f ? (glm::vec3(color) * c + glm::vec3(background) * background.a * (1.0f - c)) / a
                                     : glm::vec3(color);
            img.Set(x, y, glm::vec4(rgb, a));
        }
    return img;
}

}  // namespace render

std::shared_ptr<const WorldText::Painted> WorldText::painted() const {
    std::string key = text + '\x1f' + ColourKey(color) + '\x1f' + ColourKey(backgroundColor) + '\x1f' +
                      (alignment == TextAlignment::Left ? "L" : "C");
    if (painted_ && painted_->key == key) return painted_;
    // Shared between texts that look the same (a row of equal price tags paints once).
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<const Painted>> cache;
    // Held during painting as well, so a second thread that wants the same key waits and then
    // finds the image.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto found = cache[key].lock()) {
        painted_ = found;
        return painted_;
    }
    auto p = std::make_shared<Painted>();
    p->key = key;
    p->lines = static_cast<int>(Lines(text).size());
    p->image = render::PaintText(text, color, backgroundColor, kLinePixels, alignment == TextAlignment::Left);
    p->aspect = static_cast<float>(p->image.width) / static_cast<float>(std::max(p->image.height, 1));
    ++g_paints;
    // The lookup above left an empty entry for this key; the sweep drops it with the expired ones,
    // so the new image is stored afterwards.
    for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
    cache[key] = p;
    painted_ = p;
    return painted_;
}

// One line at fontSize 0.2 is 0.2 * 1.5 = 0.3 m high, the same ratio as 144 to 96 pixels.
glm::vec2 WorldText::quadSize() const {
    auto p = painted();
    // The image holds its lines plus half a line of margin.
    float h = fontSize * (static_cast<float>(p->lines) + 0.5f);
    return {h * p->aspect, h};
}

glm::vec2 WorldText::quadOffset() const {
    if (alignment != TextAlignment::Left) return glm::vec2(0.0f);
    // Moves the left margin to the negative side so the letters begin at x = 0: a quad 1 m wide at
    // fontSize 0.2 is centred at 0.45 and spans -0.05 to 0.95.
    return {quadSize().x * 0.5f - fontSize * 0.25f, 0.0f};
}

std::uint64_t WorldText::paintCount() { return g_paints; }

PETSHOP_REFLECT(WorldText) {
    using W = WorldText;
    t.Field("text", &W::text);
    t.Field("color", &W::color);
    t.Field("fontSize", &W::fontSize);
    t.Field("alignment", &W::alignment);
    t.Field("backgroundColor", &W::backgroundColor);
    t.Field("billboard", &W::billboard);
}

}  // namespace engine
