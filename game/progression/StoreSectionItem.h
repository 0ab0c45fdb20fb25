#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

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

    void Start() override;

    bool IsBought() const;
    // Bought now: remembered under _KEY, the buy button goes, the unlocked picture shows.
    void PurchaseSuccess();
};
