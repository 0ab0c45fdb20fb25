#pragma once
#include "engine/core/Component.h"
#include "engine/routines/Routine.h"

// Hides its own panel a few seconds (of real time) after the panel is shown.
class AutoClose : public engine::Behaviour {
public:
    float closeTime = 3.0f;

    void OnEnable() override;

private:
    engine::Routine CloseAfterDelay();
};
