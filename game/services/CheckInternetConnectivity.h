#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/routines/Routine.h"

// Watches the network every checkInterval seconds of game time: shows panel_internet while the
// network is lost and starts the ads layer when it is (back) up and consent is settled. The check
// reads the OS's tables on the services' worker; its answer is handled on the frame loop.
class CheckInternetConnectivity : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panel_internet;
    float checkInterval = 5.0f;
    bool wasConnected = false;

    void Start() override;
    // What one check found (frame thread); the OS's answer, before --offline or the driver's say.
    void Apply(bool osReachable);
    int checks() const { return checks_; }

private:
    engine::Routine Watch();
    int checks_ = 0;
    bool answered_ = false;
};
