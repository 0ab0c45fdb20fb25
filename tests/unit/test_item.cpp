// A unit scanned at the checkout: bill, counter, booster countdown, the hop and its end.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/storage/SaveStore.h"
#include "game/checkout/BillManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/stock/Item.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/stock/ShelfSpawner.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary save directory, an empty world and one item definition already
// in the boosted state, so a scan can be followed through static events, price tables and saved
// records. Those statics outlive a test, so setup and teardown both reset shared state.
class ItemScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
        FilePathContainer::SetDataDirectory(dir_);
        engine::storage::SaveStore::ClearCache();
        MyHelper::ResetForTests();
        engine::Time::Reset();
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        scanPoint_ = world_->CreateObject("scan point");
        scanPoint_->transform()->SetLocalPosition({2, 1, 0});
        MyHelper::_itemScanPos.Reset(scanPoint_);
        def_ = std::make_shared<ItemScriptable>();
        def_->itemID = "Cat_Food";
        def_->itemCost = 5;
        def_->sliderMaxValue = 10;
        def_->IsProfitBoosted = true;
        def_->UseBooster = true;
        // The price and profit below are the boosted figures: with a multiplier of 2, ending the
        // booster brings 20 down to 10 and 10 down to 5.
        def_->currentBoosterMultiplier = 2;
        def_->itemPrice = 20;
        def_->itemProfit = 10;
    }
    void TearDown() override {
        BillManager::a_OnUpdateItemDetail.Remove(this);
        CashCounterInteractable::a_OnScanItem.Clear();
        // The helper's statics refer to objects of this world, so they are emptied before it is
        // destroyed.
        MyHelper::ResetForTests();
        world_.reset();
        engine::storage::SaveStore::ClearCache();
    }
    // Units made here share def_, so a countdown caused by scanning one is seen by the next.
    Item* Unit() {
        engine::GameObject* go = world_->CreateObject("Cat_Food");
        auto* item = go->AddComponent<Item>();
        item->itemID = "Cat_Food";
        item->_item = def_;
        return item;
    }
    TempDir tmp_{"petshop-item"};
    fs::path dir_;
    std::unique_ptr<engine::World> world_;
    engine::GameObject* scanPoint_ = nullptr;
    std::shared_ptr<ItemScriptable> def_;
};

TEST_F(ItemScanTest, BillThenCounterThenTheLastBoostedUnitEndsTheBooster) {
    std::vector<std::string> order;
    float billedPrice = -1;
    BillManager::a_OnUpdateItemDetail.Add(this, [&](Item* i) {
        order.push_back("bill");
        billedPrice = i->_item->itemPrice;  // read before the countdown runs
    });
    CashCounterInteractable::a_OnScanItem.Assign([&] { order.push_back("scan"); });
    std::vector<std::pair<float, std::string>> tagUpdates;
    ShelfSpawner::a_OnUpdateItemPrices.Add(this, [&](float p, std::string id) { tagUpdates.emplace_back(p, id); });

    // Two boosted units are left: the first scan takes the count from 2 to 1 and the booster stays
    // on, the second takes it to 0 and ends it.
    def_->effectiveItems = 2;
    Unit()->AddItemToBill();
    EXPECT_EQ(def_->effectiveItems, 1);
    EXPECT_TRUE(def_->IsProfitBoosted);
    // The count is kept as it goes: a restart must not hand the sold boosted unit back.
    auto counting = SaveIO::LoadRecord<ItemScriptable>(FilePathContainer::GetSavePathForShelfPrices(), "Cat_Food");
    ASSERT_TRUE(counting.has_value());
    EXPECT_EQ(counting->effectiveItems, 1);
    EXPECT_TRUE(counting->IsProfitBoosted);

    Item* last = Unit();
    // The Ref turns empty when its object is destroyed, so it can still be tested after the hop,
    // when the raw pointer could no longer be used.
    engine::Ref<engine::GameObject> lastObject(last->gameObject());
    last->AddItemToBill();
    EXPECT_EQ((std::vector<std::string>{"bill", "scan", "bill", "scan"}), order);
    EXPECT_FLOAT_EQ(billedPrice, 20.0f);  // the tenth unit still sells boosted
    EXPECT_FALSE(def_->IsProfitBoosted);
    EXPECT_FALSE(def_->UseBooster);
    EXPECT_FLOAT_EQ(def_->itemPrice, 10.0f);
    EXPECT_FLOAT_EQ(def_->itemProfit, 5.0f);
    EXPECT_FLOAT_EQ(MyHelper::GetItemPrice("Cat_Food"), 10.0f);
    EXPECT_FLOAT_EQ(MyHelper::GetItemProfit("Cat_Food"), 5.0f);
    // Two scans but one tag update: the price changes when the booster ends, not at each sale.
    ASSERT_EQ(tagUpdates.size(), 1u);
    EXPECT_EQ(tagUpdates[0], std::make_pair(10.0f, std::string("Cat_Food")));
    auto saved = SaveIO::LoadRecord<ItemScriptable>(FilePathContainer::GetSavePathForShelfPrices(), "Cat_Food");
    ASSERT_TRUE(saved.has_value());
    EXPECT_FLOAT_EQ(saved->itemPrice, 10.0f);
    EXPECT_EQ(saved->effectiveItems, 0);

    // The hop takes a second and ends on the scanner, where the unit is gone.
    for (int i = 0; i < 59; ++i) world_->Step(1.0f / 60);
    // 59 steps of 1/60 s are about 0.98 s, just short of the one-second hop; three more make about
    // 1.03 s, just past it, which leaves room for rounding in the summed time.
    EXPECT_TRUE(lastObject);
    for (int i = 0; i < 3; ++i) world_->Step(1.0f / 60);
    EXPECT_FALSE(lastObject);
    ShelfSpawner::a_OnUpdateItemPrices.Remove(this);
}

TEST_F(ItemScanTest, AnUnboostedUnitLeavesItsDefinitionAlone) {
    def_->IsProfitBoosted = false;
    // With the booster off the count must not move; a scan that counted down regardless would
    // leave 3.
    def_->effectiveItems = 4;
    Unit()->AddItemToBill();
    EXPECT_EQ(def_->effectiveItems, 4);
    EXPECT_FLOAT_EQ(def_->itemPrice, 20.0f);
}

}  // namespace
