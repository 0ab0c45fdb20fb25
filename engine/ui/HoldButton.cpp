/*
 * Pairs each onPress with one onRelease through held_, whichever of pointer, code or disabling
 * starts or ends the hold.
 */
#include "engine/ui/HoldButton.h"

namespace engine::ui {

void HoldButton::Press() {
    if (held_ || !IsInteractable()) return;
    // Set before the callbacks run, so a Press made from inside onPress does nothing.
    held_ = true;
    onPress.Invoke();
}

void HoldButton::Release() {
    // Interactability is not checked here, so a button that became non-interactable mid-press can
    // still be released.
    if (!held_) return;
    held_ = false;
    onRelease.Invoke();
}

// On a button already held, Press does nothing and Release ends that hold.
void HoldButton::Click() {
    Press();
    Release();
}

void HoldButton::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    Press();
}

void HoldButton::OnPointerUp(PointerEventData& e) {
    Selectable::OnPointerUp(e);
    Release();
}

void HoldButton::OnDisable() {
    Release();
    Selectable::OnDisable();
}

PETSHOP_REFLECT(HoldButton) {
    t.Base<Selectable>();
    t.Field("onPress", &HoldButton::onPress);
    t.Field("onRelease", &HoldButton::onRelease);
    t.Property("held", [](const HoldButton& b) { return b.held(); });
    t.Op("Press", &HoldButton::Press);
    t.Op("Release", &HoldButton::Release);
    t.Op("Click", &HoldButton::Click);
}

}  // namespace engine::ui
