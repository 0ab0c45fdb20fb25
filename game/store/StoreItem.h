#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/model/GlobalClasses.h"

class StoreHandler;
class StoreOffer;

// One offer of the order computer's catalogue: a crate of goods or pets, or a boxed shelf.
// Locked while the shop's product licence is below what the offer needs; checked every time the
// card becomes visible, so a licence bought meanwhile shows the next time its tab opens.
class StoreItem : public engine::Behaviour {
public:
    InteractableType _interactableType = InteractableType::Crate;
    ItemType _type = ItemType::Cat_Bag;
    std::string itemName;
    float price = 0.0f;
    engine::Ref<engine::ui::Text> text_amount;
    int itemAmt = 0;
    engine::Ref<engine::GameObject> panel_locked;
    engine::Ref<engine::GameObject> panel_unlocked;
    int requireLicenseLevel = 0;

    // The card's own texts and picture, filled from the catalogue.
    engine::Ref<engine::ui::Text> text_name;
    engine::Ref<engine::ui::Text> text_price;
    engine::Ref<engine::ui::Text> text_kind;
    engine::Ref<engine::ui::Text> text_locked;
    engine::Ref<engine::ui::Image> image_item;
    engine::Ref<engine::GameObject> button_add;
    engine::Ref<engine::GameObject> button_remove;
    engine::Ref<StoreHandler> _storeHandler;

    void OnEnable() override;

    bool IsLocked() const;
    void RefreshLock();
    void Setup(const StoreOffer& offer, StoreHandler* handler);

    // The card's + and - controls.
    void AddToCart();
    void RemoveFromCart();
};
