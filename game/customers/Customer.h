#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/routines/Routine.h"
#include "game/model/CustomerPoint.h"
#include "game/model/CustomerOrderScriptable.h"

class ShelfInteractable;

// A shopper. This part is the visit to a shelf: taking goods from its last filled slots and carrying
// them off; walking, queueing and paying come with the rest of the customer.
class Customer : public engine::Behaviour {
public:
    std::shared_ptr<CustomerOrderScriptable> _customerOrder;
    engine::Ref<engine::GameObject> itemStackPoint;  // where taken goods are carried, hidden
    int currentOrderAmt = 0;                          // taken goods already carried off
    bool isApproachingShelf = false;
    bool isPickingItem = false;
    bool IsLeaving = false;
    bool IsOutOfEvent = false;
    engine::Ref<ShelfInteractable> _shelfInteractable;
    engine::Ref<CustomerPoint> _customerPoint;
    std::vector<engine::Ref<engine::GameObject>> customerItems;
    int totalOrderAmt = 0;

    // Takes goods from _shelfInteractable, the last filled slots first (set by the shelf's area).
    void PickItemsFromShelf();
    void GoToBillingDesk();

private:
    engine::Routine PickItemsFromShelfRoutine();
};
