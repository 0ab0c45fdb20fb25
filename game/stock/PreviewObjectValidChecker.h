#pragma once
#include <set>

#include "engine/core/Component.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

// On a placement preview's trigger volume: the spot is free while nothing of the invalid layers is inside.
class PreviewObjectValidChecker : public engine::Behaviour {
public:
    engine::LayerMask invalidLayers;
    engine::Ref<engine::GameObject> blockedSign;  // says so while the spot is taken; the placer shows it

    bool IsValid() const { return isValid_; }
    std::size_t collidingCount() const { return _collidingObjects.size(); }

    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

private:
    bool isValid_ = true;
    std::set<engine::Collider*> _collidingObjects;  // identity only; never dereferenced
};
