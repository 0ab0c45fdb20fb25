#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

// One store-section level on the manage page's growth tab: what it costs, what it needs, and
// whether it has been bought (a preference under _KEY).
class StoreSectionItem : public engine::Behaviour {
public:
    int sectionLevel = 1;
    int requiredStoreLevel = 0;
    int requiredSectionLevel = 0;
    engine::Ref<engine::GameObject> purchaseBtn;
    int cost = 0;
    engine::Ref<engine::ui::Image> image_section;
    std::string lockedSprite;
    std::string unlockedSprite;
    std::string _KEY;
    engine::Ref<engine::ui::Text> text_cost;  // shows cost, so the price shown is the price charged

    void Start() override;

    bool IsBought() const;
    // Bought now: remembered under _KEY, the buy button goes, the unlocked picture shows.
    void PurchaseSuccess();
    // The buy button: hands this entry to the StoreSectionHandler of its list.
    void Buy();
};
