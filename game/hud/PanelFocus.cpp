/*
 * Keeps one set of open panels for all callers and sets mouse, walking and looking by whether it
 * is empty. The set is updated before the world is checked, so a call without a world still
 * counts.
 */
#include "game/hud/PanelFocus.h"

#include <set>

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "game/player/FirstPersonController.h"
#include "game/player/FirstPersonLook.h"

void SetPanelFocus(engine::World* world, const void* panel, bool open) {
    static std::set<const void*> openPanels;
    const bool before = !openPanels.empty();
    if (open) openPanels.insert(panel);
    else openPanels.erase(panel);
    const bool held = !openPanels.empty();
    if (!world) return;
    if (held) {
        if (auto* input = world->FindSystem<engine::InputSystem>()) input->ReleaseMouse();
    }
    // Closing one of two panels changes nothing, so it stops here. Opening goes on even when
    // already held, which also freezes players that appeared since.
    if (held == before && !open) return;
    for (auto* walker : world->FindObjectsOfType<FirstPersonController>(true)) walker->playerFrozen = held;
    for (auto* look : world->FindObjectsOfType<FirstPersonLook>(true)) look->enableMouseLook = !held;
}
