/*
 * Shares the player's controls among panels through a set of panel addresses and two lists of
 * saved flags. The first address in fills the lists and stops the player; the last one out writes
 * the saved flags back. The state is static, so an opening without its matching close leaves the
 * player stopped.
 */
#include "game/player/PanelFocus.h"

#include <set>
#include <utility>
#include <vector>

#include "engine/input/InputSystem.h"
#include "game/player/FirstPersonController.h"
#include "game/player/FirstPersonLook.h"

namespace {
std::set<const void*> open_;
std::vector<std::pair<engine::Ref<FirstPersonController>, bool>> frozenBefore_;
std::vector<std::pair<engine::Ref<FirstPersonLook>, bool>> lookBefore_;
}  // namespace

void PanelFocus::SetPanelOpen(engine::World& world, const void* panel, bool open) {
    if (open) {
        const bool first = open_.empty();
        // A second panel must not save again, or it would record the stopped state as the one to
        // restore.
        if (open_.insert(panel).second && first) {
            frozenBefore_.clear();
            lookBefore_.clear();
            for (FirstPersonController* c : world.FindObjectsOfType<FirstPersonController>(true)) {
                frozenBefore_.emplace_back(engine::Ref<FirstPersonController>(c), c->playerFrozen);
                c->playerFrozen = true;
            }
            for (FirstPersonLook* l : world.FindObjectsOfType<FirstPersonLook>(true)) {
                lookBefore_.emplace_back(engine::Ref<FirstPersonLook>(l), l->enableMouseLook);
                l->enableMouseLook = false;
            }
        }
        if (auto* input = world.FindSystem<engine::InputSystem>()) input->ReleaseMouse();
        return;
    }
    if (open_.erase(panel) == 0 || !open_.empty()) return;
    // A Ref that is empty by now is passed over.
    for (auto& [c, was] : frozenBefore_)
        if (c) c->playerFrozen = was;
    for (auto& [l, was] : lookBefore_)
        if (l) l->enableMouseLook = was;
    frozenBefore_.clear();
    lookBefore_.clear();
}

int PanelFocus::openPanels() { return static_cast<int>(open_.size()); }
