/*
 * Switches one object on and off as ObjectPlacer raises its blocker event, listening only between
 * OnEnable and OnDisable.
 */
#include "game/stock/ObjectPreviewBlocker.h"

#include "engine/reflect/Reflect.h"
#include "game/stock/ObjectPlacer.h"

void ObjectPreviewBlocker::OnEnable() { ObjectPlacer::a_OnTogglePreviewBlocker.Add(this, &ObjectPreviewBlocker::TogglePreviewBlocker); }
// The event is static, so a listener left in it would still be called after this component is
// disabled.
void ObjectPreviewBlocker::OnDisable() { ObjectPlacer::a_OnTogglePreviewBlocker.Remove(this, &ObjectPreviewBlocker::TogglePreviewBlocker); }

void ObjectPreviewBlocker::TogglePreviewBlocker(bool value) {
    if (previewBlocker) previewBlocker->SetActive(value);
}

PETSHOP_REFLECT(ObjectPreviewBlocker) {
    t.Field("previewBlocker", &ObjectPreviewBlocker::previewBlocker).Required();
    t.Op("TogglePreviewBlocker", &ObjectPreviewBlocker::TogglePreviewBlocker);
}
