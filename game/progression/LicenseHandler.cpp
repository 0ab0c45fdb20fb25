/*
 * Turns a press on a licence entry into a purchase; the refusals all come before the charge, so a
 * refused attempt changes neither Cash nor the licence level.
 */
#include "game/progression/LicenseHandler.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/progression/Expansions.h"
#include "game/progression/LicenseItem.h"
#include "game/save/DataHandler.h"

void LicenseHandler::BuyProductLicense(LicenseItem* item) {
    if (!item) return;
    if (!expansions::CanAfford(item->cost)) return;
    // With requiredLicenseLevel 1 and licenseLevel 2, the licence checks pass only while level 1
    // is held: level 0 stops here, level 2 at the next test.
    if (expansions::CurrentShopLevel() < item->storeLevel || DataHandler::licenseLevel < item->requiredLicenseLevel) return;
    if (DataHandler::licenseLevel >= item->licenseLevel) {
        spdlog::warn("licences: licence level {} is already held; the purchase is refused", item->licenseLevel);
        return;
    }
    expansions::Charge(item->cost);
    item->PurchaseSuccess();
    UIManager::a_OnUpdateCashOnScreen.Raise();
    DataHandler::SaveLicenseLevelToJSON(item->licenseLevel);
    AudioManager::a_OnPlayButtonClick.Raise();
}

PETSHOP_REFLECT(LicenseHandler) { t.Op("BuyProductLicense", &LicenseHandler::BuyProductLicense); }
