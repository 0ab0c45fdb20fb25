#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/physics/Collider.h"

// Knows which customers stand at a shelf; a shelf is not moved while anyone is listed.
class ShelfStateArea : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> customerList;

    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;
};
