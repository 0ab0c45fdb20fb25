#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/physics/Physics.h"

// The tap at the checkout: while on, a touch that begins (a click on the desktop, where the pointer
// is held free meanwhile) casts a ray from the camera. A good on the desk is scanned, the customer's
// cash or card starts the payment; anything else is ignored.
class BillingItemDetection : public engine::Behaviour {
public:
    float distance = 10.0f;
    engine::LayerMask m_mask;
    bool enableBillingDetection = false;

    void ToggleBillingDetection(bool value);
    void Update() override;
    void OnDisable() override;

private:
    void Tapped(engine::Collider* hit);
    std::vector<int> touchesLastFrame_;
};
