/*
 * Moves content inside a view by writing its anchoredPosition. Drag events shift the content at
 * once and add up their deltas; Advance turns that sum into a velocity while dragging and glides
 * with it after release. Neither dragging, gliding nor the wheel checks the limits: LayoutDone
 * does that from the screen rectangles and clears the velocity on an axis it had to correct.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject()->GetComponent<RectTransform>();
}

// d is in screen pixels but anchoredPosition is in the parent's units, so 10 pixels at a parent
// scale of 2 move it by 5. An axis whose scale is near zero is skipped rather than divided by.
void ScrollRect::MoveContent(glm::vec2 d) {
    RectTransform* c = content.get();
    if (!c) return;
    if (!horizontal) d.x = 0.0f;
    if (!vertical) d.y = 0.0f;
    glm::vec2 ps = c->parentFrame().scale;
    if (std::fabs(ps.x) > 1e-6f) c->anchoredPosition.x += d.x / ps.x;
    if (std::fabs(ps.y) > 1e-6f) c->anchoredPosition.y += d.y / ps.y;
}

float ScrollRect::verticalNormalizedPosition() const {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return 0.0f;
    const Rect &cr = c->screenRect(), &vr = v->screenRect();
    float hidden = cr.height() - vr.height();
    if (hidden <= 0.0f) return cr.min.y > vr.min.y ? 1.0f : 0.0f;
    // Content 1000 high in a view of 400 hides 600; with its bottom edge 150 below the view's, the
    // result is 0.25.
    return std::clamp((vr.min.y - cr.min.y) / hidden, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float n) {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return;
    const Rect &cr = c->screenRect(), &vr = v->screenRect();
    float hidden = std::max(0.0f, cr.height() - vr.height());
    float wantMin = vr.min.y - std::clamp(n, 0.0f, 1.0f) * hidden;
    float ps = c->parentFrame().scale.y;
    if (std::fabs(ps) > 1e-6f) c->anchoredPosition.y += (wantMin - cr.min.y) / ps;
    // A leftover glide would carry the content away from the position just set.
    StopMovement();
}

void ScrollRect::OnEnable() { open_.fetch_add(1, std::memory_order_relaxed); }
void ScrollRect::OnDisable() { open_.fetch_sub(1, std::memory_order_relaxed); }

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = glm::vec2(0.0f); }

void ScrollRect::OnBeginDrag(PointerEventData&) {
    dragging_ = true;
    velocity_ = glm::vec2(0.0f);
    lastDragDelta_ = glm::vec2(0.0f);
}

void ScrollRect::OnDrag(PointerEventData& e) {
    MoveContent(e.delta);
    // Summed, because several drag events may arrive between two calls of Advance.
    lastDragDelta_ += e.delta;
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
    glm::vec2 d = e.scrollDelta;
    if (vertical && !horizontal) {
        // A vertical-only view follows whichever axis turned further, so (3, 1) scrolls by 3.
        if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
        d.x = 0.0f;
    }
    // Wheel up shows what is above: the content moves down.
    RectTransform* c = content.get();
    if (!c) return;
    if (vertical) c->anchoredPosition.y -= d.y * scrollSensitivity;
    if (horizontal) c->anchoredPosition.x += d.x * scrollSensitivity;
    StopMovement();
}

void ScrollRect::Advance(float dt) {
    if (dt <= 0.0f) return;
    if (dragging_) {
        // Smoothed flick speed, so letting go keeps the motion the finger had.
        glm::vec2 v = lastDragDelta_ / dt;
        // At dt 0.016 the blend is 0.16: 8 pixels in that time are 500 per second, which lifts a
        // velocity of 0 to 80. Holding still feeds in zeros, so the speed fades before release.
        velocity_ += (v - velocity_) * std::min(1.0f, dt * 10.0f);
        lastDragDelta_ = glm::vec2(0.0f);
        return;
    }
    if (!inertia) {
        velocity_ = glm::vec2(0.0f);
        return;
    }
    if (glm::length(velocity_) < 1.0f) {
        velocity_ = glm::vec2(0.0f);
        return;
    }
    MoveContent(velocity_ * dt);
    // The power of dt makes the slowdown independent of frame rate: at 0.135, a speed of 1000 is
    // down to 135 after one second.
    velocity_ *= std::pow(decelerationRate, dt);
}

// Returns true when the content had to be moved. For a view from 0 to 400 and content from -500 to
// 380, the top falls 20 short, so off.y is 20.
bool ScrollRect::LayoutDone(RectTransform&) {
    RectTransform* c = content.get();
    RectTransform* v = viewRect();
    if (!c || !v) return false;
    const Rect &cr = c->screenRect(), &vr = v->screenRect();
    glm::vec2 off{0.0f};
    if (vertical) {
        if (cr.height() <= vr.height()) off.y = vr.max.y - cr.max.y;  // short content sits at the top
        else if (cr.max.y < vr.max.y) off.y = vr.max.y - cr.max.y;
        else if (cr.min.y > vr.min.y) off.y = vr.min.y - cr.min.y;
    }
    if (horizontal) {
        if (cr.width() <= vr.width()) off.x = vr.min.x - cr.min.x;
        else if (cr.min.x > vr.min.x) off.x = vr.min.x - cr.min.x;
        else if (cr.max.x < vr.max.x) off.x = vr.max.x - cr.max.x;
    }
    if (std::fabs(off.x) < 0.01f && std::fabs(off.y) < 0.01f) return false;
    if (std::fabs(off.x) >= 0.01f) velocity_.x = 0.0f;
    if (std::fabs(off.y) >= 0.01f) velocity_.y = 0.0f;
    MoveContent(off);
    return true;
}

PETSHOP_REFLECT(ScrollRect) {
    t.Field("content", &ScrollRect::content);
    t.Field("viewport", &ScrollRect::viewport);
    t.Field("horizontal", &ScrollRect::horizontal);
    t.Field("vertical", &ScrollRect::vertical);
    t.Field("inertia", &ScrollRect::inertia);
    t.Field("decelerationRate", &ScrollRect::decelerationRate);
    t.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
    t.Property("verticalNormalizedPosition", [](const ScrollRect& s) { return s.verticalNormalizedPosition(); },
               [](ScrollRect& s, float v) { s.SetVerticalNormalizedPosition(v); });
}

}  // namespace engine::ui
