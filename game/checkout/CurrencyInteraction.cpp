/*
 * Runs the callbacks held in OnInteraction when the reflected operation is called; with an empty
 * list nothing happens.
 */
#include "game/checkout/CurrencyInteraction.h"

#include "engine/reflect/Reflect.h"

void CurrencyInteraction::InteractWithCurrency() {
    if (!OnInteraction.empty()) OnInteraction.Invoke();
}

PETSHOP_REFLECT(CurrencyInteraction) {
    t.Field("OnInteraction", &CurrencyInteraction::OnInteraction);
    t.Op("InteractWithCurrency", &CurrencyInteraction::InteractWithCurrency);
}
