// Drawing of the laid-out canvases through ImGui's background draw list. Everything here runs only
// inside a window's ImGui frame; layout and hit testing never come here.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/core/Application.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/Palette.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

namespace {

constexpr float kPi = 3.14159265358979f;

// Our screen space (y up, engine::Screen pixels) to ImGui's display space (y down).
struct Mapping {
    float height = 0.0f, sx = 1.0f, sy = 1.0f;
    // The flip comes before the scaling because height is in screen pixels. With height 1080 and
    // sy 0.5, y = 1000 becomes (1080 - 1000) * 0.5 = 40.
    ImVec2 P(glm::vec2 p) const { return ImVec2(p.x * sx, (height - p.y) * sy); }
    // A rect as ImGui top-left / bottom-right corners.
    void R(const Rect& r, ImVec2& a, ImVec2& b) const {
        // The flip swaps the vertical ends: max.y is the upper edge and becomes the smaller ImGui
        // y, so a stays above and left of b.
        a = P({r.min.x, r.max.y});
        b = P({r.max.x, r.min.y});
    }
};

glm::vec4 Clamp01(glm::vec4 c) { return glm::clamp(c, glm::vec4(0.0f), glm::vec4(1.0f)); }

// Clamping keeps a channel from spilling into its neighbour when packed, and the added 0.5 rounds
// to nearest: 0.5 gives 127.5 + 0.5 = 128.
ImU32 Col(glm::vec4 c) {
    c = Clamp01(c);
    return IM_COL32(static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
                    static_cast<int>(c.b * 255.0f + 0.5f), static_cast<int>(c.a * 255.0f + 0.5f));
}

// Moves the colour towards its own luma by d and leaves alpha alone. Pure red at d = 0.5 has l =
// 0.299 and becomes about (0.65, 0.15, 0.15).
glm::vec4 Desaturate(glm::vec4 c, float d) {
    if (d <= 0.0f) return c;
    float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return {c.r + (l - c.r) * d, c.g + (l - c.g) * d, c.b + (l - c.b) * d, c.a};
}

Rect Visual(const Rect& r, float s, glm::vec2 o) { return Rect::FromCorners(r.min * s + o, r.max * s + o); }

// Which corners of a shape are rounded, clockwise from the top left on screen.
struct CornerMask {
    bool c[4] = {true, true, true, true};
};

// The order must match the corner array in RoundedPath: top left, top right, bottom right, bottom
// left. That is why Left sets the first and last entries.
CornerMask MaskOf(Corners k) {
    switch (k) {
        case Corners::All: return {{true, true, true, true}};
        case Corners::Top: return {{true, true, false, false}};
        case Corners::Bottom: return {{false, false, true, true}};
        case Corners::Left: return {{true, false, false, true}};
        case Corners::Right: return {{false, true, true, false}};
        case Corners::None: return {{false, false, false, false}};
    }
    return {};
}

// The same choice as MaskOf in the form AddImageRounded takes. None needs its own flag because
// ImGui reads zero corner flags as all corners rounded.
ImDrawFlags FlagsOf(Corners k) {
    switch (k) {
        case Corners::All: return ImDrawFlags_RoundCornersAll;
        case Corners::Top: return ImDrawFlags_RoundCornersTop;
        case Corners::Bottom: return ImDrawFlags_RoundCornersBottom;
        case Corners::Left: return ImDrawFlags_RoundCornersLeft;
        case Corners::Right: return ImDrawFlags_RoundCornersRight;
        case Corners::None: return ImDrawFlags_RoundCornersNone;
    }
    return ImDrawFlags_RoundCornersAll;
}

// A rounded rectangle's outline, clockwise on screen: rounded corners are arcs of `radius` about
// centres `inset` in from the corners, so the shape is the rectangle grown by radius - inset. Every
// corner has the same number of points, so outlines of one shape at different growths pair up point
// for point (the rings of a shadow). Square corners grow into arcs and shrink into points.
void RoundedPath(std::vector<ImVec2>& out, ImVec2 a, ImVec2 b, float inset, float radius, int seg, CornerMask mask = {}) {
    out.clear();
    // Positive grow lies outside the rectangle, negative inside: radius 16 with inset 10 is 6
    // pixels out.
    const float grow = radius - inset;
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    const ImVec2 corner[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
    // With y down, growing angles turn clockwise. The top-left arc starts at pi (left) and ends at
    // 1.5 pi (up), where the top-right one begins.
    const float start[4] = {kPi, 1.5f * kPi, 0.0f, 0.5f * kPi};
    for (int k = 0; k < 4; ++k) {
        // A square corner keeps its centre on the corner while growing and moves it inwards while
        // shrinking. At grow = -3, ci is 3 and r is 0, so its points all fall on one spot 3 pixels
        // in from both sides.
        const float ci = mask.c[k] ? inset : std::max(0.0f, -grow);
        const float r = mask.c[k] ? std::max(radius, 0.0f) : std::max(0.0f, grow);
        const ImVec2 c(corner[k].x + sx[k] * ci, corner[k].y + sy[k] * ci);
        // Both ends of the arc are included, which gives 4 * (seg + 1) points whatever the mask.
        // seg must be at least 1, as it is a divisor.
        for (int i = 0; i <= seg; ++i) {
            float t = start[k] + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(seg);
            out.emplace_back(c.x + std::cos(t) * r, c.y + std::sin(t) * r);
        }
    }
}

// Steps per corner arc, growing with the radius up to a cap: radius 18 gives ceil(5.4) + 2 = 8,
// and anything above 50 gives 18.
int Segments(float radius) { return std::clamp(static_cast<int>(std::ceil(radius * 0.3f)) + 2, 2, 18); }

// Past half the shorter side, neighbouring arcs would overlap: a 100 by 30 box limits a radius of
// 40 to 15. b must not lie above or left of a, since std::clamp needs its bounds in order.
float ClampRadius(ImVec2 a, ImVec2 b, float r) { return std::clamp(r, 0.0f, 0.5f * std::min(b.x - a.x, b.y - a.y)); }

// Repeated points give anti-aliased edges zero-length segments; square corners repeat theirs.
std::vector<ImVec2> WithoutRepeats(const std::vector<ImVec2>& pts) {
    // Points are compared with the last one kept, by |dx| + |dy|. The outline counts as closed, so
    // tail points that meet the first are dropped too.
    std::vector<ImVec2> p;
    for (const ImVec2& v : pts)
        if (p.empty() || std::fabs(v.x - p.back().x) + std::fabs(v.y - p.back().y) > 0.01f) p.push_back(v);
    while (p.size() > 1 && std::fabs(p.front().x - p.back().x) + std::fabs(p.front().y - p.back().y) <= 0.01f) p.pop_back();
    return p;
}

// A convex polygon with a one-pixel anti-aliased fringe and a colour per vertex.
template <class ColorAt>
void FillConvex(ImDrawList* dl, const std::vector<ImVec2>& pts, ColorAt colorAt) {
    // The outline must run clockwise on screen, or the normals below would point inwards and the
    // fringe would land on the wrong side.
    const std::vector<ImVec2> p = WithoutRepeats(pts);
    const int n = static_cast<int>(p.size());
    if (n < 3) return;
    // Sampling the atlas's white pixel lets the vertex colours through unchanged.
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    const float aa = 1.0f;
    std::vector<ImVec2> normals(n);
    // i0 trails i1 and starts at the last point, so the closing edge is covered. normals[i0]
    // belongs to the edge from i0 to i1.
    for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
        float dx = p[i1].x - p[i0].x, dy = p[i1].y - p[i0].y;
        float len = std::sqrt(dx * dx + dy * dy);
        if (len > 0.0f) dx /= len, dy /= len;
        normals[i0] = ImVec2(dy, -dx);
    }
    // The counts must equal what is written below: n - 2 triangles for the body, two per edge for
    // the fringe, and an inner and an outer vertex per point. A square reserves 6 + 24 = 30
    // indices and 8 vertices.
    dl->PrimReserve((n - 2) * 3 + n * 6, n * 2);
    // Read after PrimReserve, which can start a new vertex range and reset this index.
    const unsigned base = dl->_VtxCurrentIdx;
    for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
        ImVec2 n0 = normals[i0], n1 = normals[i1];
        float mx = (n0.x + n1.x) * 0.5f, my = (n0.y + n1.y) * 0.5f;
        float d2 = mx * mx + my * my;
        if (d2 > 0.000001f) {
            // The average of two unit normals gets shorter as the corner gets sharper; dividing by
            // its squared length gives the mitre that keeps the fringe width even. At a right
            // angle (0.5, 0.5) has d2 = 0.5 and becomes (1, 1). The cap stops spikes at very sharp
            // corners.
            float inv = std::min(1.0f / d2, 100.0f);
            mx *= inv, my *= inv;
        }
        // Half the fringe goes inside the true edge and half outside, so the shape keeps its
        // apparent size.
        mx *= aa * 0.5f, my *= aa * 0.5f;
        // The outer vertex gets the same colour with zero alpha, so the edge fades out without a
        // change of hue.
        ImU32 col = colorAt(p[i1]);
        dl->PrimWriteVtx(ImVec2(p[i1].x - mx, p[i1].y - my), uv, col);
        dl->PrimWriteVtx(ImVec2(p[i1].x + mx, p[i1].y + my), uv, col & ~IM_COL32_A_MASK);
    }
    // A fan from the first inner vertex, which only suits convex outlines. Inner vertices sit at
    // even offsets, hence the doubling.
    for (int i = 2; i < n; ++i) {
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + (i - 1) * 2));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i * 2));
    }
    for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i1 * 2));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i0 * 2));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i0 * 2 + 1));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i0 * 2 + 1));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i1 * 2 + 1));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i1 * 2));
    }
}

