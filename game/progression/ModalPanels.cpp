/*
 * Keeps the open panels by address and touches the input system only when the set turns non-empty
 * or empty, so a panel shown twice needs one close.
 */
#include "game/progression/ModalPanels.h"

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"

void ModalPanels::Show(engine::World* world, const void* panel, bool shown) {
    const bool wasOpen = !open_.empty();
    if (shown) open_.insert(panel);
    else open_.erase(panel);
    const bool isOpen = !open_.empty();
    if (wasOpen == isOpen || !world) return;
    if (auto* input = world->FindSystem<engine::InputSystem>()) {
        input->SetMenuOpen(isOpen);
        if (isOpen) input->ReleaseMouse();
    }
}
