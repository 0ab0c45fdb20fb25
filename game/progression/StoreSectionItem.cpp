#include "game/progression/StoreSectionItem.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/model/Money.h"
#include "game/progression/StoreSectionHandler.h"
#include "game/model/PrefKeys.h"
#include "game/progression/Expansions.h"
#include "game/save/DataHandler.h"

void StoreSectionItem::Start() {
    if (text_cost) text_cost->text = money::Format(static_cast<float>(cost));
    // The look is set once; entries whose requirements become met later keep the locked picture
    // until the next start, but their buy buttons work meanwhile.
    if (IsBought()) expansions::ShowBought(purchaseBtn, image_section.get(), unlockedSprite);
    else if (image_section) image_section->sprite = lockedSprite;
}

bool StoreSectionItem::IsBought() const {
    // Owned is what was paid for and saved; the shop level is no part of it.
    return PrefKeys::GetSectionKey(_KEY) == 1 && DataHandler::sectionLevel >= sectionLevel;
}

void StoreSectionItem::PurchaseSuccess() {
    PrefKeys::SetSectionKey(_KEY, 1);
    expansions::ShowBought(purchaseBtn, image_section.get(), unlockedSprite);
}

void StoreSectionItem::Buy() {
    if (auto* handler = gameObject()->GetComponentInParent<StoreSectionHandler>()) handler->BuyStoreSection(this);
    else spdlog::warn("expansions: entry '{}' has no StoreSectionHandler above it; the purchase is not made", gameObject()->name);
}

PETSHOP_REFLECT(StoreSectionItem) {
    t.Field("sectionLevel", &StoreSectionItem::sectionLevel);
    t.Field("requiredStoreLevel", &StoreSectionItem::requiredStoreLevel);
    t.Field("requiredSectionLevel", &StoreSectionItem::requiredSectionLevel);
    t.Field("purchaseBtn", &StoreSectionItem::purchaseBtn).Required();
    t.Field("cost", &StoreSectionItem::cost);
    t.Field("image_section", &StoreSectionItem::image_section).Required();
    t.Field("lockedSprite", &StoreSectionItem::lockedSprite);
    t.Field("unlockedSprite", &StoreSectionItem::unlockedSprite);
    t.Field("_KEY", &StoreSectionItem::_KEY);
    t.Field("text_cost", &StoreSectionItem::text_cost);
    t.Property("IsBought", [](const StoreSectionItem& s) { return s.IsBought(); });
    t.Op("PurchaseSuccess", &StoreSectionItem::PurchaseSuccess);
    t.Op("Buy", &StoreSectionItem::Buy);
}
