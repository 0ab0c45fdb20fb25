#pragma once
#include "engine/core/Component.h"
#include "engine/physics/Collider.h"

class ShelfInteractable;

// In front of a shelf: a customer standing here, not walking, taking or leaving, starts taking goods.
class CustomerInteractionArea : public engine::Behaviour {
public:
    engine::Ref<ShelfInteractable> _shelf;

    void OnTriggerStay(engine::Collider* other) override;
};
