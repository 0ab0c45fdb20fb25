/*
 * Sells store sections: the checks come first, then the charge, the entry's new look, the saved
 * level and the notices to the rest of the game.
 */
#include "game/progression/StoreSectionHandler.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/progression/Expansions.h"
#include "game/progression/StoreSectionItem.h"
#include "game/progression/StoreSectionManager.h"
#include "game/save/DataHandler.h"
#include "game/services/CustomAnalytics.h"

void StoreSectionHandler::BuyStoreSection(StoreSectionItem* item) {
    if (!item) return;
    if (!expansions::CanAfford(item->cost)) return;
    if (expansions::CurrentShopLevel() < item->requiredStoreLevel || DataHandler::sectionLevel < item->requiredSectionLevel)
        return;
    if (DataHandler::sectionLevel >= item->sectionLevel) {
        spdlog::warn("sections: section level {} is already open; the purchase is refused", item->sectionLevel);
        return;
    }
    expansions::Charge(item->cost);
    // Stores just the entry's key; IsBought also needs the section level, which is saved after
    // this.
    item->PurchaseSuccess();
    UIManager::a_OnUpdateCashOnScreen.Raise();
    DataHandler::SaveSectionLevelToJSON(item->sectionLevel);
    // Raised after the save because the event carries no level: StoreSectionManager reads
    // DataHandler::sectionLevel to decide which barriers to switch off.
    StoreSectionManager::a_OnUpdateSectionLevel.Raise();
    AudioManager::a_OnPlayButtonClick.Raise();
    CustomAnalytics::logDesignEvent("Section_Level_" + std::to_string(item->sectionLevel) + "_Purchased");
}

PETSHOP_REFLECT(StoreSectionHandler) { t.Op("BuyStoreSection", &StoreSectionHandler::BuyStoreSection); }
