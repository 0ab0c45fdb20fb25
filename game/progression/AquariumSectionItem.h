#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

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
    engine::Ref<engine::ui::Text> text_cost;  // shows cost, so the price shown is the price charged

    void Start() override;

    bool IsBought() const;
    void PurchaseSuccess();
    // The buy button: hands this entry to the AquariumSectionHandler of its list.
    void Buy();
};
