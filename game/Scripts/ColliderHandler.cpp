/*
 * On each enable, switches its collider on from tutorial step 4 up and off below that.
 */
#include "Scripts/ColliderHandler.h"

#include "engine/reflect/Reflect.h"
#include "Scripts/PrefKeys.h"

void ColliderHandler::OnEnable() {
    if (_collider) _collider->SetEnabled(PrefKeys::TutorialStep() > 3);
}

PETSHOP_REFLECT(ColliderHandler) { t.Field("_collider", &ColliderHandler::_collider); }
