#pragma once
#include "engine/core/Component.h"
#include "engine/physics/Collider.h"

class CashCounterInteractable;

// The volume at the head of the checkout queue: a customer stepping into it is the one being served
// and lays its goods on the desk.
class CustomerDetector : public engine::Behaviour {
public:
    engine::Ref<CashCounterInteractable> _cashCounter;

    // The counter this volume belongs to, found up the parent chain the first time.
    CashCounterInteractable* CashCounter();
    void OnTriggerEnter(engine::Collider* other) override;
    // One who stepped in while still second in line is served once it is the head.
    void OnTriggerStay(engine::Collider* other) override;
};
