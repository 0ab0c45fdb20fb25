#include "game/customers/CustomerDetector.h"

#include "engine/reflect/Reflect.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/customers/Customer.h"

CashCounterInteractable* CustomerDetector::CashCounter() {
    if (!_cashCounter) _cashCounter.Reset(gameObject()->GetComponentInParent<CashCounterInteractable>());
    return _cashCounter.get();
}

void CustomerDetector::OnTriggerEnter(engine::Collider* other) {
    if (!other->CompareTag("Customer")) return;
    Customer* customer = other->gameObject()->GetComponent<Customer>();
    CashCounterInteractable* counter = CashCounter();
    if (!customer || !counter) return;
    counter->_currentCustomer.Reset(customer);
    customer->PlaceItemsOnBillingDesk();
}

PETSHOP_REFLECT(CustomerDetector) { t.Field("_cashCounter", &CustomerDetector::_cashCounter); }
