/*
 * Presses and releases a named virtual button as the pointer does, with held_ ensuring that only a
 * press made here is released.
 */
#include "engine/input/VirtualButton.h"

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"

namespace engine {

void VirtualButton::OnPointerDown(ui::PointerEventData&) {
    held_ = true;
    VirtualInput::SetButtonDown(buttonName);
}

// Shares the disable path, so whichever comes second does nothing.
void VirtualButton::OnPointerUp(ui::PointerEventData&) { OnDisable(); }

void VirtualButton::OnDisable() {
    if (!held_) return;
    held_ = false;
    VirtualInput::SetButtonUp(buttonName);
}

PETSHOP_REFLECT(VirtualButton) { t.Field("buttonName", &VirtualButton::buttonName); }

}  // namespace engine
