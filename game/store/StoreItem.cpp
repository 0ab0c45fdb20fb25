/*
 * Turns a catalogue offer into a filled card and keeps its locked or unlocked face in step with
 * the player's licence level. Setup copies the offer's data and writes the texts. The lock is
 * worked out afresh from DataHandler at each refresh, so no locked flag is stored. The card holds
 * no cart logic: its add and remove actions pass the card itself to the store handler.
 */
#include "game/store/StoreItem.h"

#include "engine/reflect/Reflect.h"
#include "game/model/Money.h"
#include "game/save/DataHandler.h"
#include "game/store/StoreCatalogue.h"
#include "game/store/StoreHandler.h"

void StoreItem::OnEnable() { RefreshLock(); }

// Reaching the needed level is enough: with a requirement of 3, level 2 is locked and level 3 is
// not.
bool StoreItem::IsLocked() const { return DataHandler::licenseLevel < requireLicenseLevel; }

void StoreItem::RefreshLock() {
    const bool locked = IsLocked();
    if (panel_locked) panel_locked->SetActive(locked);
    if (panel_unlocked) panel_unlocked->SetActive(!locked);
}

void StoreItem::Setup(const StoreOffer& offer, StoreHandler* handler) {
    _interactableType = offer._interactableType;
    _type = offer._type;
    itemName = offer.itemName;
    // The price text below is formatted from this rounded value, not from offer.price, so the card
    // shows the price it holds.
    price = money::RoundCents(offer.price);
    requireLicenseLevel = offer.requireLicenseLevel;
    _storeHandler.Reset(handler);
    if (text_name) text_name->text = itemName;
    if (text_price) text_price->text = money::Format(price);
    if (text_kind) text_kind->text = _interactableType == InteractableType::Shelf ? "Shelf box" : "Crate";
    if (text_locked) text_locked->text = "Licence " + std::to_string(requireLicenseLevel) + " needed";
    if (image_item) image_item->sprite = offer.sprite;
    if (text_amount) text_amount->text = std::to_string(itemAmt);
    // An OnEnable that ran before Setup judged the lock by the default level 0, so it is judged
    // again now that the real requirement is in.
    RefreshLock();
}

void StoreItem::AddToCart() {
    // Without a handler the press does nothing.
    if (StoreHandler* h = _storeHandler.get()) h->AddItemToCart(this);
}

void StoreItem::RemoveFromCart() {
    if (StoreHandler* h = _storeHandler.get()) h->RemoveItemFromCart(this);
}

PETSHOP_REFLECT(StoreItem) {
    t.Field("_interactableType", &StoreItem::_interactableType);
    t.Field("_type", &StoreItem::_type);
    t.Field("itemName", &StoreItem::itemName);
    t.Field("price", &StoreItem::price);
    t.Field("text_amount", &StoreItem::text_amount).Required();
    t.Field("itemAmt", &StoreItem::itemAmt);
    t.Field("panel_locked", &StoreItem::panel_locked).Required();
    t.Field("panel_unlocked", &StoreItem::panel_unlocked).Required();
    t.Field("requireLicenseLevel", &StoreItem::requireLicenseLevel);
    t.Field("text_name", &StoreItem::text_name);
    t.Field("text_price", &StoreItem::text_price);
    t.Field("text_kind", &StoreItem::text_kind);
    t.Field("text_locked", &StoreItem::text_locked);
    t.Field("image_item", &StoreItem::image_item);
    t.Field("button_add", &StoreItem::button_add);
    t.Field("button_remove", &StoreItem::button_remove);
    t.Field("_storeHandler", &StoreItem::_storeHandler);
    t.Property("IsLocked", [](const StoreItem& s) { return s.IsLocked(); });
    t.Op("RefreshLock", &StoreItem::RefreshLock);
    t.Op("AddToCart", &StoreItem::AddToCart);
    t.Op("RemoveFromCart", &StoreItem::RemoveFromCart);
}