// A soft drop shadow: solid inside, fading with a cosine falloff across `blur` pixels of the edge.
void SoftShadow(ImDrawList* dl, ImVec2 a, ImVec2 b, float radius, float blur, glm::vec4 color, CornerMask mask) {
    if (color.a <= 0.0f) return;
    // With no blur the rings would all coincide.
    blur = std::max(blur, 1.0f);
    const float half = blur * 0.5f;
    // Arc centres lie at least half a blur in, so the innermost radius does not go negative:
    // radius 8 and blur 24 give inset 12 and ring radii from 0 to 24. If a small box forces less,
    // RoundedPath holds the radius at zero.
    const float centreInset = std::clamp(std::max(radius, half), 0.0f, 0.5f * std::min(b.x - a.x, b.y - a.y));
    // Taken from the outermost radius and used for all the rings, because the strips below need
    // equal point counts.
    const int seg = Segments(centreInset + half);
    constexpr int kRings = 6;
    std::vector<std::vector<ImVec2>> rings(kRings + 1);
    std::vector<ImU32> cols(kRings + 1);
    for (int i = 0; i <= kRings; ++i) {
        // t goes from half a blur inside the edge to half a blur outside. Ring 3 has t = 0.5 and
        // lies on the edge itself, with half the alpha.
        float t = static_cast<float>(i) / kRings;
        RoundedPath(rings[i], a, b, centreInset, centreInset - half + blur * t, seg, mask);
        glm::vec4 c = color;
        c.a *= 0.5f * (1.0f + std::cos(kPi * t));
        cols[i] = Col(c);
    }
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    const int n = static_cast<int>(rings[0].size());
    // One fan fills the innermost ring and n quads fill each gap between rings, sharing vertices.
    // Repeated points are kept here, since removing them would break the pairing between rings.
    dl->PrimReserve((n - 2) * 3 + kRings * n * 6, (kRings + 1) * n);
    const unsigned base = dl->_VtxCurrentIdx;
    for (int r = 0; r <= kRings; ++r)
        for (const ImVec2& v : rings[r]) dl->PrimWriteVtx(v, uv, cols[r]);
    for (int i = 2; i < n; ++i) {
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i - 1));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    }
    for (int r = 0; r < kRings; ++r)
        for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
            // Matching points on neighbouring rings are exactly n vertices apart.
            unsigned in0 = base + r * n + i0, in1 = base + r * n + i1, out0 = in0 + n, out1 = in1 + n;
            for (unsigned idx : {in0, out0, out1, in0, out1, in1}) dl->PrimWriteIdx(static_cast<ImDrawIdx>(idx));
        }
}

