/*
 * Destroys the object it sits on when BillManager raises its removal event. The subscription lasts
 * from OnEnable to OnDisable, so one raise reaches each enabled instance.
 */
#include "game/checkout/CurrencyItemHandler.h"

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/checkout/BillManager.h"

void CurrencyItemHandler::OnEnable() { BillManager::a_OnRemoveCurrencyFromCounter.Add(this, &CurrencyItemHandler::DestroyCurrency); }

void CurrencyItemHandler::OnDisable() {
    BillManager::a_OnRemoveCurrencyFromCounter.Remove(this, &CurrencyItemHandler::DestroyCurrency);
}

void CurrencyItemHandler::DestroyCurrency() { world()->Destroy(gameObject()); }

PETSHOP_REFLECT(CurrencyItemHandler) { t.Op("DestroyCurrency", &CurrencyItemHandler::DestroyCurrency); }
