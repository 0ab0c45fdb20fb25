/*
 * Registers the product definition and turns an ItemType into the name a player reads.
 * DisplayNameOf looks for an asset named after the enumeration entry and falls back to the entry's
 * own spelling.
 */
#include "game/model/ItemScriptable.h"

#include <algorithm>

#include "engine/scene/AssetDatabase.h"

std::string ItemScriptable::DisplayNameOf(ItemType type) {
    const char* id = engine::reflect::EnumName(type);
    // A value without an enumeration name gives an empty string, so callers must cope with an
    // empty result.
    if (!id) return {};
    const std::string path = std::string("items/") + id;
    auto& assets = engine::scene::AssetDatabase::Get();
    // Dog_Bed looks for "items/Dog_Bed". A missing asset, a failed load or an empty ItemName all
    // end in the fallback below.
    if (assets.AssetExists(path))
        if (auto def = assets.Load<ItemScriptable>(path); def && !def->ItemName.empty()) return def->ItemName;
    std::string name = id;
    // Dog_Bed becomes "Dog Bed".
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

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
