#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/cosmetics/Cosmetics.h"

class AquariumTextureItem;
class FishItem;

// The aquarium's looks and its fish: sells and equips the backdrop, sells fish, and at start puts
// the equipped look on and the bought fish in the water.
class AquariumSkinHandler : public engine::Behaviour {
public:
    engine::Ref<SkinMaterial> m_wall;
    std::vector<StoreSkin> _aquariumTextures;
    // Left empty, every live entry of the kind is meant.
    std::vector<engine::Ref<AquariumTextureItem>> _aquariumItems;
    std::vector<engine::Ref<engine::GameObject>> aquariumFishes;
    std::vector<engine::Ref<FishItem>> _fishItems;

    void Start() override;

    void BuyAquariumTexture(AquariumTextureItem* entry);
    void EquipAquariumTexture(AquariumTextureItem* entry);
    // Refused silently below the fish's aquarium level or without the cash.
    void BuyFish(FishItem* entry);
    void EnableFish();

private:
    void ShowFish(int index);
};
