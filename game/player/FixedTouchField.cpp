/*
 * Turns a press on the pad into a drag for each frame: the press records the pointer and where it
 * is, and Update measures how far it has moved since the last frame until the release.
 */
#include "game/player/FixedTouchField.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"

using engine::VirtualInput;

void FixedTouchField::OnPointerDown(engine::ui::PointerEventData& e) {
    Pressed = true;
    PointerId = e.pointerId;
    PointerOld = e.position;
}

void FixedTouchField::OnPointerUp(engine::ui::PointerEventData&) { Pressed = false; }

void FixedTouchField::Update() {
    if (Pressed) {
        // The pointer id names an entry of the touch list; anything else (the mouse) follows the mouse.
        glm::vec2 p = (PointerId >= 0 && PointerId < VirtualInput::touchCount()) ? VirtualInput::GetTouch(PointerId).position
                                                                                   : VirtualInput::mousePosition();
        // Measured from the previous frame, not from the press: x going 100, 110, 115 gives 10,
        // then 5.
        TouchDist = p - PointerOld;
        PointerOld = p;
    } else {
        // Without this the last drag would stay and keep turning the view after the release.
        TouchDist = glm::vec2(0.0f);
    }
}

PETSHOP_REFLECT(FixedTouchField) {
    t.Field("TouchDist", &FixedTouchField::TouchDist);
    t.Field("PointerOld", &FixedTouchField::PointerOld);
    t.Field("PointerId", &FixedTouchField::PointerId);
    t.Field("Pressed", &FixedTouchField::Pressed);
}