// Where a ray from c at angle t leaves the convex outline.
ImVec2 RayExit(const std::vector<ImVec2>& poly, ImVec2 c, float t) {
    // Crosses the ray with the line of each edge and keeps the furthest hit. With c inside the
    // outline there is a single way out, so several hits occur only where edges meet.
    const float dx = std::cos(t), dy = std::sin(t);
    float best = 0.0f;
    const int n = static_cast<int>(poly.size());
    for (int i0 = n - 1, i1 = 0; i1 < n; i0 = i1++) {
        float ex = poly[i1].x - poly[i0].x, ey = poly[i1].y - poly[i0].y;
        float den = dx * ey - dy * ex;
        // Parallel edges, and the zero-length ones from a square corner's repeated points, have no
        // usable crossing and would divide by almost zero.
        if (std::fabs(den) < 1e-9f) continue;
        float wx = poly[i0].x - c.x, wy = poly[i0].y - c.y;
        float s = (wx * ey - wy * ex) / den;   // along the ray
        float u = (wx * dy - wy * dx) / den;   // along the edge
        // The slack on u lets a ray aimed at a corner hit one of its two edges despite rounding;
        // with no hit the result would be c itself.
        if (s >= 0.0f && u >= -1e-4f && u <= 1.0001f) best = std::max(best, s);
    }
    return ImVec2(c.x + dx * best, c.y + dy * best);
}

}  // namespace

