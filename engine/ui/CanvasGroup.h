#pragma once
#include "engine/core/Component.h"

namespace engine::ui {

// Fades and gates a whole subtree: alpha multiplies down the tree, interactable = false makes every
// selectable below non-interactable, blocksRaycasts = false lets pointers pass through everything below
// (it is then never "over UI"). ignoreParentGroups stops the effect of groups further up.
class CanvasGroup : public Behaviour {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Every enabled group from this object up (to an ignoreParentGroups group) allows interaction.
    static bool GroupsAllowInteraction(const GameObject* go);
};

}  // namespace engine::ui
