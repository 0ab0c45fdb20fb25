/*
 * Keeps the aquarium's backdrop and fish in step with the saved choices. Start puts the saved
 * backdrop on m_wall, then EnableFish turns on the fish whose saved key is 1. Backdrop purchases
 * and equips go to the shared cosmetics helpers, while BuyFish does its own checks and payment.
 * Both fish paths end in ShowFish, which uses the entry's index as a position in aquariumFishes.
 */
#include "game/cosmetics/AquariumSkinHandler.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/cosmetics/FishItem.h"
#include "game/cosmetics/StoreSkinSelection.h"
#include "game/cosmetics/TextureSkinItem.h"
#include "game/hud/UIManager.h"
#include "game/model/PrefKeys.h"
#include "game/save/DataHandler.h"

void AquariumSkinHandler::Start() {
    cosmetics::ApplyTexture(m_wall.get(), _aquariumTextures, PrefKeys::AquariumTextureIndex(), "the aquarium");
    EnableFish();
}

void AquariumSkinHandler::BuyAquariumTexture(AquariumTextureItem* entry) { cosmetics::BuyTexture(entry); }

void AquariumSkinHandler::EquipAquariumTexture(AquariumTextureItem* entry) {
    std::vector<TextureSkinItem*> entries;
    // The equip helper needs the whole set of entries, so an unassigned list is replaced by a
    // search of the world; in an assigned list, null slots are skipped.
    if (_aquariumItems.empty()) {
        for (AquariumTextureItem* e : world()->FindObjectsOfType<AquariumTextureItem>(true)) entries.push_back(e);
    } else {
        for (auto& e : _aquariumItems)
            if (e) entries.push_back(e.get());
    }
    cosmetics::EquipTexture(entry, entries, [](int i) { PrefKeys::AquariumTextureIndex(i); }, m_wall.get(), _aquariumTextures);
}

void AquariumSkinHandler::BuyFish(FishItem* entry) {
    // An owned fish stops here, so a second tap cannot charge for it again.
    if (!entry || entry->IsBought()) return;
    if (DataHandler::aquariumLevel < entry->requiredAquariumLvl) return;
    if (!cosmetics::CanAfford(entry->price)) return;
    // Charge subtracts without looking at the balance, so the CanAfford test has to come first.
    cosmetics::Charge(entry->price);
    entry->PurchaseSuccess();
    UIManager::a_OnUpdateCashOnScreen.Raise();
    AudioManager::a_OnPlayButtonClick.Raise();
    ShowFish(entry->index);
}

void AquariumSkinHandler::EnableFish() {
    std::vector<FishItem*> entries;
    if (_fishItems.empty()) entries = world()->FindObjectsOfType<FishItem>(true);
    else
        for (auto& e : _fishItems)
            if (e) entries.push_back(e.get());
    for (FishItem* e : entries)
        if (PrefKeys::GetFishKey(e->_KEY) == 1) ShowFish(e->index);
}

void AquariumSkinHandler::ShowFish(int index) {
    // With 3 fish in the list, indexes 0 to 2 are valid; -1, 3 or an unassigned slot only logs a
    // warning.
    if (index < 0 || index >= static_cast<int>(aquariumFishes.size()) || !aquariumFishes[static_cast<std::size_t>(index)]) {
        spdlog::warn("cosmetics: the aquarium has no fish {}; none is shown", index);
        return;
    }
    aquariumFishes[static_cast<std::size_t>(index)]->SetActive(true);
}

PETSHOP_REFLECT(AquariumSkinHandler) {
    using A = AquariumSkinHandler;
    t.Field("m_wall", &A::m_wall).Required();
    t.Field("_aquariumTextures", &A::_aquariumTextures);
    t.Field("_aquariumItems", &A::_aquariumItems);
    t.Field("aquariumFishes", &A::aquariumFishes).Required();
    t.Field("_fishItems", &A::_fishItems);
    t.Op("BuyAquariumTexture", &A::BuyAquariumTexture);
    t.Op("EquipAquariumTexture", &A::EquipAquariumTexture);
    t.Op("BuyFish", &A::BuyFish);
    t.Op("EnableFish", &A::EnableFish);
}
