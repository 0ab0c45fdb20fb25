#pragma once
#include "engine/physics/Collider.h"
#include "game/interaction/Interactable.h"

// The computer the player orders goods on: using it opens the store panel. Out of reach until the
// tutorial has come to ordering.
class OrderComputerInteractable : public Interactable {
public:
    engine::Ref<engine::Collider> _collider;

    OrderComputerInteractable() { _interactableType = InteractableType::OrderComputer; }

    void OnEnable() override;
    void Interact() override;
};
