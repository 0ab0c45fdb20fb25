/*
 * Turns a drag on a UI area into two virtual axes and moves the handle to match. Pressing starts
 * it, dragging updates it through Follow, and both lifting and disabling end in OnDisable, which
 * zeroes the axes and centres the handle.
 */
#include "engine/input/OnScreenJoystick.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"

namespace engine {

float OnScreenJoystick::Horizontal() const { return VirtualInput::GetAxis(horizontalAxis); }
float OnScreenJoystick::Vertical() const { return VirtualInput::GetAxis(verticalAxis); }

void OnScreenJoystick::Follow(glm::vec2 screenPos) {
    auto* rt = gameObject()->GetComponent<ui::RectTransform>();
    if (!rt) return;
    float scale = rt->screenRect().size().x / std::max(rt->rectSize().x, 1.0f);
    // Scale converts range to screen pixels: an area 200 wide shown at 400 has scale 2, so a
    // finger 90 pixels right of centre gives 90 / 180 = 0.5.
    glm::vec2 d = (screenPos - rt->screenCenter()) / std::max(range * scale, 1.0f);
    // Limits the length, not each part, so a diagonal is no stronger than straight.
    if (glm::length(d) > 1.0f) d = glm::normalize(d);
    VirtualInput::SetAxis(horizontalAxis, d.x);
    VirtualInput::SetAxis(verticalAxis, d.y);
    if (handle) handle->anchoredPosition = d * range;
}

void OnScreenJoystick::OnPointerDown(ui::PointerEventData& e) {
    held_ = true;
    e.useDragThreshold = false;
    Follow(e.position);
}

void OnScreenJoystick::OnDrag(ui::PointerEventData& e) {
    if (held_) Follow(e.position);
}

void OnScreenJoystick::OnPointerUp(ui::PointerEventData&) {
    OnDisable();
}

void OnScreenJoystick::OnDisable() {
    // Without this, disabling an idle stick would zero axes that keys are holding.
    if (!held_) return;
    held_ = false;
    VirtualInput::SetAxis(horizontalAxis, 0.0f);
    VirtualInput::SetAxis(verticalAxis, 0.0f);
    if (handle) handle->anchoredPosition = glm::vec2(0.0f);
}

PETSHOP_REFLECT(OnScreenJoystick) {
    t.Field("handle", &OnScreenJoystick::handle);
    t.Field("range", &OnScreenJoystick::range);
    t.Field("horizontalAxis", &OnScreenJoystick::horizontalAxis);
    t.Field("verticalAxis", &OnScreenJoystick::verticalAxis);
    t.Property("Horizontal", [](const OnScreenJoystick& j) { return j.Horizontal(); });
    t.Property("Vertical", [](const OnScreenJoystick& j) { return j.Vertical(); });
}

}  // namespace engine
