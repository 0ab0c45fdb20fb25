#include "game/progression/AquariumUpgradeManager.h"

#include <algorithm>

#include "engine/reflect/Reflect.h"
#include "game/save/DataHandler.h"

void AquariumUpgradeManager::OnEnable() { a_OnUgradeAquariumLevel.Add(this, &AquariumUpgradeManager::UpgradeAquariumLevel); }

void AquariumUpgradeManager::OnDisable() {
    a_OnUgradeAquariumLevel.Remove(this, &AquariumUpgradeManager::UpgradeAquariumLevel);
}

void AquariumUpgradeManager::Start() { EnableAquariumLevel(); }

void AquariumUpgradeManager::EnableAquariumLevel() { ShowLevel(DataHandler::aquariumLevel); }

// Every model but the current level's is hidden, so a jump of more than one level (or a level
// past the last model) never leaves two aquariums, or none, standing.
void AquariumUpgradeManager::UpgradeAquariumLevel() { ShowLevel(DataHandler::aquariumLevel); }

bool AquariumUpgradeManager::HasLevel(int level) const {
    return level >= 0 && level < std::min(totalLevels, static_cast<int>(aquariumLevels.size()));
}

void AquariumUpgradeManager::ShowLevel(int level) {
    const int last = std::min(totalLevels, static_cast<int>(aquariumLevels.size())) - 1;
    if (last < 0) return;
    const int shown = std::clamp(level, 0, last);
    for (int i = 0; i < static_cast<int>(aquariumLevels.size()); ++i)
        if (aquariumLevels[i]) aquariumLevels[i]->SetActive(i == shown);
}

PETSHOP_REFLECT(AquariumUpgradeManager) {
    t.Field("totalLevels", &AquariumUpgradeManager::totalLevels);
    t.Field("aquariumLevels", &AquariumUpgradeManager::aquariumLevels);
    t.Op("EnableAquariumLevel", &AquariumUpgradeManager::EnableAquariumLevel);
    t.Op("UpgradeAquariumLevel", &AquariumUpgradeManager::UpgradeAquariumLevel);
}
