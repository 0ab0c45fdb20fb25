/*
 * Turns a recipe string into an RGBA image of four bytes per pixel. LoadTexture looks at the piece
 * before the first colon: if it names a generator, Generate sorts the remaining pieces into
 * numbers and colours and runs it, otherwise the whole string is a path to an image file. The
 * generators use fixed noise seeds, so a recipe gives the same pixels on each run, though
 * lettering also depends on the installed font. All but the lettering and the fish go through
 * Paint, which asks a function for the colour at each pixel centre. Failures return an empty Image
 * and, if the caller passed a string for it, a message.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include <fstream>
#include <iterator>

#include <stb_image.h>
#include <stb_truetype.h>

namespace engine::render {

// Rows are stored one after another, four bytes a pixel. Neither Get nor Set checks its
// coordinates, so x and y must lie inside the image.
glm::vec4 Image::Get(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return glm::vec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]) / 255.0f;
}

// The clamp matters because the generators' shading factors can push a channel above 1, which
// would wrap round in a byte. Rounding takes 0.5 to 128.
void Image::Set(int x, int y, const glm::vec4& c) {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    for (int k = 0; k < 4; ++k)
        pixels[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
}

// The font signs are lettered in (the same family the UI uses).
const std::vector<unsigned char>* SignFont() {
    // Read once and kept, so the returned pointer stays good between calls. A file that can't be
    // opened yields no bytes, which callers see as null, and it is not tried again.
    static const std::vector<unsigned char> data = [] {
        std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
    }();
    return data.empty() ? nullptr : &data;
}

std::vector<int> DecodeUtf8(const std::string& s) {
    std::vector<int> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length of the sequence. A stray continuation byte
        // matches none of the patterns and passes through as one code of its own value.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // Keeps the payload bits of the lead byte: five for a length of 2, four for 3, three for
        // 4. The bytes C3 A9 give 3, then 3 * 64 + 41 = 233, an e with an acute accent.
        int cp = len == 1 ? c : c & (0x3F >> (len - 1));
        // The size test stops a sequence cut off by the end of the string from reading past it;
        // the code is then built from the bytes there are.
        for (int k = 1; k < len && i + static_cast<std::size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}


namespace {

// A repeatable pseudo-random value in 0..1, both ends included. The arithmetic is unsigned so that
// overflow wraps in a defined way, and 24 bits are kept because a float holds that many exactly.
float Hash(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// The % operator keeps the sign of its left side, so -1 with a period of 8 gives -1 and needs the
// period added to become 7. The period must be above zero.
int Wrap(int i, int period) {
    int m = i % period;
    return m < 0 ? m + period : m;
}

// Smooth value noise repeating every px cells across and py cells down, so textures tile seamlessly.
float ValueNoise(float x, float y, int px, int py, std::uint32_t seed) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(xi), fy = y - static_cast<float>(yi);
    // Easing the fractions makes the slope zero at cell borders, so neighbouring cells meet
    // without a visible crease.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    // Wrapping the corners is what makes the noise tile: with px = 8, the right-hand corners of
    // cell 7 are those of column 0.
    auto h = [&](int dx, int dy) { return Hash(Wrap(xi + dx, px), Wrap(yi + dy, py), seed); };
    float a = h(0, 0) + (h(1, 0) - h(0, 0)) * fx;
    float b = h(0, 1) + (h(1, 1) - h(0, 1)) * fx;
    return a + (b - a) * fy;
}

// Octaves of noise over the unit square (u, v in 0..1), freqX by freqY cells at the first octave.
float Fbm(float u, float v, int freqX, int freqY, int octaves, std::uint32_t seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // The same number serves as frequency and as period, so each octave comes back to its
        // start exactly at u = 1 or v = 1.
        int fx = freqX << o, fy = freqY << o;
        sum += amp * ValueNoise(u * static_cast<float>(fx), v * static_cast<float>(fy), fx, fy, seed + static_cast<std::uint32_t>(o) * 17u);
        norm += amp;
        amp *= 0.5f;
    }
    // Dividing by the summed weights keeps the result in 0..1: three octaves weigh 0.5 + 0.25 +
    // 0.125 = 0.875. At least one octave is needed, or this is 0 / 0.
    return sum / norm;
}

// Rises from 0 at e0 to 1 at e1 with flat ends; the shapes below use it for their soft edges. The
// two limits must differ, as their distance is the divisor.
float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

glm::vec3 Mix(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * t; }

// Numbers and colours are counted separately, so their order relative to each other in a recipe
// doesn't matter: "tiles:6:#ffffff" and "tiles:#ffffff:6" mean the same. An argument left out
// falls back to the generator's default.
struct Args {
    std::string text;
    std::vector<float> numbers;
    std::vector<glm::vec4> colours;
    float Num(std::size_t i, float def) const { return i < numbers.size() ? numbers[i] : def; }
    glm::vec4 Col(std::size_t i, const glm::vec4& def) const { return i < colours.size() ? colours[i] : def; }
};

glm::vec4 Hex(unsigned rgb) {
    return {static_cast<float>((rgb >> 16) & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
            static_cast<float>(rgb & 255) / 255.0f, 1.0f};
}

// Takes one leading character plus six or eight hex digits; the caller has already checked that
// the first is '#'. Without eight digits alpha is 1. On failure out is left alone.
bool ParseColour(const std::string& s, glm::vec4& out) {
    if (s.size() != 7 && s.size() != 9) return false;
    // Checked up front because strtol stops quietly at a bad digit and would return a partial
    // value.
    for (std::size_t i = 1; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    auto byte = [&](std::size_t at) { return static_cast<float>(std::strtol(s.substr(at, 2).c_str(), nullptr, 16)) / 255.0f; };
    out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
    return true;
}

using Generator = std::function<Image(const Args&)>;

// Runs a per-pixel function over the unit square.
template <class F>
Image Paint(int n, F&& f) {
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Sampling at pixel centres keeps u and v strictly between 0 and 1, so an index such
            // as int(u * cells) stays below cells. It also leaves one even pixel step across the
            // seam when the image repeats.
            float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
            float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
            img.Set(x, y, f(u, v));
        }
    return img;
}

Image Checker(const Args& a) {
    int cells = std::max(1, static_cast<int>(a.Num(0, 8)));
    glm::vec4 c0 = a.Col(0, Hex(0xF2EEE6)), c1 = a.Col(1, Hex(0xC9BFAE));
    // Gives each cell 32 pixels while the image stays within 64..512: 8 cells make 256, and from
    // 16 cells on the size stays at 512.
    int n = std::max(64, std::min(512, cells * 32));
    return Paint(n, [&](float u, float v) {
        int cx = static_cast<int>(u * static_cast<float>(cells)), cy = static_cast<int>(v * static_cast<float>(cells));
        glm::vec4 c = ((cx + cy) & 1) ? c1 : c0;
        float grain = 0.97f + 0.06f * Fbm(u, v, 8, 8, 3, 11);
        return glm::vec4(glm::vec3(c) * grain, c.a);
    });
}

Image Tiles(const Args& a) {
    int count = std::max(1, static_cast<int>(a.Num(0, 4)));
    glm::vec4 tile = a.Col(0, Hex(0xE9DFCC)), grout = a.Col(1, Hex(0xB3A591));
    glm::vec4 alt = a.Col(2, tile);  // every other tile, checkerboard-wise
    int n = std::clamp(count * 64, 128, 512);
    float gw = 0.03f;
    return Paint(n, [&](float u, float v) {
        float fu = u * static_cast<float>(count), fv = v * static_cast<float>(count);
        int cx = static_cast<int>(fu), cy = static_cast<int>(fv);
        float lx = fu - static_cast<float>(cx), ly = fv - static_cast<float>(cy);
        // Distance to the nearest edge in tile widths, 0 on the edge and 0.5 in the middle; both
        // the bevel and the grout are cut from it.
        float d = std::min({lx, 1.0f - lx, ly, 1.0f - ly});
        float tone = 0.94f + 0.08f * Hash(cx, cy, 3);
        float mottle = 0.96f + 0.08f * Fbm(u, v, count * 2, count * 2, 4, 5);
        glm::vec3 t = glm::vec3(((cx + cy) & 1) ? alt : tile) * tone * mottle;
        // A soft bevel: light catches the upper-left edge, the lower-right falls into shade.
        float edge = 1.0f - Smooth(gw, gw * 2.6f, d);
        float side = (lx < ly ? 1.0f : -1.0f) * ((lx < 0.5f) == (ly < 0.5f) ? 1.0f : 0.0f);
        t *= 1.0f + edge * (0.06f * side - 0.05f);
        // Pure grout up to 0.018 from the edge and pure tile from 0.03. Neighbouring tiles each
        // give their half, so a joint is at most 0.06 of a tile wide.
        float g = Smooth(gw * 0.6f, gw, d);
        glm::vec3 gr = glm::vec3(grout) * (0.92f + 0.1f * Fbm(u, v, 32, 32, 2, 9));
        return glm::vec4(Mix(gr, t, g), 1.0f);
    });
}

Image Wood(const Args& a) {
    int planks = std::max(1, static_cast<int>(a.Num(0, 4)));
    glm::vec3 base = glm::vec3(a.Col(0, Hex(0xB98A5A)));
    int n = 512;
    return Paint(n, [&](float u, float v) {
        float fv = v * static_cast<float>(planks);
        int p = static_cast<int>(fv);
        float t = fv - static_cast<float>(p);
        // Two end joints per plank, half a length apart, so the pattern runs on across the edge.
        float j = Hash(p, 0, 21);
        // Position along the plank measured from its first joint; adding 1 keeps fmod's input from
        // going negative. With u = 0.1 and j = 0.3, du is 0.8: the second piece, 0.2 from the
        // nearest joint.
        float du = std::fmod(u - j + 1.0f, 1.0f);
        int piece = du < 0.5f ? 0 : 1;
        float dj = std::min({du, std::abs(du - 0.5f), 1.0f - du});
        float tone = 0.82f + 0.3f * Hash(p, piece, 23);
        float hue = Hash(p, piece, 29) - 0.5f;
        glm::vec3 c = base * tone * glm::vec3(1.0f + 0.06f * hue, 1.0f, 1.0f - 0.08f * hue);
        // Few noise cells along the plank and many across it draw the noise out into long streaks.
        // The seed changes with the piece, so the grain breaks at a joint.
        float grain = Fbm(u, t * 0.25f + static_cast<float>(p) * 0.25f, 3, planks * 24, 4, 31 + static_cast<std::uint32_t>(piece));
        // Rings are a sine across the plank, bent by the grain and shifted by a random phase for
        // each piece.
        float rings = 0.5f + 0.5f * std::sin((t * 9.0f + grain * 5.0f + Hash(p, piece, 37) * 6.0f) * 6.2831853f);
        c *= 0.86f + 0.12f * grain + 0.07f * rings;
        // The product falls to 0 at a long edge or at an end joint, whichever is near, and the
        // next line then darkens the wood to 45 percent.
        float seam = Smooth(0.0f, 0.035f, std::min(t, 1.0f - t)) * Smooth(0.0f, 0.004f, dj);
        c *= 0.45f + 0.55f * seam;
        return glm::vec4(c, 1.0f);
    });
}

Image Boards(const Args& a) {
    int boards = std::max(1, static_cast<int>(a.Num(0, 8)));
    glm::vec3 paint = glm::vec3(a.Col(0, Hex(0x8FA58C)));
    return Paint(256, [&](float u, float v) {
        float fu = u * static_cast<float>(boards);
        float t = fu - std::floor(fu);
        float groove = Smooth(0.0f, 0.06f, std::min(t, 1.0f - t));
        // A faint highlight on the left side of each board only, 4 percent at the groove and gone
        // by 0.16 of the width, so the groove looks lit from one side.
        float light = t < 0.5f ? 1.0f + 0.04f * (1.0f - Smooth(0.06f, 0.16f, t)) : 1.0f;
        float brush = 0.97f + 0.05f * Fbm(u, v, boards * 2, 4, 3, 41);
        return glm::vec4(paint * brush * light * (0.6f + 0.4f * groove), 1.0f);
    });
}

Image Brick(const Args& a) {
    // Rounded down to an even count, so 7 becomes 6. Every other row is shifted by half a brick,
    // and with an odd count two unshifted rows would meet where the texture repeats.
    int rows = std::max(2, static_cast<int>(a.Num(0, 8)) / 2 * 2);
    int cols = std::max(1, rows / 2);
    glm::vec3 brick = glm::vec3(a.Col(0, Hex(0xA65A3F))), mortar = glm::vec3(a.Col(1, Hex(0xD9CFC0)));
    return Paint(512, [&](float u, float v) {
        float fv = v * static_cast<float>(rows);
        int r = static_cast<int>(fv);
        float ly = fv - static_cast<float>(r);
        float fu = u * static_cast<float>(cols) + ((r & 1) ? 0.5f : 0.0f);
        int c = static_cast<int>(std::floor(fu));
        float lx = fu - static_cast<float>(c);
        // The shift pushes the last brick of an odd row past the right edge. Wrapping gives it the
        // number of the brick at the left, so both halves get the same tone: with 4 columns, 4
        // becomes 0.
        c = Wrap(c, cols);
        // Fractions of a brick's length and height. Bricks are twice as long as they are high, so
        // these come out as joints of equal width.
        float mx = 0.04f, my = 0.08f;
        float inside = Smooth(0.0f, mx, std::min(lx, 1.0f - lx)) * Smooth(0.0f, my, std::min(ly, 1.0f - ly));
        glm::vec3 b = brick * (0.8f + 0.3f * Hash(c, r, 51)) * (0.9f + 0.15f * Fbm(u, v, 16, 16, 3, 53));
        glm::vec3 m = mortar * (0.9f + 0.1f * Fbm(u, v, 64, 64, 2, 57));
        return glm::vec4(Mix(m, b, inside), 1.0f);
    });
}

Image PaintTex(const Args& a) {
    glm::vec3 c = glm::vec3(a.Col(0, Hex(0xF1E8D8)));
    return Paint(256, [&](float u, float v) {
        float roller = Fbm(u, v, 6, 6, 5, 61);
        // The factor matches the image size of 256, so each pixel gets a speck of its own.
        float speck = Hash(static_cast<int>(u * 256.0f), static_cast<int>(v * 256.0f), 63);
        return glm::vec4(c * (0.955f + 0.07f * roller + 0.015f * speck), 1.0f);
    });
}

Image Noise(const Args& a) {
    // At least 1, since this becomes the noise period that Wrap divides by.
    int scale = std::max(1, static_cast<int>(a.Num(0, 6)));
    glm::vec3 c0 = glm::vec3(a.Col(0, Hex(0xFFFFFF))), c1 = glm::vec3(a.Col(1, Hex(0xCFCFCF)));
    return Paint(256, [&](float u, float v) { return glm::vec4(Mix(c0, c1, Fbm(u, v, scale, scale, 5, 71)), 1.0f); });
}

Image Stripes(const Args& a) {
    int count = std::max(1, static_cast<int>(a.Num(0, 8)));
    glm::vec3 c0 = glm::vec3(a.Col(0, Hex(0xF4D06F))), c1 = glm::vec3(a.Col(1, Hex(0xFFF7E6)));
    int n = 256;
    // One pixel's width measured in stripes: 16 stripes over 256 pixels make 0.0625.
    float px = static_cast<float>(count * 2) / static_cast<float>(n);
    return Paint(n, [&](float u, float v) {
        // Two bands per count, so the image starts on one colour and ends on the other and the
        // stripes keep alternating when it repeats.
        float f = u * static_cast<float>(count * 2);
        float t = f - std::floor(f);
        int band = static_cast<int>(std::floor(f)) & 1;
        float edge = Smooth(0.0f, px, std::min(t, 1.0f - t));
        glm::vec3 mine = band ? c1 : c0, other = band ? c0 : c1;
        // Both neighbours reach the same half-and-half mix at their shared border and their own
        // colour one pixel in, which smooths the edge.
        glm::vec3 c = Mix(Mix(mine, other, 0.5f), mine, edge);
        return glm::vec4(c * (0.97f + 0.04f * Fbm(u, v, 8, 8, 3, 81)), 1.0f);
    });
}

Image Metal(const Args& a) {
    glm::vec3 c = glm::vec3(a.Col(0, Hex(0xB4B8BC)));
    // Noise with 2 cells across and 96 down gives thin horizontal streaks, like brushed metal.
    return Paint(256, [&](float u, float v) { return glm::vec4(c * (0.9f + 0.14f * Fbm(u, v, 2, 96, 3, 91)), 1.0f); });
}

Image Grass(const Args& a) {
    glm::vec3 c = glm::vec3(a.Col(0, Hex(0x6E9A4A)));
    return Paint(256, [&](float u, float v) {
        // Broad patches plus fine noise whose cells are four times as tall as they are wide, which
        // reads as upright blades.
        float big = Fbm(u, v, 4, 4, 4, 101), blades = Fbm(u, v, 64, 16, 2, 103);
        return glm::vec4(c * glm::vec3(0.8f + 0.35f * big, 0.82f + 0.3f * big, 0.8f + 0.2f * big) * (0.85f + 0.25f * blades), 1.0f);
    });
}

// Signed inside-ness of an ellipse, about 0 on the rim and 1 well inside, anti-aliased by px.
float Ellipse(float u, float v, float cx, float cy, float rx, float ry, float px) {
    float dx = (u - cx) / rx, dy = (v - cy) / ry;
    // Multiplying by the smaller radius turns the normalised distance back into the units of u and
    // v, so px means the same here as elsewhere. That is exact for a circle and approximate for a
    // long ellipse. On the rim d is 0 and the coverage 0.5.
    float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
    return 1.0f - Smooth(-px, px, d);
}

// Joins two pad ellipses and four toes by taking the largest coverage, so overlaps don't add up
// past 1. As v runs downwards, the toes' smaller v puts them above the pad.
float PawPrint(float u, float v, float px) {
    float m = Ellipse(u, v, 0.5f, 0.64f, 0.2f, 0.16f, px);
    m = std::max(m, Ellipse(u, v, 0.5f, 0.71f, 0.14f, 0.12f, px));
    const float toes[4][2] = {{0.25f, 0.42f}, {0.40f, 0.27f}, {0.60f, 0.27f}, {0.75f, 0.42f}};
    for (auto& t : toes) m = std::max(m, Ellipse(u, v, t[0], t[1], 0.075f, 0.095f, px));
    return m;
}

// Coverage (0..1) of small emblems over the unit square, v downwards, anti-aliased by px.
float HeartShape(float u, float v, float px) {
    float x = (u - 0.5f) * 3.2f, y = (0.58f - v) * 3.2f;
    float a = x * x + y * y - 1.0f;
    float f = a * a * a - x * x * y * y * y;  // below 0 inside
    // f is the value of a polynomial and not a distance, so px is widened by a factor to give a
    // usable blend in f's own units.
    return 1.0f - Smooth(-px * 6.0f, px * 6.0f, f);
}

float StarShape(float u, float v, float px) {
    float x = u - 0.5f, y = v - 0.52f;
    // With x first and y negated, the angle is 0 straight up, which puts one of the star's points
    // at the top.
    float r = std::sqrt(x * x + y * y), a = std::atan2(x, -y);
    // A full turn is added because atan2 returns negative angles on the left half. The divisor is
    // a fifth of a turn.
    float k = std::fmod(a + 6.2831853f, 1.2566371f) / 1.2566371f;  // 0..1 across one of five points
    // The radius falls in a straight line from 0.46 at a tip to 0.20 in the notch at k = 0.5.
    float rim = 0.46f - 0.26f * (1.0f - std::abs(1.0f - 2.0f * k));  // points at k = 0 and 1
    return 1.0f - Smooth(rim - px, rim + px, r);
}

float BoneShape(float u, float v, float px) {
    float m = 0.0f;
    // The shaft stops at u = 0.2 and 0.8, where the knobs are centred and overlap its cut ends.
    if (u > 0.2f && u < 0.8f) m = 1.0f - Smooth(0.09f - px, 0.09f + px, std::abs(v - 0.5f));
    const float ends[4][2] = {{0.2f, 0.39f}, {0.2f, 0.61f}, {0.8f, 0.39f}, {0.8f, 0.61f}};
    for (auto& e : ends) m = std::max(m, Ellipse(u, v, e[0], e[1], 0.11f, 0.11f, px));
    return m;
}

// A fish side-on, nose to the right: body and tail coverage, and the eye.
float FishSide(float u, float v, float depth, float px, float* eye) {
    float body = Ellipse(u, v, 0.56f, 0.5f, 0.33f, 0.33f * depth * 2.0f, px);
    float tx = (0.3f - u) / 0.22f;  // 0 at the tail root, 1 at its end
    // The tail widens towards its end; the lower limit of 0.6 keeps a slim fish from getting a
    // sliver of a tail.
    float half = 0.05f + tx * 0.28f * std::max(0.6f, depth * 2.0f);
    float tail = (tx > -0.05f && tx < 1.0f) ? 1.0f - Smooth(half - px, half + px, std::abs(v - 0.5f)) : 0.0f;
    tail *= 1.0f - Smooth(1.0f - px * 4.0f, 1.0f, tx);
    // The eye is handed back separately so the caller can choose: Emblem cuts it out as a hole,
    // FishPicture paints it dark. Pass null to leave it out.
    if (eye) *eye = Ellipse(u, v, 0.76f, 0.45f, 0.035f, 0.035f, px);
    return std::max(body, tail);
}

// Picks the emblem that stands beside a sign's words. A kind outside 1..5 has no coverage
// anywhere.
float Emblem(int kind, float u, float v, float px) {
    switch (kind) {
    case 1: return PawPrint(u, v, px);
    case 2: return HeartShape(u, v, px);
    case 3: {
        float eye = 0.0f;
        float m = FishSide(u, v, 0.3f, px, &eye);
        return std::max(0.0f, m - eye);
    }
    case 4: return BoneShape(u, v, px);
    case 5: return StarShape(u, v, px);
    default: return 0.0f;
    }
}

Image Mat(const Args& a) {
    glm::vec3 c = glm::vec3(a.Col(0, Hex(0x8A4A32))), border = glm::vec3(a.Col(1, Hex(0x4A2A1E)));
    int n = 256;
    float px = 1.5f / static_cast<float>(n);
    return Paint(n, [&](float u, float v) {
        float weave = 0.5f + 0.5f * std::sin(u * 6.2831853f * 48.0f) * std::sin(v * 6.2831853f * 48.0f);
        float fib = Fbm(u, v, 64, 64, 2, 111);
        float d = std::min({u, 1.0f - u, v, 1.0f - v});
        // The border is a band 0.075 wide along all four sides, with its edge blended over about
        // three pixels.
        float inBorder = 1.0f - Smooth(0.075f - px, 0.075f + px, d);
        glm::vec3 col = Mix(c, border, inBorder);
        // The paw in the middle, as if woven in a darker fibre.
        float paw = PawPrint((u - 0.5f) * 1.9f + 0.5f, (v - 0.5f) * 1.9f + 0.5f, px * 1.9f);
        col = Mix(col, border * 1.1f, paw * 0.85f);
        return glm::vec4(col * (0.84f + 0.12f * weave + 0.12f * fib), 1.0f);
    });
}

Image Paw(const Args& a) {
    glm::vec3 bg = glm::vec3(a.Col(0, Hex(0x2F6F73))), fg = glm::vec3(a.Col(1, Hex(0xF6E7C8)));
    int n = 256;
    float px = 1.2f / static_cast<float>(n);
    return Paint(n, [&](float u, float v) {
        float m = PawPrint(u, v, px);
        glm::vec3 b = bg * (0.95f + 0.08f * Fbm(u, v, 8, 8, 3, 121));
        return glm::vec4(Mix(b, fg, m), 1.0f);
    });
}

Image Gradient(const Args& a) {
    glm::vec4 top = a.Col(0, Hex(0x9CC3E6)), bottom = a.Col(1, Hex(0xF2E6D0));
    return Paint(64, [&](float, float v) { return top + (bottom - top) * v; });
}

// Lettering on a painted board: "text:PET SHOP:4:1:#bg:#fg" (aspect width/height, 1 = a paw before
// the words). Meant to span one face once (fitTexture on the renderer).
Image Text(const Args& a) {
    float aspect = std::clamp(a.Num(0, 4.0f), 0.25f, 8.0f);
    int emblem = std::clamp(static_cast<int>(std::lround(a.Num(1, 0.0f))), 0, 5);
    // True for any emblem, not just the paw.
    bool paw = emblem > 0;
    glm::vec3 bg = glm::vec3(a.Col(0, Hex(0x2F6F73))), fg = glm::vec3(a.Col(1, Hex(0xF6E7C8)));
    int h = 256, w = std::clamp(static_cast<int>(std::lround(256.0f * aspect)), 64, 2048);
    // Coverage of letters and emblem gathers here first and is blended with the colours once at
    // the end, so overlapping parts don't tint each other.
    std::vector<float> cover(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
    float px = 1.2f / static_cast<float>(h);
    // Room kept for the emblem: 0.7 of the height, of which the drawing takes 0.62 and the rest is
    // the gap before the words.
    float iconW = paw ? static_cast<float>(h) * 0.7f : 0.0f;
    stbtt_fontinfo font;
    const std::vector<unsigned char>* data = SignFont();
    std::vector<int> cps = DecodeUtf8(a.text);
    // Without a usable font, or with no text, this whole block is skipped. The emblem goes too,
    // since it is placed from where the text starts; the board and its frame are still painted.
    if (data && !cps.empty() && stbtt_InitFont(&font, data->data(), stbtt_GetFontOffsetForIndex(data->data(), 0))) {
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
        float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(h) * 0.62f);
        float width = 0.0f;
        for (std::size_t i = 0; i < cps.size(); ++i) {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&font, cps[i], &adv, &lsb);
            width += static_cast<float>(adv) * scale;
            // Kerning has to be counted just as in the drawing loop below, or the measured width
            // would differ from the drawn one and the words would sit off centre.
            if (i + 1 < cps.size()) width += static_cast<float>(stbtt_GetCodepointKernAdvance(&font, cps[i], cps[i + 1])) * scale;
        }
        float room = static_cast<float>(w) * 0.88f - iconW;
        // Shrinks long text but never enlarges short text. Advances grow in proportion to the
        // scale, so if the text is twice as wide as the room, half the scale fits it.
        if (width > room) {
            scale *= room / width;
            width = room;
        }
        // Centres emblem and words as one block: the block's left edge is (w - width - iconW) / 2,
        // and the text begins iconW after that.
        float x = (static_cast<float>(w) - width + iconW) * 0.5f;
        const float start = x;
        // The font's descent is negative and y runs down the image, so this puts the middle of the
        // span from ascent to descent at half the height.
        float baseline = static_cast<float>(h) * 0.5f + static_cast<float>(ascent + descent) * 0.5f * scale;
        for (std::size_t i = 0; i < cps.size(); ++i) {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&font, cps[i], &adv, &lsb);
            int x0, y0, x1, y1;
            // The fraction of a pixel at the pen goes to the rasteriser, so letter spacing isn't
            // rounded. The box and the bitmap calls must get the same fraction, or their sizes
            // would not agree.
            float sx = x - std::floor(x);
            stbtt_GetCodepointBitmapBoxSubpixel(&font, cps[i], scale, scale, sx, 0.0f, &x0, &y0, &x1, &y1);
            int gw = x1 - x0, gh = y1 - y0;
            // A space has an empty box: nothing is drawn, but the pen still moves on below.
            if (gw > 0 && gh > 0) {
                std::vector<unsigned char> g(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh));
                stbtt_MakeCodepointBitmapSubpixel(&font, g.data(), gw, gh, gw, scale, scale, sx, 0.0f, cps[i]);
                int ox = static_cast<int>(std::floor(x)) + x0, oy = static_cast<int>(std::lround(baseline)) + y0;
                for (int yy = 0; yy < gh; ++yy)
                    for (int xx = 0; xx < gw; ++xx) {
                        int tx = ox + xx, ty = oy + yy;
                        // Parts of a glyph that hang over the board's edge are dropped, as they
                        // would index outside cover.
                        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                        float& c = cover[static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) + static_cast<std::size_t>(tx)];
                        c = std::max(c, g[static_cast<std::size_t>(yy) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(xx)] / 255.0f);
                    }
            }
            x += static_cast<float>(adv) * scale;
            if (i + 1 < cps.size()) x += static_cast<float>(stbtt_GetCodepointKernAdvance(&font, cps[i], cps[i + 1])) * scale;
        }
        if (paw) {
            float left = start - iconW;
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx) {
                    float u = (static_cast<float>(xx) - left) / (static_cast<float>(h) * 0.62f) + 0.0f;
                    // The emblem's unit square is 0.62 of the height, so starting at 0.19 leaves
                    // equal space above and below.
                    float v = (static_cast<float>(yy) - static_cast<float>(h) * 0.19f) / (static_cast<float>(h) * 0.62f);
                    if (u < -0.1f || u > 1.1f) continue;
                    float& c = cover[static_cast<std::size_t>(yy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(xx)];
                    c = std::max(c, Emblem(emblem, u, v, 1.5f / (static_cast<float>(h) * 0.62f)));
                }
        }
    }
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w), v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            // A thin inset line framing the board, as painted signs have.
            float du = std::min(u, 1.0f - u) * aspect, dv = std::min(v, 1.0f - v);
            float d = std::min(du, dv);
            // Covers the band from 0.045 to 0.06 of the height, about pixels 11.5 to 15.4 of 256.
            float line = Smooth(0.045f - px, 0.045f, d) * (1.0f - Smooth(0.06f, 0.06f + px, d));
            float c = std::max(cover[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)], line * 0.9f);
            glm::vec3 b = bg * (0.95f + 0.08f * Fbm(u, v, 8, 2, 3, 131));
            img.Set(x, y, glm::vec4(Mix(b, fg, c), 1.0f));
        }
    return img;
}

// An aquarium's backdrop: water fading from top to bottom, rocks along the bottom, swaying
// weed and a few bubbles. "reef:#top:#bottom:#rock:#weed"; spans the face once.
Image Reef(const Args& a) {
    glm::vec3 top = glm::vec3(a.Col(0, Hex(0x5FB7D6))), bottom = glm::vec3(a.Col(1, Hex(0x1D5878)));
    glm::vec3 rock = glm::vec3(a.Col(2, Hex(0x6B6A5E))), weed = glm::vec3(a.Col(3, Hex(0x3F8A4A)));
    int n = 256;
    float px = 1.5f / static_cast<float>(n);
    return Paint(n, [&](float u, float v) {
        glm::vec3 c = Mix(top, bottom, v);
        // Light from above in soft rays.
        c *= 0.94f + 0.1f * Fbm(u, v * 0.2f, 6, 1, 2, 141);
        // Weed: strands rooted at the bottom, bending with the height.
        for (int i = 0; i < 7; ++i) {
            // Each strand has its own seventh of the width and is jittered only within the middle
            // of it, so roots can't coincide: strand 0 lands between 0.043 and 0.1.
            float root = (static_cast<float>(i) + 0.3f + 0.4f * Hash(i, 1, 143)) / 7.0f;
            float height = 0.35f + 0.4f * Hash(i, 2, 145);
            float rise = (1.0f - v) / height;  // 0 at the root, 1 at the tip
            if (rise < 0.0f || rise > 1.0f) continue;
            // The sway is multiplied by the rise, so a strand stays fixed at its root and swings
            // furthest at the tip.
            float x = root + 0.04f * std::sin(rise * 5.0f + static_cast<float>(i)) * rise;
            float w = 0.018f * (1.0f - rise * 0.7f);
            float m = 1.0f - Smooth(w - px, w + px, std::abs(u - x));
            c = Mix(c, weed * (0.75f + 0.4f * rise), m);
        }
        // Rocks: a lumpy ridge along the bottom.
        float ridge = 0.82f - 0.12f * Fbm(u, 0.5f, 5, 1, 3, 147);
        float r = Smooth(ridge - px, ridge + px, v);
        c = Mix(c, rock * (0.75f + 0.4f * Fbm(u, v, 12, 12, 3, 149)), r);
        // Bubbles.
        for (int i = 0; i < 5; ++i) {
            float bx = Hash(i, 3, 151), by = 0.1f + 0.55f * Hash(i, 4, 153);
            // A larger disc minus a smaller one leaves a thin ring.
            float ring = Ellipse(u, v, bx, by, 0.018f, 0.018f, px) - Ellipse(u, v, bx, by, 0.011f, 0.011f, px);
            c = Mix(c, glm::vec3(0.9f, 0.97f, 1.0f), std::max(0.0f, ring) * 0.7f);
        }
        return glm::vec4(c, 1.0f);
    });
}

// A fish side-on on a clear ground, for the aquarium panel: "fish:depth:bands:#body:#fin:#band"
// (depth in hundredths of the length, white bands across the body).
Image FishPicture(const Args& a) {
    float depth = std::clamp(a.Num(0, 45.0f) / 100.0f, 0.15f, 0.9f);
    int bands = static_cast<int>(a.Num(1, 0.0f));
    glm::vec4 body = a.Col(0, Hex(0xF08A24)), fin = a.Col(1, Hex(0xF6B24A)), band = a.Col(2, Hex(0xFFFFFF));
    int n = 256;
    float px = 1.5f / static_cast<float>(n);
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n), v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
            float eye = 0.0f;
            // FishSide doubles the depth it is given, so half is passed; its body then matches the
            // ellipse on the next line exactly.
            float m = FishSide(u, v, depth * 0.5f, px, &eye);
            float inBody = Ellipse(u, v, 0.56f, 0.5f, 0.33f, 0.33f * depth, px);
            // Outside the body ellipse the fin colour shows, which is how the tail gets it. The
            // lower part is darkened by up to a quarter.
            glm::vec4 c(Mix(glm::vec3(fin), glm::vec3(body), inBody) * (1.0f - 0.25f * Smooth(0.4f, 0.8f, v)), 1.0f);
            if (bands > 0 && inBody > 0.5f) {
                // Runs from 0 at the nose (u = 0.89) to 1 at the rear of the body (u = 0.23).
                float along = (0.89f - u) / 0.66f;
                // A band covers the first 0.28 of each whole step of k. With 3 bands they begin at
                // 0.25, 0.58 and 0.92 along the body; the limits below keep them off the nose and
                // the rear.
                float k = along * static_cast<float>(bands) + 0.25f;
                if (along > 0.12f && along < 0.95f && k - std::floor(k) < 0.28f) c = band;
            }
            c = glm::vec4(Mix(glm::vec3(c), glm::vec3(0.05f, 0.05f, 0.07f), eye), 1.0f);
            // Only alpha carries the outline. The colour carries on beyond it, so a blended edge
            // doesn't pick up a foreign tint.
            c.a = m;
            img.Set(x, y, c);
        }
    return img;
}

// The one table behind IsProcedural, Names and Generate: an entry added here is known to all
// three.
const std::map<std::string, Generator>& Generators() {
    static const std::map<std::string, Generator> g{
        {"checker", Checker}, {"tiles", Tiles}, {"wood", Wood}, {"boards", Boards},   {"brick", Brick},
        {"paint", PaintTex},  {"noise", Noise}, {"stripes", Stripes}, {"metal", Metal}, {"grass", Grass},
        {"mat", Mat},         {"paw", Paw},     {"gradient", Gradient}, {"text", Text},
        {"reef", Reef},       {"fish", FishPicture},
    };
    return g;
}

// Keeps empty pieces and returns at least one, so front() is valid even for an empty string:
// "a::b" gives "a", "" and "b".
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

}  // namespace

namespace textures {

// Only the first piece counts, and no arguments are checked. An image file called just "wood"
// would therefore be taken for the generator.
bool IsProcedural(const std::string& recipe) {
    return Generators().count(Split(recipe, ':').front()) > 0;
}

// Alphabetical, as the names come out of an ordered map.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (auto& [k, g] : Generators()) v.push_back(k);
        return v;
    }();
    return names;
}

Image Generate(const std::string& recipe, std::string* error) {
    std::vector<std::string> parts = Split(recipe, ':');
    auto it = Generators().find(parts.front());
    if (it == Generators().end()) {
        if (error) *error = "unknown texture \"" + parts.front() + "\"";
        return {};
    }
    Args args;
    std::size_t first = 1;
    // The words are taken as they stand, so a sign may read "24" without it being parsed as a
    // number. They can't contain a colon, which ends the piece.
    if (parts.front() == "text") {
        args.text = parts.size() > 1 ? parts[1] : std::string();
        first = 2;
    }
    for (std::size_t i = first; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        glm::vec4 c;
        char* end = nullptr;
        if (!p.empty() && p[0] == '#' && ParseColour(p, c)) {
            // strtof must consume the whole piece, so "3x" is refused, and it also accepts "inf"
            // and "nan", hence the finite test. The limit of 256 bounds the counts that the
            // generators work with.
            args.colours.push_back(c);
        } else if (float f = std::strtof(p.c_str(), &end); !p.empty() && end && *end == '\0' && std::isfinite(f) && f >= 0.0f && f <= 256.0f) {
            args.numbers.push_back(f);
        } else {
            if (error) *error = "texture \"" + recipe + "\": bad argument \"" + p + "\" (a number 0..256 or #rrggbb)";
            return {};
        }
    }
    // Arguments beyond those the generator reads are ignored without an error.
    return it->second(args);
}

}  // namespace textures

Image LoadImageFile(const std::filesystem::path& file, std::string* error) {
    int w = 0, h = 0, comp = 0;
    // The last argument asks for four channels whatever the file holds, which is what the size of
    // the copy below relies on; comp receives the file's own count.
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &comp, 4);
    if (!data) {
        if (error) *error = "cannot read image " + file.string() + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return {};
    }
    Image img;
    img.width = w;
    img.height = h;
    // The pixels are copied because the decoder's buffer is freed straight after.
    img.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return img;
}

// Returned by reference so that a caller can point it at another folder; only relative paths
// loaded afterwards are affected.
std::filesystem::path& TextureRoot() {
    static std::filesystem::path root = std::filesystem::path(PETSHOP_SOURCE_DIR) / "content";
    return root;
}

// Generator names win over files. An absolute path is used unchanged.
Image LoadTexture(const std::string& recipe, std::string* error) {
    if (textures::IsProcedural(recipe)) return textures::Generate(recipe, error);
    std::filesystem::path p(recipe);
    if (p.is_relative()) p = TextureRoot() / p;
    return LoadImageFile(p, error);
}

}  // namespace engine::render
