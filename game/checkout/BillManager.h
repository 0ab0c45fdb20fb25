#pragma once
#include "engine/core/Component.h"
#include "engine/events/Event.h"

class Item;

// The till. A scanned unit reaches the bill through a_OnUpdateItemDetail (its name, price and profit).
class BillManager : public engine::Behaviour {
public:
    static inline engine::Event<Item*> a_OnUpdateItemDetail;
    static inline engine::Event<> a_OnCashCollected;                    // the customer's cash was taken
    static inline engine::Event<engine::GameObject*> a_OnCardCollected; // the customer's card was taken
    static inline engine::Event<> a_OnRemoveCurrencyFromCounter;        // notes and coins leave the counter
};
