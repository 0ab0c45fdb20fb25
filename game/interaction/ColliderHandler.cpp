/*
 * Decides when enabled whether a collider can be reached, from the stored tutorial step.
 */
#include "game/interaction/ColliderHandler.h"

#include "engine/reflect/Reflect.h"
#include "game/model/PrefKeys.h"

void ColliderHandler::OpenAfterStep(engine::Collider* collider, TutorialStep lastClosedStep) {
    // Strictly greater: while the stored step equals the closing one, the collider is still off.
    if (collider) collider->SetEnabled(PrefKeys::TutorialStep() > StepNumber(lastClosedStep));
}

void ColliderHandler::OnEnable() { OpenAfterStep(_collider.get(), TutorialStep::PickUpFirstCrate); }

PETSHOP_REFLECT(ColliderHandler) { t.Field("_collider", &ColliderHandler::_collider).Required(); }
