/*
 * Switches a fixture's outline on and off through itemOutline, doing nothing while that reference
 * is empty. InteractableOutline forwards both calls to the base, and its registration takes over
 * the base's field and operations.
 */
#include "game/interaction/OutlineHandler.h"

#include "engine/reflect/Reflect.h"

void OutlineHandler::EnableOutline() {
    if (itemOutline) itemOutline->SetEnabled(true);
}

void OutlineHandler::DisableOutline() {
    if (itemOutline) itemOutline->SetEnabled(false);
}

void InteractableOutline::EnableOutline() { OutlineHandler::EnableOutline(); }
void InteractableOutline::DisableOutline() { OutlineHandler::DisableOutline(); }

PETSHOP_REFLECT(OutlineHandler) {
    t.Field("itemOutline", &OutlineHandler::itemOutline).Required();
    t.Op("EnableOutline", &OutlineHandler::EnableOutline);
    t.Op("DisableOutline", &OutlineHandler::DisableOutline);
}

PETSHOP_REFLECT(InteractableOutline) { t.Base<OutlineHandler>(); }
