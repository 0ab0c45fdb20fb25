#pragma once
#include "engine/core/Component.h"
#include "engine/events/Event.h"

// The shop level and its sale target. Every accepted payment counts one served customer here.
class ShopLevelManager : public engine::Behaviour {
public:
    static inline engine::Event<> a_OnUpdateShopLevel;
};
