/*
 * Looks up an item's price and profit by its ID on each call and switches its visual parts on
 * request. The methods check their reference first, so an item without an outline, packing or
 * animator ignores the call.
 */
#include "Scripts/Item.h"

#include "engine/reflect/Reflect.h"
#include "Scripts/MyHelper.h"

float Item::ItemPrice() const { return MyHelper::GetItemPrice(itemID); }
float Item::ItemProfit() const { return MyHelper::GetItemProfit(itemID); }

// Swaps box for mesh; either part may be missing without stopping the other from switching.
void Item::ShowItem() {
    if (itemMesh) itemMesh->SetActive(true);
    if (itemBox) itemBox->SetActive(false);
}

void Item::ShowOutline() {
    if (_outline) _outline->SetEnabled(true);
}

void Item::ShowPacking() {
    if (packing) packing->SetActive(true);
}

void Item::PlayIdleAnimation(int index) {
    if (_animator) _animator->SetInteger("Idle_", index);
}

PETSHOP_REFLECT(Item) {
    t.Field("itemID", &Item::itemID);
    t.Field("itemName", &Item::itemName);
    t.Field("itemBox", &Item::itemBox);
    t.Field("itemMesh", &Item::itemMesh);
    t.Field("_outline", &Item::_outline);
    t.Field("_item", &Item::_item);
    t.Field("HaveAnimation", &Item::HaveAnimation);
    t.Field("_animator", &Item::_animator);
    t.Field("HavePacking", &Item::HavePacking);
    t.Field("packing", &Item::packing);
    // Both properties go through the getters, so a reader gets the current looked-up number, not a
    // stored copy.
    t.Property("ItemPrice", [](const Item& i) { return i.ItemPrice(); });
    t.Property("ItemProfit", [](const Item& i) { return i.ItemProfit(); });
    t.Op("ShowItem", &Item::ShowItem);
    t.Op("ShowOutline", &Item::ShowOutline);
    t.Op("ShowPacking", &Item::ShowPacking);
    t.Op("PlayIdleAnimation", &Item::PlayIdleAnimation);
}
