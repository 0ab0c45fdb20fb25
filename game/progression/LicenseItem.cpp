/*
 * Shows one licence entry's price and picture and passes its buy button on. Buy looks for the
 * LicenseHandler among the parents; the handler runs the checks, takes the money and calls back
 * PurchaseSuccess to change the look. Whether the entry is held is worked out from
 * DataHandler::licenseLevel on each call, so no bought flag is kept here.
 */
#include "game/progression/LicenseItem.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/model/Money.h"
#include "game/progression/LicenseHandler.h"
#include "game/progression/Expansions.h"
#include "game/save/DataHandler.h"

void LicenseItem::Start() {
    if (text_cost) text_cost->text = money::Format(static_cast<float>(cost));
    if (IsBought()) expansions::ShowBought(purchaseBtn, image_product.get(), unlockedSprite);
    else if (image_product) image_product->sprite = lockedSprite;
}

bool LicenseItem::IsBought() const {
    // Held once the licence level has reached this entry's; the shop level is no part of it.
    return DataHandler::licenseLevel >= licenseLevel;
}

// Changes the look only. BuyProductLicense charges before this call and saves the level after it,
// so calling this alone does not make IsBought true.
void LicenseItem::PurchaseSuccess() { expansions::ShowBought(purchaseBtn, image_product.get(), unlockedSprite); }

void LicenseItem::Buy() {
    if (auto* handler = gameObject()->GetComponentInParent<LicenseHandler>()) handler->BuyProductLicense(this);
    else spdlog::warn("expansions: entry '{}' has no LicenseHandler above it; the purchase is not made", gameObject()->name);
}

PETSHOP_REFLECT(LicenseItem) {
    t.Field("storeLevel", &LicenseItem::storeLevel);
    t.Field("licenseLevel", &LicenseItem::licenseLevel);
    t.Field("requiredLicenseLevel", &LicenseItem::requiredLicenseLevel);
    t.Field("purchaseBtn", &LicenseItem::purchaseBtn).Required();
    t.Field("cost", &LicenseItem::cost);
    t.Field("image_product", &LicenseItem::image_product).Required();
    t.Field("unlockedSprite", &LicenseItem::unlockedSprite);
    t.Field("lockedSprite", &LicenseItem::lockedSprite);
    t.Field("text_cost", &LicenseItem::text_cost);
    t.Property("IsBought", [](const LicenseItem& s) { return s.IsBought(); });
    t.Op("PurchaseSuccess", &LicenseItem::PurchaseSuccess);
    t.Op("Buy", &LicenseItem::Buy);
}
