#include "game/interaction/ColliderHandler.h"

#include "engine/reflect/Reflect.h"
#include "game/model/PrefKeys.h"

void ColliderHandler::OpenAfterStep(engine::Collider* collider, int lastClosedStep) {
    if (collider) collider->SetEnabled(PrefKeys::TutorialStep() > lastClosedStep);
}

void ColliderHandler::OnEnable() { OpenAfterStep(_collider.get(), 3); }

PETSHOP_REFLECT(ColliderHandler) { t.Field("_collider", &ColliderHandler::_collider); }
