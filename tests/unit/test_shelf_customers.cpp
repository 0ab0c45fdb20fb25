// A customer at a stocked shelf takes goods from the back, and stocking goes on where they were taken.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <memory>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "game/customers/Customer.h"
#include "game/stock/CustomerInteractionArea.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfInteractable.h"
#include "game/model/GameLayers.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

class ShelfCustomerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
        prefs_ = std::make_unique<storage::PreferenceStore>(dir_ / "prefs.db");
        storage::PreferenceStore::SetCurrent(prefs_.get());
        FilePathContainer::SetDataDirectory(dir_);
        storage::SaveStore::ClearCache();
        scene::AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
        // The templates name their layers and masks; a test before this one may have reset them.
        Physics::ResetSettings();
        GameLayers::Install();
        MyHelper::ResetForTests();
        Time::Reset();
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
    }
    void TearDown() override {
        MyHelper::ResetForTests();
        world_.reset();
        Physics::ResetSettings();
        GameLayers::Install();
        storage::PreferenceStore::SetCurrent(nullptr);
        prefs_.reset();
        storage::SaveStore::ClearCache();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Step(1.0f / 60);
    }
    // The cat cage stocked from a carried basket of eight with `ticks` stocking steps; the hops
    // land and the customer area wakes.
    ShelfInteractable* StockedCage(int ticks, CrateInteractable** crateOut = nullptr) {
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        GameObject* shelfObject = scenes.Instantiate("shelves/Shelf_Cat");
        ExpectBuiltCleanly(scenes, "shelves/Shelf_Cat");
        GameObject* crateObject = scenes.Instantiate("crates/Crate_Cat", {3, 0, 0}, glm::quat(1, 0, 0, 0));
        ExpectBuiltCleanly(scenes, "crates/Crate_Cat");
        auto* shelf = shelfObject ? shelfObject->GetComponent<ShelfInteractable>() : nullptr;
        auto* crate = crateObject ? crateObject->GetComponent<CrateInteractable>() : nullptr;
        EXPECT_TRUE(shelf && crate);
        if (!shelf || !crate) return nullptr;
        Frames(1);  // the crate fills itself
        EXPECT_EQ(crate->items.size(), 8u);
        crate->Interact();  // held: a lidless basket counts as open
        MyHelper::_interactable.Reset(crate);
        for (int i = 0; i < ticks; ++i) shelf->DoInteraction();
        Frames(150);  // two seconds after the first unit the area wakes
        if (crateOut) *crateOut = crate;
        return shelf;
    }
    // A template with a fault (an unknown layer name, a broken preview) still builds, partly; the
    // fixture would then test something other than the shop's shelf.
    static void ExpectBuiltCleanly(const scene::SceneManager& scenes, const std::string& what) {
        std::string problems;
        for (const scene::ContentError& e : scenes.LastErrors()) problems += "\n  " + e.ToString();
        EXPECT_TRUE(scenes.LastErrors().empty()) << what << " was built with errors:" << problems;
    }
    // A customer who wants `wanted` goods, with a collider the area can report.
    std::pair<Customer*, BoxCollider*> Shopper(int wanted) {
        GameObject* body = world_->CreateObject("customer");
        body->tag = "Customer";
        auto* box = body->AddComponent<BoxCollider>();
        body->AddComponent<NavMeshAgent>();
        auto* customer = body->AddComponent<Customer>();
        customer->_customerOrder = std::make_shared<CustomerOrderScriptable>();
        customer->_customerOrder->totalOrderAmt = wanted;
        customer->itemStackPoint.Reset(world_->CreateObject("hands", body->transform()));
        return {customer, box};
    }
    TempDir tmp_{"petshop-shelf"};
    fs::path dir_;
    std::unique_ptr<storage::PreferenceStore> prefs_;
    std::unique_ptr<World> world_;
};

TEST_F(ShelfCustomerTest, TakesFromTheLastSlotsAndTheNextStockingFillsThemAgain) {
    CrateInteractable* crate = nullptr;
    ShelfInteractable* shelf = StockedCage(7, &crate);
    ASSERT_NE(shelf, nullptr);
    ASSERT_EQ(shelf->totalItems, 7);
    ASSERT_EQ(crate->items.size(), 1u);
    auto* area = shelf->interactionArea->GetComponent<CustomerInteractionArea>();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(shelf->interactionArea->activeSelf());

    auto [customer, box] = Shopper(3);
    GameObject* third = shelf->itemList[4].get();

    customer->isApproachingShelf = true;  // still walking: nothing happens
    area->OnTriggerStay(box);
    EXPECT_FALSE(customer->isPickingItem);
    customer->isApproachingShelf = false;
    area->OnTriggerStay(box);
    area->OnTriggerStay(box);  // already taking: once only
    EXPECT_TRUE(customer->isPickingItem);
    EXPECT_EQ(customer->customerItems.size(), 3u);
    EXPECT_EQ(shelf->stackPointCounter, 4);
    EXPECT_EQ(shelf->totalItems, 4);
    EXPECT_EQ(shelf->itemList.size(), 4u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(shelf->_stackPoints[i]->isFill, i < 4) << "slot " << i;

    // A second and a bit later the goods are in the customer's hands, out of sight, and with the
    // order complete the customer is done with shelves.
    Frames(120);
    EXPECT_EQ(customer->currentOrderAmt, 3);
    EXPECT_FALSE(third->activeSelf());
    EXPECT_TRUE(third->transform()->IsChildOf(customer->itemStackPoint->transform()));
    EXPECT_TRUE(customer->IsOutOfEvent);

    // The next stocking tick fills slot 4.
    shelf->DoInteraction();
    EXPECT_EQ(shelf->totalItems, 5);
    EXPECT_TRUE(shelf->_stackPoints[4]->isFill);
    EXPECT_FALSE(shelf->_stackPoints[5]->isFill);
}

TEST_F(ShelfCustomerTest, TheLastUnitTakenPutsTheAreaToSleep) {
    ShelfInteractable* shelf = StockedCage(1);
    ASSERT_NE(shelf, nullptr);
    ASSERT_TRUE(shelf->interactionArea->activeSelf());
    auto [customer, box] = Shopper(3);
    shelf->interactionArea->GetComponent<CustomerInteractionArea>()->OnTriggerStay(box);
    EXPECT_EQ(customer->totalOrderAmt, 1);  // one on the shelf: one is wanted
    EXPECT_EQ(shelf->totalItems, 0);
    EXPECT_FALSE(shelf->interactionArea->activeSelf());
}

}  // namespace
