#pragma once
#include "engine/core/Component.h"
#include "engine/events/Event.h"

// Sends customers into the shop. The shelf count sets how many may come; the spawner recomputes
// its limit whenever a shelf is added.
class CustomerSpawner : public engine::Behaviour {
public:
    static inline engine::Event<> a_OnUpdateCustomersToSpawn;
    static inline engine::Event<int> a_OnSpawnCustomer;   // a leaver asks for its replacement
    static inline engine::Event<> a_OnSpawnCustomersOnStart;
};
