#pragma once

#include "engine/reflect/Reflect.h"

// How many goods a customer tries to take.
class CustomerOrderScriptable : public engine::Asset {
public:
    int totalOrderAmt = 0;
};
