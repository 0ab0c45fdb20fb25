#pragma once
#include "engine/core/Component.h"
#include "engine/physics/Collider.h"
#include "game/tutorial/TutorialStep.h"

// Keeps a fixture out of reach during the first tutorial steps: its collider is on only once the
// first crate has been picked up.
// Checked when enabled, not again later.
class ColliderHandler : public engine::Behaviour {
public:
    engine::Ref<engine::Collider> _collider;

    void OnEnable() override;

    // Switches the collider on exactly when the stored tutorial step is past `lastClosedStep`.
    static void OpenAfterStep(engine::Collider* collider, TutorialStep lastClosedStep);
};
