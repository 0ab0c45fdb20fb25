#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"

// One fish of the aquarium skin panel: bought once, from its aquarium level on. Bought is kept
// under _KEY.
class FishItem : public engine::Behaviour {
public:
    int index = 0;
    int requiredAquariumLvl = 0;
    int price = 0;
    engine::Ref<engine::GameObject> buyBtn;
    std::string _KEY;
    engine::Ref<engine::ui::Text> text_cost;

    void Start() override;

    bool IsBought() const;
    void PurchaseSuccess();
    // The buy control: hands this entry to the AquariumSkinHandler.
    void Buy();
};
