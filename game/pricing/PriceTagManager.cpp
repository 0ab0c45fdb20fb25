/*
 * Keeps a shelf's labels, the product's definition and the MyHelper price tables in step. Enabling
 * subscribes to price updates and runs LoadPrice, which fills the shared definition from the save
 * file or falls back to cost. Later updates arrive through UpdateItemPrice, and DoSetItemPrice
 * goes the other way, asking for the price panel.
 */
#include "game/pricing/PriceTagManager.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/hud/UIManager.h"
#include "game/model/MyHelper.h"
#include "game/pricing/PriceFormat.h"
#include "game/pricing/ShelfPrices.h"
#include "game/stock/ShelfSpawner.h"

void PriceTagManager::OnEnable() {
    ShelfSpawner::a_OnUpdateItemPrices.Add(this, &PriceTagManager::UpdateItemPrice);
    LoadPrice();
}

void PriceTagManager::OnDisable() { ShelfSpawner::a_OnUpdateItemPrices.Remove(this, &PriceTagManager::UpdateItemPrice); }

void PriceTagManager::LoadPrice() {
    ItemScriptable* def = _item.get();
    if (!def) {
        spdlog::warn("pricing: the price tags on '{}' have no product; they stay blank", gameObject()->name);
        return;
    }
    ShelfPrices::ReportUnknownRecordsOnce();
    // A false result leaves the definition untouched, so price and profit must both be set here
    // before they are shown and entered below.
    if (!ShelfPrices::Load(*def)) {
        // Never priced: it sells at cost, for no profit, until the player sets a price.
        def->itemProfit = 0.0f;
        def->itemPrice = def->itemCost;
    }
    ShowPrice(def->itemPrice);
    MyHelper::SetItemPrice(def->itemID, def->itemPrice);
    MyHelper::SetItemProfit(def->itemID, def->itemProfit);
}

void PriceTagManager::ShowPrice(float price) {
    const std::string text = PriceFormat::Dollars(price);
    for (const auto& label : _texts)
        if (label) label->text = text;
}

void PriceTagManager::DoSetItemPrice() {
    if (!_item) return;
    // The product is stored before the event is raised, because the event carries no argument to
    // say which product is being priced.
    MyHelper::_itemScriptable = _item;
    if (!UIManager::a_OnSetShelfPrice.empty()) UIManager::a_OnSetShelfPrice.Raise();
}

void PriceTagManager::UpdateItemPrice(float price, std::string id) {
    // The event reaches every enabled manager, so updates for other products are dropped here.
    if (!_item || id != _item->itemID) return;
    ShowPrice(price);
    MyHelper::SetItemPrice(id, price);
}

PETSHOP_REFLECT(PriceTagManager) {
    t.Field("_item", &PriceTagManager::_item);  // an asset: checked by the shelf content test
    t.Field("_texts", &PriceTagManager::_texts);
    t.Op("DoSetItemPrice", &PriceTagManager::DoSetItemPrice);
    t.Op("UpdateItemPrice", &PriceTagManager::UpdateItemPrice);
}
