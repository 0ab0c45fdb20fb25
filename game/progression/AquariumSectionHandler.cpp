/*
 * Carries out the purchase of an aquarium level: first a row of checks that change nothing, then
 * the charge and all that follows from it. The entry marks itself bought, the level is saved, and
 * the upgrade event makes AquariumUpgradeManager swap the model.
 */
#include "game/progression/AquariumSectionHandler.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/progression/AquariumSectionItem.h"
#include "game/progression/AquariumUpgradeManager.h"
#include "game/progression/Expansions.h"
#include "game/save/DataHandler.h"
#include "game/services/CustomAnalytics.h"

void AquariumSectionHandler::BuyAquariumSection(AquariumSectionItem* item) {
    if (!item) return;
    if (!expansions::CanAfford(item->cost)) return;
    if (DataHandler::aquariumLevel < item->requiredAquariumLevel) return;
    // At level 2, entries for levels 1 and 2 both stop here, before any money is taken.
    if (DataHandler::aquariumLevel >= item->aquariumLevel) {
        spdlog::warn("aquarium: aquarium level {} is already bought; the purchase is refused", item->aquariumLevel);
        return;
    }
    if (auto* manager = world()->FindObjectOfType<AquariumUpgradeManager>(true); manager && !manager->HasLevel(item->aquariumLevel)) {
        spdlog::warn("aquarium: the shop has no aquarium for level {}; the purchase is refused", item->aquariumLevel);
        return;
    }
    expansions::Charge(item->cost);
    item->PurchaseSuccess();
    UIManager::a_OnUpdateCashOnScreen.Raise();
    // Saved before the upgrade event is raised: the event carries no level, and its handler reads
    // DataHandler::aquariumLevel to choose the model.
    DataHandler::SaveAquariumLevelToJSON(item->aquariumLevel);
    AquariumUpgradeManager::a_OnUgradeAquariumLevel.Raise();
    AudioManager::a_OnPlayButtonClick.Raise();
    CustomAnalytics::logDesignEvent("Aquarium_Level_" + std::to_string(item->aquariumLevel) + "_Purchased");
}

PETSHOP_REFLECT(AquariumSectionHandler) { t.Op("BuyAquariumSection", &AquariumSectionHandler::BuyAquariumSection); }
