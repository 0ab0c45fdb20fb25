/*
 * Lists the customers inside the shelf's trigger area; ShelfInteractable::ChangeShelfPlacement
 * refuses a move while the list has entries.
 */
#include "game/stock/ShelfStateArea.h"

#include <algorithm>

#include "engine/reflect/Reflect.h"

void ShelfStateArea::OnTriggerEnter(engine::Collider* other) {
    if (other->CompareTag("Customer")) customerList.emplace_back(other->gameObject());
}

void ShelfStateArea::OnTriggerExit(engine::Collider* other) {
    if (!other->CompareTag("Customer")) return;
    auto it = std::find_if(customerList.begin(), customerList.end(),
                           [&](const engine::Ref<engine::GameObject>& c) { return c.get() == other->gameObject(); });
    // Each exit removes one entry, just as each enter adds one, so a customer with two tagged
    // colliders stays listed until both have left.
    if (it != customerList.end()) customerList.erase(it);
}

PETSHOP_REFLECT(ShelfStateArea) { t.Field("customerList", &ShelfStateArea::customerList); }
