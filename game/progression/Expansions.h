#pragma once
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

// What the three expansion kinds (sections, aquarium, licences) share.
namespace expansions {

// The shop level the expansions compare against: the saved record's, or 1 before any record exists
// (a new shop starts at level 1).
int CurrentShopLevel();

// Cash covers the cost, compared in whole cents so a shown "$2000.00" always buys a 2000 entry.
bool CanAfford(int cost);
// Takes the cost from Cash, cent-rounded.
void Charge(int cost);

// The entry's bought look: no buy button, the unlocked picture.
void ShowBought(const engine::Ref<engine::GameObject>& purchaseBtn, engine::ui::Image* image, const std::string& unlockedSprite);

}  // namespace expansions
