#pragma once
#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"

// On a customer's cash or card: what tapping it at the counter sets off, authored in scene data.
class CurrencyInteraction : public engine::Behaviour {
public:
    engine::CallbackList OnInteraction;

    void InteractWithCurrency();
};
