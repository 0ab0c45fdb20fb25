/*
 * Switches an item between its packed, unpacked and checkout looks, and carries out its sale.
 * Price and profit are looked up through MyHelper by itemID, so the item holds neither itself. A
 * sale runs from the bill event through the booster countdown to a hop that ends with the object
 * destroyed. The countdown changes the definition behind _item, not the item, and saves it after
 * each step.
 */
#include "game/stock/Item.h"

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/tween/Tween.h"
#include "game/checkout/BillManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/stock/ShelfSpawner.h"

float Item::ItemPrice() const { return MyHelper::GetItemPrice(itemID); }
float Item::ItemProfit() const { return MyHelper::GetItemProfit(itemID); }

void Item::ShowItem() {
    if (itemMesh) itemMesh->SetActive(true);
    if (itemBox) itemBox->SetActive(false);
}

void Item::ShowOutline() {
    if (_outline) _outline->SetEnabled(true);
}

void Item::ShowPacking() {
    if (packing) packing->SetActive(true);
}

void Item::PlayIdleAnimation(int index) {
    if (_animator) _animator->SetInteger("Idle_", index);
}

void Item::AddItemToBill() {
    // Raised before the countdown: the last boosted unit resets the price, and a listener reading
    // ItemPrice() here still gets the one before the reset.
    if (!BillManager::a_OnUpdateItemDetail.empty()) BillManager::a_OnUpdateItemDetail.Raise(this);
    CashCounterInteractable::a_OnScanItem.Invoke();
    DecrementEffectiveItems();
    glm::vec3 to = MyHelper::_itemScanPos ? MyHelper::_itemScanPos->transform()->position() : transform()->position();
    // The hop outlasts this call, so the callback keeps a Ref and tests it in case the object is
    // already gone.
    engine::tween::Jump(transform(), to, 0.3f, 1, 1.0f).OnComplete([self = engine::Ref<engine::GameObject>(gameObject())] {
        if (self) self->world()->Destroy(self.get());
    });
}

void Item::DecrementEffectiveItems() {
    ItemScriptable* def = _item.get();
    if (!def || !def->IsProfitBoosted || def->effectiveItems <= 0) return;
    // From 3 a sale leaves 2, saves and returns; from 1 it reaches 0 and goes on to the reset.
    if (--def->effectiveItems > 0) {
        // Kept as it counts down, so a restart does not hand back boosted units already sold.
        SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPrices(), def->itemID, *def);
        return;
    }
    // The boost is used up: back to the top of the price range.
    def->UseBooster = false;
    // With this off, later sales stop at the guard above.
    def->IsProfitBoosted = false;
    def->currentBoosterMultiplier = 0.0f;
    def->itemPrice = def->sliderMaxValue;
    def->itemProfit = def->sliderMaxValue - def->itemCost;
    // ItemPrice() and ItemProfit() read these tables, so changing the definition alone would not
    // reach them.
    MyHelper::SetItemPrice(def->itemID, def->itemPrice);
    MyHelper::SetItemProfit(def->itemID, def->itemProfit);
    if (!ShelfSpawner::a_OnUpdateItemPrices.empty()) ShelfSpawner::a_OnUpdateItemPrices.Raise(def->itemPrice, def->itemID);
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPrices(), def->itemID, *def);
}

PETSHOP_REFLECT(Item) {
    t.Field("itemID", &Item::itemID);
    t.Field("itemName", &Item::itemName);
    t.Field("itemBox", &Item::itemBox);
    t.Field("itemMesh", &Item::itemMesh).Required();
    t.Field("_outline", &Item::_outline).Required();
    t.Field("_item", &Item::_item);
    t.Field("HaveAnimation", &Item::HaveAnimation);
    t.Field("_animator", &Item::_animator);
    t.Field("HavePacking", &Item::HavePacking);
    t.Field("packing", &Item::packing);
    t.Property("ItemPrice", [](const Item& i) { return i.ItemPrice(); });
    t.Property("ItemProfit", [](const Item& i) { return i.ItemProfit(); });
    t.Op("ShowItem", &Item::ShowItem);
    t.Op("ShowOutline", &Item::ShowOutline);
    t.Op("ShowPacking", &Item::ShowPacking);
    t.Op("PlayIdleAnimation", &Item::PlayIdleAnimation);
    t.Op("AddItemToBill", &Item::AddItemToBill);
    t.Op("DecrementEffectiveItems", &Item::DecrementEffectiveItems);
}
