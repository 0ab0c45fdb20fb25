/*
 * Holds a number, maps it to anchors for the fill and handle, and maps pointer positions back to
 * the number. Every write after Awake goes through Set, which clamps and decides whether to
 * notify; a press or drag gets there by way of FollowPointer and SetNormalizedValue.
 * LayoutChildren only reads the value, so the visuals follow at the next layout.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ValueCallbacks.h"

namespace engine::ui {

namespace {
// Screen y grows upward, so TopToBottom runs against its axis just as RightToLeft does.
bool Reversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }
int AxisOf(SliderDirection d) { return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1; }

RectTransform* ParentRect(RectTransform* r) {
    Transform* p = r->transform()->parent();
    return p ? p->gameObject()->GetComponentInParent<RectTransform>() : nullptr;
}
}  // namespace

float Slider::Clamp(float v) const {
    // minValue may be above maxValue; std::clamp needs its bounds in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    // Halves round to the even neighbour, like the rest of the game's rounding.
    if (wholeNumbers) v = std::nearbyint(v);
    return v;
}

// Clamped again on reading because the range can change after value_ was stored: with 8 stored,
// lowering maxValue to 5 reads 5, and raising it to 10 again reads 8.
float Slider::value() const { return Clamp(value_); }
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
    if (!awake_) {
        value_ = v;  // scene data: clamped at Awake, once every field is in
        return;
    }
    float before = value();
    value_ = Clamp(v);
    if (notify && value_ != before) {
        // An authored call may destroy this slider, so self is tested before the member event is
        // touched.
        Ref<Slider> self(this);
        InvokeWithValue(onValueChanged, value_);
        if (self) valueChanged.Raise(value_);
    }
}

float Slider::normalizedValue() const {
    // An empty range has no fraction and would divide by zero. A backwards range works: from 10 to
    // 0, a value of 2.5 gives 0.75.
    if (maxValue == minValue) return 0.0f;
    return std::clamp((value() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

Graphic* Slider::tintTarget() const {
    if (Graphic* g = targetGraphic.get()) return g;
    if (RectTransform* h = handleRect.get()) return h->gameObject()->GetComponent<Image>();
    return nullptr;
}

void Slider::Awake() {
    awake_ = true;
    value_ = Clamp(value_);
}

// Overwrites the anchors of both children. At n = 0.3 a plain fill spans 0 to 0.3 along the axis,
// or 0.7 to 1 when reversed; a Filled image keeps the full span and changes fillAmount instead.
void Slider::LayoutChildren(RectTransform&) {
    const float n = normalizedValue();
    const int axis = AxisOf(direction);
    const bool rev = Reversed(direction);
    if (RectTransform* fill = fillRect.get()) {
        glm::vec2 lo{0.0f}, hi{1.0f};
        Image* img = fill->gameObject()->GetComponent<Image>();
        if (img && img->type == ImageType::Filled) {
            img->fillAmount = n;
        } else if (rev) {
            lo[axis] = 1.0f - n;
        } else {
            hi[axis] = n;
        }
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (RectTransform* handle = handleRect.get()) {
        glm::vec2 lo{0.0f}, hi{1.0f};
        // Equal anchors pin the handle to one point on the axis, while it still spans the other
        // axis.
        lo[axis] = hi[axis] = rev ? 1.0f - n : n;
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

// Measures against the handle's parent, since the handle's anchors are fractions of it. A pointer
// at 150 on a track from 100 to 300 gives 0.25, or 0.75 when reversed.
void Slider::FollowPointer(const PointerEventData& e) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.get()) area = ParentRect(h);
    else if (RectTransform* f = fillRect.get()) area = ParentRect(f);
    if (!area) area = gameObject()->GetComponent<RectTransform>();
    if (!area) return;
    const int axis = AxisOf(direction);
    const Rect& r = area->screenRect();
    float span = r.size()[axis];
    if (span <= 0.0f) return;
    float t = std::clamp((e.position[axis] - r.min[axis]) / span, 0.0f, 1.0f);
    SetNormalizedValue(Reversed(direction) ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    // Runs even when not interactable, so the pressed flag stays in step with the pointer.
    Selectable::OnPointerDown(e);
    if (IsInteractable()) FollowPointer(e);
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) FollowPointer(e);
}

PETSHOP_REFLECT(Slider) {
    t.Base<Selectable>();
    t.Field("minValue", &Slider::minValue);
    t.Field("maxValue", &Slider::maxValue);
    t.Field("wholeNumbers", &Slider::wholeNumbers);
    // Goes through SetValue, so a value loaded before Awake is stored raw and raises nothing.
    t.Property("value", [](const Slider& s) { return s.value(); }, [](Slider& s, float v) { s.SetValue(v); });
    t.Property("min", [](const Slider& s) { return s.minValue; }, [](Slider& s, float v) { s.minValue = v; });
    t.Property("max", [](const Slider& s) { return s.maxValue; }, [](Slider& s, float v) { s.maxValue = v; });
    t.Property("normalizedValue", [](const Slider& s) { return s.normalizedValue(); },
               [](Slider& s, float v) { s.SetNormalizedValue(v); });
    t.Field("direction", &Slider::direction);
    t.Field("fillRect", &Slider::fillRect);
    t.Field("handleRect", &Slider::handleRect);
    t.Field("onValueChanged", &Slider::onValueChanged);
    t.Op("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);
}

}  // namespace engine::ui
