#pragma once
#include <string>

#include "engine/reflect/Reflect.h"
#include "game/model/GlobalClasses.h"

// One product's definition, shared by reference by its shelves, items, price tags and the price panel.
// Its id keys the price and profit tables and the product's entry in the shelf-prices file.
class ItemScriptable : public engine::Asset {
public:
    std::string itemID = "Name";
    std::string sprite_item;  // asset path of the product picture
    std::string ItemName;
    float itemCost = 0.0f;
    float itemPrice = 0.0f;
    float marketPrice = 0.0f;
    float itemProfit = 0.0f;
    float sliderMinValue = 0.0f;
    float sliderMaxValue = 0.0f;  // also the price restored when a booster runs out
    float boosterSliderMinValue = 0.0f;
    float boosterSliderMaxValue = 0.0f;
    bool UseBooster = false;
    bool IsProfitBoosted = false;
    float currentBoosterMultiplier = 0.0f;
    int effectiveItems = 0;

    // The name a player reads ("Dog Bed"), from the product's definition in content; the
    // enumeration's spelling with spaces where a type has none.
    static std::string DisplayNameOf(ItemType type);
};
