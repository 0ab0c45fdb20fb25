#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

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

    void Start() override;

    bool IsBought() const;
    void PurchaseSuccess();
};
