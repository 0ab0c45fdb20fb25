#pragma once
#include "engine/core/Component.h"

// On every note and coin the till lays on the counter: an accepted cash payment clears them all.
class CurrencyItemHandler : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;

    void DestroyCurrency();
};
