#pragma once
#include "engine/events/Event.h"
#include "game/interaction/Interactable.h"

// The checkout counter. While the player is seated there, a_OnScanItem holds the counter's step of
// the scan (one callback, assigned rather than added); every scanned unit calls it.
class CashCounterInteractable : public Interactable {
public:
    static inline engine::Callback<> a_OnScanItem;
    static inline engine::Event<> a_OnCustomerIsFree;     // the served customer may leave
    static inline engine::Event<> a_OnPutCardInMachine;   // the customer's card goes into the reader

    CashCounterInteractable() {
        _interactableType = InteractableType::CashCounter;
        _itemType = ItemType::CashCounter;
    }
};