// Draws items in the order layout stored them, so later ones cover earlier ones. It does not run
// layout itself.
void UISystem::Draw() {
    if (Application::isHeadless) return;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    // ImGui's internal flag is set between NewFrame and the end of the frame.
    if (!ctx || !ctx->WithinFrameScope) return;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const DrawItem& item : items_) {
        Graphic* g = item.graphic.get();
        // An object may have been destroyed since layout, leaving its reference empty. The drawing
        // methods below use both references without testing them again.
        if (!g || !item.rect || item.alpha <= 0.0f) continue;
        if (dynamic_cast<Image*>(g)) DrawItemImage(item, dl);
        else if (dynamic_cast<Text*>(g)) DrawItemText(item, dl);
    }
    DrawFocusRing(dl);
}

namespace {
Mapping CurrentMapping() {
    const ImGuiIO& io = ImGui::GetIO();
    Mapping m;
    m.height = static_cast<float>(Screen::height);
    // A zero screen size falls back to 1 instead of dividing by zero. A display 1280 wide over a
    // screen of 2560 gives 0.5.
    m.sx = Screen::width > 0 ? io.DisplaySize.x / static_cast<float>(Screen::width) : 1.0f;
    m.sy = Screen::height > 0 ? io.DisplaySize.y / static_cast<float>(Screen::height) : 1.0f;
    return m;
}

// Pops the clip on early returns too. The true narrows the clip already in force rather than
// replacing it.
struct ClipScope {
    ImDrawList* dl;
    ClipScope(ImDrawList* d, ImVec2 a, ImVec2 b) : dl(d) { dl->PushClipRect(a, b, true); }
    ~ClipScope() { dl->PopClipRect(); }
};
}  // namespace

// The keyboard's place: an orange ring just outside the selected control, over everything.
void UISystem::DrawFocusRing(void* drawList) {
    // selected() gives null while the control is not interactable, so the ring vanishes without
    // the selection being cleared.
    Selectable* s = selected();
    if (!s) return;
    auto* rt = s->gameObject()->GetComponent<RectTransform>();
    if (!rt) return;
    auto* dl = static_cast<ImDrawList*>(drawList);
    const Mapping m = CurrentMapping();
    const float k = rt->scale().y * m.sy;
    ImVec2 a, b;
    // This is the layout rectangle without the visual scale, so the ring holds still while a
    // pressed control shrinks.
    m.R(rt->screenRect(), a, b);
    const float grow = 7.0f * k;
    a = ImVec2(a.x - grow, a.y - grow);
    b = ImVec2(b.x + grow, b.y + grow);
    float radius = 12.0f * k;
    // The radius grows by the same amount as the box, which keeps the ring parallel to the image's
    // corners.
    if (auto* img = dynamic_cast<const Image*>(s->tintTarget())) radius = img->cornerRadius * k + grow;
    radius = ClampRadius(a, b, radius);
    dl->AddRect(a, b, Col(palette::Orange), radius, 0, 5.0f * k);
    // The orange stroke is 5 wide and centred on its rectangle, so it reaches 2.5 outwards; the
    // light line runs along that outer edge.
    dl->AddRect(ImVec2(a.x - 2.5f * k, a.y - 2.5f * k), ImVec2(b.x + 2.5f * k, b.y + 2.5f * k), Col(palette::TextLight), radius + 2.5f * k, 0, 1.5f * k);
}

