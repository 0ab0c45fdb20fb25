#include "game/model/ItemScriptable.h"

// Field order is the order the definition is authored and saved in.
PETSHOP_REFLECT(ItemScriptable) {
    t.Field("itemID", &ItemScriptable::itemID);
    t.Field("sprite_item", &ItemScriptable::sprite_item);
    t.Field("ItemName", &ItemScriptable::ItemName);
    t.Field("itemCost", &ItemScriptable::itemCost);
    t.Field("itemPrice", &ItemScriptable::itemPrice);
    t.Field("marketPrice", &ItemScriptable::marketPrice);
    t.Field("itemProfit", &ItemScriptable::itemProfit);
    t.Field("sliderMinValue", &ItemScriptable::sliderMinValue);
    t.Field("sliderMaxValue", &ItemScriptable::sliderMaxValue);
    t.Field("boosterSliderMinValue", &ItemScriptable::boosterSliderMinValue);
    t.Field("boosterSliderMaxValue", &ItemScriptable::boosterSliderMaxValue);
    t.Field("UseBooster", &ItemScriptable::UseBooster);
    t.Field("IsProfitBoosted", &ItemScriptable::IsProfitBoosted);
    t.Field("currentBoosterMultiplier", &ItemScriptable::currentBoosterMultiplier);
    t.Field("effectiveItems", &ItemScriptable::effectiveItems);
}
