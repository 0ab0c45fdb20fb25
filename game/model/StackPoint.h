#pragma once
#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"

// One product slot on a shelf.
class StackPoint : public engine::Behaviour {
public:
    bool isFill = false;
    engine::CallbackList OnFill;    // the player put a product here
    engine::CallbackList OnUnFill;  // a customer took it
    int animationIndex = 0;         // idle animation of an animal standing here
};