// Paints back to front inside the item's clip: shadow, lip, face, outline.
void UISystem::DrawItemImage(const DrawItem& item, void* drawList) {
    auto* dl = static_cast<ImDrawList*>(drawList);
    const auto* img = static_cast<const Image*>(item.graphic.get());
    const Mapping m = CurrentMapping();
    const Rect r = Visual(item.rect->screenRect(), item.visualScale, item.visualOffset);
    if (r.empty()) return;
    const float k = item.rect->scale().y * item.visualScale * m.sy;  // display pixels per reference pixel
    ImVec2 a, b, ca, cb;
    m.R(r, a, b);
    m.R(item.clip, ca, cb);
    ClipScope clip(dl, ca, cb);

    // The tint goes on first, so desaturating greys the tint as well.
    glm::vec4 base = Desaturate(img->color * item.tint, item.desaturate);
    base.a *= item.alpha;
    // An invisible face with a visible outline still goes on; with neither, the shadow is skipped
    // too.
    if (base.a <= 0.0f && img->outlineColor.a <= 0.0f) return;
    const float radius = ClampRadius(a, b, img->cornerRadius * k);
    const CornerMask mask = MaskOf(img->roundedCorners);

    // The fill part of a Filled image, as a clip for horizontal and vertical fills.
    const float fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
    const bool filled = img->type == ImageType::Filled;
    // This return also leaves out the outline of an empty fill.
    if (filled && fill <= 0.0f) return;
    // Slack on every side the fill does not cut, so edges keep their anti-aliased fringe.
    ImVec2 fa(a.x - 2.0f, a.y - 2.0f), fb(b.x + 2.0f, b.y + 2.0f + std::max(0.0f, img->depth) * k);
    // Horizontal and vertical fills draw the whole shape and cut it, so corners and shading stay
    // those of the full bar.
    const bool fillClip = filled && img->fillMethod != FillMethod::Radial360 && fill < 1.0f;
    if (filled && img->fillMethod == FillMethod::Horizontal) {
        // A 200-wide box at 0.25 keeps its left 50 pixels for origin 0, otherwise its right 50.
        if (img->fillOrigin == 0) fb.x = a.x + (b.x - a.x) * fill;
        else fa.x = b.x - (b.x - a.x) * fill;
    } else if (filled && img->fillMethod == FillMethod::Vertical) {
        // Origin 0 fills from the bottom, and y runs down, so the top edge moves: a 100-high box
        // at 0.3 starts 70 below its top.
        if (img->fillOrigin == 0) fa.y = b.y - (b.y - a.y) * fill;
        else fb.y = a.y + (b.y - a.y) * fill;
    }

    // Shadow under the whole shape, offset down-right in reference pixels.
    if (img->shadowColor.a > 0.0f && !filled) {
        glm::vec4 sc = img->shadowColor;
        sc.a *= item.alpha;
        ImVec2 off(img->shadowOffset.x * k, -img->shadowOffset.y * k);
        // The shadow falls from the foot of the lip, hence the depth. The rectangle already
        // includes the press drop, which is taken off again so the shadow does not sink with the
        // face.
        off.y += std::max(0.0f, img->depth) * k - item.pressDrop * m.sy;
        SoftShadow(dl, ImVec2(a.x + off.x, a.y + off.y), ImVec2(b.x + off.x, b.y + off.y), radius,
                   std::max(1.0f, img->shadowSoftness * k), sc, mask);
    }
    // The lip under a pressable face: the same shape, darker, a little lower.
    if (img->depth > 0.0f && base.a > 0.0f && !filled) {
        // With depth 8, k = 1 and a press drop of 6, only 2 pixels of lip still show below the
        // face.
        const float d = img->depth * k - item.pressDrop * m.sy;  // the lip stays where it was
        glm::vec4 lip(glm::vec3(base) * 0.62f, base.a);
        std::vector<ImVec2> path;
        // Inset equal to radius means no growth, so the path follows the rectangle exactly.
        RoundedPath(path, ImVec2(a.x, a.y + d), ImVec2(b.x, b.y + d), radius, radius, Segments(radius), mask);
        FillConvex(dl, path, [&](ImVec2) { return Col(lip); });
    }

    SpriteTexture tex;
    // The order matters: the resolver is tested before it is called, and tex is read only after it
    // succeeds. Otherwise the image is drawn as a plain coloured shape.
    const bool textured = !img->sprite.empty() && spriteResolver && spriteResolver(img->sprite, tex) && tex.texture;
    {
        // Popped before the outline is drawn, so a partly filled bar is still outlined all round.
        if (fillClip) dl->PushClipRect(fa, fb, true);
        if (textured) {
            ImVec2 ta = a, tb = b;
            if (img->preserveAspect && tex.size.x > 0.0f && tex.size.y > 0.0f) {
                float w = b.x - a.x, h = b.y - a.y, aspect = tex.size.x / tex.size.y;
                // A box wider than the picture keeps its height and centres the rest: 200 by 100
                // with a square texture gives nw = 100 and 50 pixels free on either side.
                if (w / h > aspect) {
                    float nw = h * aspect;
                    ta.x += (w - nw) * 0.5f, tb.x = ta.x + nw;
                } else {
                    float nh = w / aspect;
                    ta.y += (h - nh) * 0.5f, tb.y = ta.y + nh;
                }
            }
            // The colour multiplies the texture. The radius is clamped again because fitting the
            // aspect may have made the box smaller.
            dl->AddImageRounded(reinterpret_cast<ImTextureID>(tex.texture), ta, tb, ImVec2(tex.uvMin.x, tex.uvMin.y),
                                ImVec2(tex.uvMax.x, tex.uvMax.y), Col(base), ClampRadius(ta, tb, img->cornerRadius * k),
                                FlagsOf(img->roundedCorners));
        } else if (base.a > 0.0f) {
            std::vector<ImVec2> path;
            RoundedPath(path, a, b, radius, radius, Segments(radius), mask);
            if (filled && img->fillMethod == FillMethod::Radial360 && fill < 1.0f) {
                // A pie from the top (or right, bottom, left for origins 1..3), sweeping clockwise.
                const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
                const float start = -0.5f * kPi + 0.5f * kPi * static_cast<float>(img->fillOrigin % 4);
                // Angles grow clockwise with y down, so a negative sweep turns the other way.
                const float sweep = 2.0f * kPi * fill * (img->fillClockwise ? 1.0f : -1.0f);
                // 96 steps make a full turn, 3.75 degrees apiece; a fill of 0.25 takes 24.
                const int steps = std::max(4, static_cast<int>(96.0f * fill));
                const ImU32 col = Col(base);
                const ImVec2 uv = dl->_Data->TexUvWhitePixel;
                // One centre vertex and steps + 1 on the rim, shared by neighbouring triangles.
                dl->PrimReserve(steps * 3, steps + 2);
                const unsigned v0 = dl->_VtxCurrentIdx;
                dl->PrimWriteVtx(c, uv, col);
                for (int i = 0; i <= steps; ++i)
                    dl->PrimWriteVtx(RayExit(path, c, start + sweep * static_cast<float>(i) / steps), uv, col);
                for (int i = 0; i < steps; ++i) {
                    dl->PrimWriteIdx(static_cast<ImDrawIdx>(v0));
                    dl->PrimWriteIdx(static_cast<ImDrawIdx>(v0 + 1 + i));
                    dl->PrimWriteIdx(static_cast<ImDrawIdx>(v0 + 2 + i));
                }
            } else {
                // A raised look: a little lighter at the top, a little deeper at the bottom.
                const float shade = std::clamp(img->shade, 0.0f, 1.0f);
                glm::vec4 top = base, bottom = base;
                top = glm::vec4(glm::mix(glm::vec3(base), glm::vec3(1.0f), shade * 0.55f), base.a);
                // At shade 0.2 the top goes 11% of the way to white and the bottom keeps 91% of
                // its brightness.
                bottom = glm::vec4(glm::vec3(base) * (1.0f - shade * 0.45f), base.a);
                // At least one pixel of height keeps the division below from blowing up on a very
                // flat box.
                const float y0 = a.y, y1 = std::max(b.y, a.y + 1.0f);
                // The gradient is evaluated at outline vertices only, and the triangles blend
                // between them.
                FillConvex(dl, path, [&](ImVec2 p) {
                    float t = std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f);
                    return Col(top + (bottom - top) * t);
                });
            }
        }
        if (fillClip) dl->PopClipRect();
    }

    if (img->outlineWidth > 0.0f && img->outlineColor.a > 0.0f) {
        glm::vec4 oc = img->outlineColor;
        oc.a *= item.alpha;
        const float w = img->outlineWidth * k;
        // Centred half a width inside the edge, so the outline stays within the rectangle.
        const float inset = std::max(radius, w * 0.5f);
        std::vector<ImVec2> path;
        RoundedPath(path, a, b, inset, inset - w * 0.5f, Segments(radius), mask);
        path = WithoutRepeats(path);
        dl->AddPolyline(path.data(), static_cast<int>(path.size()), Col(oc), ImDrawFlags_Closed, w);
    }
}

