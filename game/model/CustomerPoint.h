#pragma once
#include "engine/core/Component.h"

// One standing spot beside a shelf; reserved by the customer heading for it.
class CustomerPoint : public engine::Behaviour {
public:
    bool isFill = false;
};
