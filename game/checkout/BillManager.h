#pragma once
#include "engine/core/Component.h"
#include "engine/events/Event.h"

class Item;

// The till. A scanned unit reaches the bill through a_OnUpdateItemDetail (its name, price and profit).
class BillManager : public engine::Behaviour {
public:
    static inline engine::Event<Item*> a_OnUpdateItemDetail;
};
