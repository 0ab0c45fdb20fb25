#pragma once
#include "engine/core/Component.h"

// The run's one holder of the money side, kept across scene changes; later instances stand aside.
class GameCurrencyManager : public engine::Behaviour {
public:
    static inline engine::Ref<GameCurrencyManager> instance;

    void Awake() override;
};
