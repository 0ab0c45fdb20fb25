#include "game/model/MyHelper.h"

#include <cmath>

#include <spdlog/spdlog.h>

engine::WaitForSeconds* MyHelper::GetWait(float seconds) {
    // Every caller waits a finite authored time, so anything else is a fault upstream. It gets the
    // 0 s token: NaN would break the ordering of the cache's keys, and an endless wait would stop
    // its routine for good without a word, where carrying on at once is visible and logged.
    if (!std::isfinite(seconds)) {
        spdlog::warn("wait cache: GetWait({}) is not a finite number of seconds; waiting 0 s instead", seconds);
        seconds = 0.0f;
    }
    auto it = WaitDictionary.find(seconds);
    if (it == WaitDictionary.end())
        it = WaitDictionary.emplace(seconds, std::make_unique<engine::WaitForSeconds>(engine::WaitForSeconds{seconds}))
                 .first;
    return it->second.get();
}

float MyHelper::GetItemPrice(const std::string& itemID) {
    return PriceDictionary.try_emplace(itemID, 0.0f).first->second;
}

void MyHelper::SetItemPrice(const std::string& itemID, float price) { PriceDictionary[itemID] = price; }

float MyHelper::GetItemProfit(const std::string& itemID) {
    return ProfitDictionary.try_emplace(itemID, 0.0f).first->second;
}

void MyHelper::SetItemProfit(const std::string& itemID, float profit) { ProfitDictionary[itemID] = profit; }

void MyHelper::ResetForTests() {
    inActionState = false;
    InPlacementMode = false;
    IsShopOpen = false;
    CanDetect = false;
    stackItem.Reset();
    _interactable = nullptr;
    currCrateInteractable = nullptr;
    currShelfBoxInteractable = nullptr;
    itemList.clear();
    _itemScriptable.reset();
    currCustomerCard.Reset();
    _itemScanPos.Reset();
    crateUniqueID = 0;
    totalCustomersSpawned = 0;
    PriceDictionary.clear();
    ProfitDictionary.clear();
}

PETSHOP_REFLECT(MyHelper) {
    t.Static("inActionState", &MyHelper::inActionState);
    t.Static("InPlacementMode", &MyHelper::InPlacementMode);
    t.Static("IsShopOpen", &MyHelper::IsShopOpen);
    t.Static("CanDetect", &MyHelper::CanDetect);
    t.Static("stackItem", &MyHelper::stackItem);
    t.Static("itemList", &MyHelper::itemList);
    t.Static("_itemScriptable", &MyHelper::_itemScriptable);
    t.Static("currCustomerCard", &MyHelper::currCustomerCard);
    t.Static("_itemScanPos", &MyHelper::_itemScanPos);
    t.Static("crateUniqueID", &MyHelper::crateUniqueID);
    t.Static("totalCustomersSpawned", &MyHelper::totalCustomersSpawned);
    t.Static("PriceDictionary", &MyHelper::PriceDictionary);
    t.Static("ProfitDictionary", &MyHelper::ProfitDictionary);
    // The cached durations, in ascending order; the tokens themselves are not data.
    t.StaticProperty("WaitDictionary", [] {
        std::vector<float> seconds;
        for (const auto& entry : MyHelper::WaitDictionary) seconds.push_back(entry.first);
        return seconds;
    });
    t.StaticOp("GetItemPrice", &MyHelper::GetItemPrice);
    t.StaticOp("SetItemPrice", &MyHelper::SetItemPrice);
    t.StaticOp("GetItemProfit", &MyHelper::GetItemProfit);
    t.StaticOp("SetItemProfit", &MyHelper::SetItemProfit);
}
