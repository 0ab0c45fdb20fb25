/*
 * Starts a customer standing idle inside the trigger on taking goods from this area's shelf, with
 * the customer's own flags deciding whether it is free.
 */
#include "game/stock/CustomerInteractionArea.h"

#include "engine/reflect/Reflect.h"
#include "game/customers/Customer.h"
#include "game/stock/ShelfInteractable.h"

void CustomerInteractionArea::OnTriggerStay(engine::Collider* other) {
    if (!other->CompareTag("Customer")) return;
    Customer* customer = other->gameObject()->GetComponent<Customer>();
    if (!customer || customer->isApproachingShelf || customer->isPickingItem || customer->IsLeaving) return;
    // Raised before the call, as this callback repeats while the customer stays inside.
    customer->isPickingItem = true;
    customer->_shelfInteractable = _shelf;
    customer->PickItemsFromShelf();
}

PETSHOP_REFLECT(CustomerInteractionArea) { t.Field("_shelf", &CustomerInteractionArea::_shelf).Required(); }
