/*
 * Shows one aquarium level as locked or bought and starts its purchase. Buy passes the entry up to
 * the AquariumSectionHandler, which does the checks and the charge and then calls PurchaseSuccess
 * back on the same entry.
 */
#include "game/progression/AquariumSectionItem.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/model/Money.h"
#include "game/progression/AquariumSectionHandler.h"
#include "game/model/PrefKeys.h"
#include "game/progression/Expansions.h"
#include "game/save/DataHandler.h"

void AquariumSectionItem::Start() {
    if (text_cost) text_cost->text = money::Format(static_cast<float>(cost));
    if (IsBought()) expansions::ShowBought(purchaseBtn, image_aquarium.get(), unlockedSprite);
    else if (image_aquarium) image_aquarium->sprite = lockedSprite;
}

// Needs both the entry's own flag and a high enough saved level. With the flag at 1 but the saved
// level at 1, an entry for level 2 still counts as not bought.
bool AquariumSectionItem::IsBought() const {
    return PrefKeys::GetAquariumKey(_KEY) == 1 && DataHandler::aquariumLevel >= aquariumLevel;
}

// Called by the handler after the charge. It records the flag and changes the look, but takes no
// money and leaves saving the level to the handler.
void AquariumSectionItem::PurchaseSuccess() {
    PrefKeys::SetAquariumKey(_KEY, 1);
    expansions::ShowBought(purchaseBtn, image_aquarium.get(), unlockedSprite);
}

void AquariumSectionItem::Buy() {
    // The handler is looked up through the parents at each call, so an entry placed outside its
    // list only logs a warning and charges nothing.
    if (auto* handler = gameObject()->GetComponentInParent<AquariumSectionHandler>()) handler->BuyAquariumSection(this);
    else spdlog::warn("expansions: entry '{}' has no AquariumSectionHandler above it; the purchase is not made", gameObject()->name);
}

PETSHOP_REFLECT(AquariumSectionItem) {
    t.Field("aquariumLevel", &AquariumSectionItem::aquariumLevel);
    t.Field("requiredAquariumLevel", &AquariumSectionItem::requiredAquariumLevel);
    t.Field("purchaseBtn", &AquariumSectionItem::purchaseBtn).Required();
    t.Field("cost", &AquariumSectionItem::cost);
    t.Field("image_aquarium", &AquariumSectionItem::image_aquarium).Required();
    t.Field("unlockedSprite", &AquariumSectionItem::unlockedSprite);
    t.Field("lockedSprite", &AquariumSectionItem::lockedSprite);
    t.Field("_KEY", &AquariumSectionItem::_KEY);
    t.Field("text_cost", &AquariumSectionItem::text_cost);
    t.Property("IsBought", [](const AquariumSectionItem& s) { return s.IsBought(); });
    t.Op("PurchaseSuccess", &AquariumSectionItem::PurchaseSuccess);
    t.Op("Buy", &AquariumSectionItem::Buy);
}