// Breaks the text into lines or reuses the cached ones, places the block by its alignment, then
// draws piece by piece and adds the caret last.
void UISystem::DrawItemText(const DrawItem& item, void* drawList) {
    auto* dl = static_cast<ImDrawList*>(drawList);
    const auto* t = static_cast<const Text*>(item.graphic.get());
    const Mapping m = CurrentMapping();
    const Rect r = Visual(item.rect->screenRect(), item.visualScale, item.visualOffset);
    const float k = item.rect->scale().y * item.visualScale * m.sy;
    ImVec2 a, b, ca, cb;
    m.R(r, a, b);
    m.R(item.clip, ca, cb);
    const float width = std::max(0.0f, b.x - a.x), height = std::max(0.0f, b.y - a.y);
    const bool boldStyle = t->fontStyle == FontStyle::Bold || t->fontStyle == FontStyle::BoldAndItalic;
    const auto& runs = t->runs();
    InputField* editing = focused_.get();
    const bool caret = editing && editing->textComponent.get() == t;
    // An empty field being edited has no runs but still needs its caret.
    if (runs.empty() && !caret) return;

    // Measures with the same font choice and size as the drawing loop, so wrapping and alignment
    // agree with what appears.
    auto breakAt = [&](float px) {
        MeasureText measure = [&](const TextRun& run, std::string_view s) {
            ImFont* f = Fonts::Pick(boldStyle || run.bold, px);
            return f->CalcTextSizeA(px, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
        };
        return BreakLines(runs, width, t->wrap, measure);
    };
    auto fits = [&](const std::vector<TextLine>& lines, float px) {
        // The first line counts as px and further ones as px * lineSpacing: three lines at 20 with
        // spacing 1.5 take 20 + 2 * 30 = 80.
        float h = px + (static_cast<float>(lines.size()) - 1.0f) * px * t->lineSpacing;
        float w = 0.0f;
        for (auto& l : lines) w = std::max(w, l.width);
        // Half a pixel of slack keeps rounding from rejecting text that just fits.
        return h <= height + 0.5f && w <= width + 0.5f;
    };

    // Lines are re-broken only when what they depend on changes.
    Text::Broken& cache = t->broken_;
    // Includes the visual scale, so text on a control that is shrinking under a press is broken
    // again as the size changes.
    const float wantPx = t->fontSize * k;
    if (cache.text != t->text || cache.px != wantPx || cache.width != width || cache.wrap != t->wrap ||
        cache.bold != boldStyle || cache.bestFit != t->bestFit) {
        cache.text = t->text;
        cache.px = wantPx;
        cache.width = width;
        cache.wrap = t->wrap;
        cache.bold = boldStyle;
        cache.bestFit = t->bestFit;
        float px = wantPx;
        if (t->bestFit) {
            // The largest size in range that fits, to a tenth of a pixel.
            float lo = std::max(1.0f, t->minFontSize * k), hi = std::max(lo, t->maxFontSize * k);
            if (fits(breakAt(hi), hi)) {
                lo = hi;
            } else {
                // Bisection: hi is a size that did not fit, lo the largest that did, or the
                // minimum if none has. From 10 to 40 the gap falls below 0.1 after nine halvings.
                for (int i = 0; i < 12 && hi - lo > 0.1f; ++i) {
                    float mid = 0.5f * (lo + hi);
                    (fits(breakAt(mid), mid) ? lo : hi) = mid;
                }
            }
            px = lo;
        }
        cache.fitPx = px;
        // Broken once more at the chosen size, because the last trial may have been one that did
        // not fit.
        cache.lines = breakAt(px);
    }
    const float px = cache.fitPx;
    const auto& lines = cache.lines;
    if (px < 1.0f) return;

    // The value is read as three rows of three: 5 gives row 1 and column 2, which is middle right.
    const int col = static_cast<int>(t->alignment) % 3, row = static_cast<int>(t->alignment) / 3;
    const float lineH = px * t->lineSpacing;
    const float total = px + (static_cast<float>(lines.size()) - 1.0f) * lineH;
    // Text taller than the box makes height - total negative in the middle row, so it overflows
    // equally above and below.
    float y = row == 0 ? a.y : row == 1 ? a.y + (height - total) * 0.5f : b.y - total;

    ClipScope clip(dl, ca, cb);
    glm::vec4 baseColor = t->color;
    baseColor.a *= item.alpha;
    glm::vec4 shadow = t->shadowColor, outline = t->outlineColor;
    shadow.a *= item.alpha;
    outline.a *= item.alpha;
    const ImVec2 shadowOff(t->shadowOffset.x * k, -t->shadowOffset.y * k);
    const float ow = t->outlineWidth * k;
    float caretX = a.x, caretY = y;

    for (const TextLine& line : lines) {
        float x = col == 0 ? a.x : col == 1 ? a.x + (width - line.width) * 0.5f : b.x - line.width;
        for (const TextPiece& piece : line.pieces) {
            const TextRun& run = runs[piece.run];
            ImFont* font = Fonts::Pick(boldStyle || run.bold, px);
            // A run's own colour replaces the base colour, but its alpha is multiplied by the
            // base's so the text fades as a whole.
            glm::vec4 c = run.hasColor ? glm::vec4(glm::vec3(run.color), run.color.a * baseColor.a) : baseColor;
            const char* s0 = piece.text.data();
            const char* s1 = s0 + piece.text.size();
            // Only the drawn position is rounded; x and y keep their fractions, so errors do not
            // add up over lines.
            ImVec2 p(std::round(x + piece.x), std::round(y));
            if (shadow.a > 0.0f) {
                glm::vec4 sc = shadow;
                // Dividing by the base alpha leaves the run's own share: 0.4 over a base of 0.8
                // halves the shadow. The floor guards against a zero base.
                sc.a *= c.a / std::max(baseColor.a, 0.001f);
                dl->AddText(font, px, ImVec2(p.x + shadowOff.x, p.y + shadowOff.y), Col(sc), s0, s1);
            }
            if (ow > 0.0f && outline.a > 0.0f) {
                // Eight copies set 45 degrees apart at distance ow form the outline; the face then
                // covers their middle.
                for (int i = 0; i < 8; ++i) {
                    float ang = kPi * 0.25f * static_cast<float>(i);
                    dl->AddText(font, px, ImVec2(p.x + std::cos(ang) * ow, p.y + std::sin(ang) * ow), Col(outline), s0, s1);
                }
            }
            dl->AddText(font, px, p, Col(c), s0, s1);
        }
        // After the last line these mark the end of the text, where the caret goes.
        caretX = x + line.width;
        caretY = y;
        y += lineH;
    }

    if (caret && std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
        // Without pieces there is no text end to follow, so the caret stands at the left edge,
        // middle or right edge, as the alignment asks.
        if (lines.empty() || (lines.size() == 1 && lines[0].pieces.empty()))
            caretX = col == 0 ? a.x : col == 1 ? a.x + width * 0.5f : b.x;
        // The width is 7% of the text size but no less than 1.5: size 40 gives 2.8, size 20 gives
        // 1.5.
        float w = std::max(1.5f, px * 0.07f);
        dl->AddRectFilled(ImVec2(caretX + 1.0f, caretY + px * 0.1f), ImVec2(caretX + 1.0f + w, caretY + px * 0.95f), Col(baseColor));
    }
}

}  // namespace engine::ui
