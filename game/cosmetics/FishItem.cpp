/*
 * Runs one fish entry of the aquarium panel. Start shows the price and hides the buy control of a
 * fish already bought, while Buy only hands the entry to the AquariumSkinHandler. PurchaseSuccess
 * then stores the result under _KEY; it touches no money itself.
 */
#include "game/cosmetics/FishItem.h"

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/cosmetics/AquariumSkinHandler.h"
#include "game/cosmetics/Cosmetics.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"
#include "game/save/DataHandler.h"

void FishItem::Start() {
    if (text_cost) text_cost->text = money::Format(static_cast<float>(price));
    // Both conditions must hold: at aquarium level 2 a bought fish that requires level 3 does not
    // get its control hidden here.
    if (DataHandler::aquariumLevel >= requiredAquariumLvl && IsBought()) cosmetics::Show(buyBtn, false);
}

bool FishItem::IsBought() const { return PrefKeys::GetFishKey(_KEY) == 1; }

void FishItem::PurchaseSuccess() {
    // IsBought compares with exactly 1, so another stored value counts as not bought.
    PrefKeys::SetFishKey(_KEY, 1);
    cosmetics::Show(buyBtn, false);
}

void FishItem::Buy() {
    if (auto* h = world()->FindObjectOfType<AquariumSkinHandler>(true)) h->BuyFish(this);
    else spdlog::warn("cosmetics: fish '{}' finds no AquariumSkinHandler in the scene; the purchase is not made", gameObject()->name);
}

PETSHOP_REFLECT(FishItem) {
    t.Field("index", &FishItem::index);
    t.Field("requiredAquariumLvl", &FishItem::requiredAquariumLvl);
    t.Field("price", &FishItem::price);
    t.Field("buyBtn", &FishItem::buyBtn).Required();
    t.Field("_KEY", &FishItem::_KEY);
    t.Field("text_cost", &FishItem::text_cost);
    t.Property("IsBought", [](const FishItem& f) { return f.IsBought(); });
    t.Op("PurchaseSuccess", &FishItem::PurchaseSuccess);
    t.Op("Buy", &FishItem::Buy);
}
