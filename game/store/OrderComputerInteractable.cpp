#include "game/store/OrderComputerInteractable.h"

#include "engine/reflect/Reflect.h"
#include "game/hud/UIManager.h"
#include "game/interaction/ColliderHandler.h"
#include "game/tutorial/TutorialManager.h"

// Reachable from the ordering step on: the collider is on only past the step before it.
void OrderComputerInteractable::OnEnable() { ColliderHandler::OpenAfterStep(_collider.get(), TutorialStep::BinFirstCrate); }

void OrderComputerInteractable::Interact() {
    Interactable::Interact();
    if (!UIManager::a_OnToggleStorePanel.empty()) UIManager::a_OnToggleStorePanel.Raise(true);
    if (TutorialManager::IsWaitingAt(TutorialStep::UseOrderComputer)) TutorialManager::RaiseStepComplete();
}

PETSHOP_REFLECT(OrderComputerInteractable) {
    t.Base<Interactable>();
    t.Field("_collider", &OrderComputerInteractable::_collider).Required();
}
