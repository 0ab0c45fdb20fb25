#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

// One product-licence level on the manage page's licences tab. No key of its own: it counts as
// bought once the licence level has reached its licenseLevel.
class LicenseItem : public engine::Behaviour {
public:
    int storeLevel = 1;
    int licenseLevel = 1;
    int requiredLicenseLevel = 0;
    engine::Ref<engine::GameObject> purchaseBtn;
    int cost = 0;
    engine::Ref<engine::ui::Image> image_product;
    std::string unlockedSprite;
    std::string lockedSprite;
    engine::Ref<engine::ui::Text> text_cost;  // shows cost, so the price shown is the price charged

    void Start() override;

    bool IsBought() const;
    void PurchaseSuccess();
    // The buy button: hands this entry to the LicenseHandler of its list.
    void Buy();
};
