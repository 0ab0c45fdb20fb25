#pragma once
#include "engine/core/Component.h"
#include "engine/routines/Routine.h"

// Starts analytics shortly after launch, once the SDK's own dependency check says it is usable.
class AnalyticsSafeInit : public engine::Behaviour {
public:
    void Start() override;

private:
    engine::Routine InitAfterDelay();
};
