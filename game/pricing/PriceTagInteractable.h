#pragma once
#include "game/interaction/Interactable.h"
#include "game/pricing/PriceTagManager.h"

// One price tag on a shelf: using it opens the price panel for the shelf's product.
class PriceTagInteractable : public Interactable {
public:
    engine::Ref<PriceTagManager> _priceManager;

    PriceTagInteractable() {
        _interactableType = InteractableType::PriceTag;
        _itemType = ItemType::SetPrice;
    }

    // Opens the panel; the tutorial's price-tag steps complete here. Silent: the panel makes the sound.
    void Interact() override;
    static bool IsSettingPrice();
};
