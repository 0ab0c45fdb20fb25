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
    // Only the head of the line is served. Anyone else brushing the volume (the one just served on
    // the way out, the next one closing up) would take over the sale, and the goods scanned would
    // count off the wrong customer, leaving the one at the desk waiting for ever.
    if (customer->goToExit || counter->_currentCustomer.get() == customer) return;
    if (counter->l_customers.empty() || counter->l_customers.front().get() != customer) return;
    counter->_currentCustomer.Reset(customer);
    customer->PlaceItemsOnBillingDesk();
}

void CustomerDetector::OnTriggerStay(engine::Collider* other) { OnTriggerEnter(other); }

PETSHOP_REFLECT(CustomerDetector) { t.Field("_cashCounter", &CustomerDetector::_cashCounter); }
