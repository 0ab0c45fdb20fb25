/*
 * Decides whether the canvas groups above a control let it be used. The walk goes from the object
 * itself towards the root and stops at the first group that settles the answer; with no such
 * group, or a null object, interaction is allowed.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"

namespace engine::ui {

bool CanvasGroup::GroupsAllowInteraction(const GameObject* go) {
    // Asked for every control every frame: walk the components in place rather than list them.
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        for (const auto& c : t->gameObject()->components()) {
            if (!c->IsAlive() || c->destroyPending()) continue;
            auto* g = FastCast<CanvasGroup>(c.get());
            if (!g || !g->enabled()) continue;
            // Tested before ignoreParentGroups, so a group that ignores its parents can still
            // block its own subtree.
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) return true;
        }
    return true;
}

PETSHOP_REFLECT(CanvasGroup) {
    t.Field("alpha", &CanvasGroup::alpha);
    t.Field("interactable", &CanvasGroup::interactable);
    t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

}  // namespace engine::ui
