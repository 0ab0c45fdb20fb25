#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

// One aquarium level on the manage page's aquarium tab. Bought is kept under _KEY.
class AquariumSectionItem : public engine::Behaviour {
public:
    int aquariumLevel = 1;
    int requiredAquariumLevel = 0;
    engine::Ref<engine::GameObject> purchaseBtn;
    int cost = 0;
    engine::Ref<engine::ui::Image> image_aquarium;
    std::string unlockedSprite;
    std::string lockedSprite;
    std::string _KEY;

    void Start() override;

    bool IsBought() const;
    void PurchaseSuccess();
};
