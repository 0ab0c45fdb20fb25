#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/model/GlobalClasses.h"

// One line of the cart: an offer with at least one unit in it, found again by (_iType, _type).
class CartItem : public engine::Behaviour {
public:
    InteractableType _iType = InteractableType::Crate;
    ItemType _type = ItemType::Cat_Bag;
    engine::Ref<engine::ui::Text> itemName_text;
    engine::Ref<engine::ui::Text> price_text;
    engine::Ref<engine::ui::Text> amount_text;
    engine::Ref<engine::ui::Image> image_item;  // the offer's picture, when the line shows one
};
