// The order computer's store: the cart and its total, buying, the delivery of bought units, locked
// offers, the keys of the panel, and undelivered units surviving a restart.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/physics/Physics.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/model/GameLayers.h"
#include "game/model/Money.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/stock/CrateSpawner.h"
#include "game/stock/ShelfSpawner.h"
#include "game/store/OrderComputerInteractable.h"
#include "game/store/StoreHandler.h"
#include "game/tutorial/TutorialManager.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace {

// Drives the store panel inside a throwaway game directory and checks what the player would see,
// pay and receive. SetUp points the preferences at the temporary directory and NewWorld loads the
// panel into a new world; the tests then fill the cart, mostly with offers made in code, buy, and
// step frames. Deliveries, order notices and clips come back through static events, whose handlers
// record them in the fixture. Those events and the preferences outlive a world, so a test can call
// NewWorld again to play a restart.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        // The sandbox has to be up before the first PrefKeys call, so that the tutorial flag and
        // the cash land in this test's own preferences.
        prefs_ = StartGameSandbox(tmp_.path());
        DataHandler::ResetForTests();
        VirtualInput::Reset();
        PrefKeys::IsTutorialComplete(1);
        NewWorld();
        // The events are static, so these subscriptions survive a later NewWorld in the same test,
        // and deliveries in the second world land in the same delivered_ list.
        CrateSpawner::a_OnSpawnCrate.Add(this, &StoreTest::OnCrate);
        ShelfSpawner::a_OnSpawnShelfBox.Add(this, &StoreTest::OnShelfBox);
        UIManager::a_OnOrderDelivered.Add(this, &StoreTest::OnOrderDelivered);
        AudioManager::a_OnPlayClip.Add(this, &StoreTest::OnClip);
    }
    void TearDown() override {
        // Unsubscribed while the fixture still exists: the static events would otherwise keep a
        // pointer to a destroyed StoreTest and call it during the next test.
        CrateSpawner::a_OnSpawnCrate.Remove(this, &StoreTest::OnCrate);
        ShelfSpawner::a_OnSpawnShelfBox.Remove(this, &StoreTest::OnShelfBox);
        UIManager::a_OnOrderDelivered.Remove(this, &StoreTest::OnOrderDelivered);
        AudioManager::a_OnPlayClip.Remove(this, &StoreTest::OnClip);
        // The world goes before the sandbox ends, so components being destroyed still find the
        // preferences in place.
        world_.reset();
        DataHandler::ResetForTests();
        VirtualInput::Reset();
        EndGameSandbox(prefs_);
    }

    // A fresh world with the real store panel in it, open.
    void NewWorld() {
        // Without this line the assignment below would construct the new world while the old one
        // was still alive. Offers made in the old world end here too.
        world_.reset();
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
        VirtualInput::Attach(*world_);
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        root_ = scenes.Instantiate("player/StorePanel");
        std::string problems;
        // Gathers the content errors into one message, since the assertion alone would say just
        // that the list was not empty.
        for (const scene::ContentError& e : scenes.LastErrors()) problems += "\n  " + e.ToString();
        ASSERT_TRUE(scenes.LastErrors().empty()) << problems;
        ASSERT_NE(root_, nullptr);
        // The panel is the first child of the loaded root, not the root itself. It carries the
        // StoreHandler and is the object that a test hides and shows.
        panel_ = root_->transform()->GetChild(0)->gameObject();
        panel_->SetActive(true);
        store_ = panel_->GetComponent<StoreHandler>();
        ASSERT_NE(store_, nullptr);
    }
    // Steps a fixed sixtieth of a second whatever the real clock says: Frames(60) is about one
    // second of game time, Frames(20) a third of one.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->Step(1.0f / 60);
    }
    // An offer made in code, beside the catalogue's cards.
    StoreItem* Offer(float price, ItemType type = ItemType::Cat_Food, InteractableType kind = InteractableType::Crate) {
        // The offer belongs to the current world, so the pointer is good until the next NewWorld.
        // Its text and image widgets stay unset.
        GameObject* go = world_->CreateObject("offer");
        auto* item = go->AddComponent<StoreItem>();
        item->price = price;
        item->_type = type;
        item->_interactableType = kind;
        item->itemName = "Offer";
        return item;
    }
    // An unset reference gives a marker that no price or amount can equal, so a comparison fails
    // with a readable value instead of dereferencing null.
    std::string Shown(const Ref<ui::Text>& t) const { return t ? t->text : std::string("<none>"); }

    // Stores the game time with a label such as "crate Cat_Food", so one list shows the order, the
    // kind and the spacing of deliveries.
    void OnCrate(ItemType t) { delivered_.push_back({Time::time, "crate " + std::string(reflect::EnumName(t))}); }
    void OnShelfBox(ItemType t) { delivered_.push_back({Time::time, "box " + std::string(reflect::EnumName(t))}); }
    void OnOrderDelivered() { ++orderNotices_; }
    void OnClip(std::shared_ptr<AudioClip>) { ++clips_; }

    TempDir tmp_{"petshop-store"};
    std::unique_ptr<storage::PreferenceStore> prefs_;
    std::unique_ptr<World> world_;
    GameObject* root_ = nullptr;
    GameObject* panel_ = nullptr;
    StoreHandler* store_ = nullptr;
    std::vector<std::pair<float, std::string>> delivered_;
    int orderNotices_ = 0;
    int clips_ = 0;
};

// Adds (+) and removes (-) units of offers by price; the cart then holds `total`.
struct CartCase {
    const char* what;
    // The price doubles as the offer's identity: the same price in a later step means the same
    // offer.
    std::vector<std::pair<char, float>> steps;
    float cash;
    // False means the purchase must be refused, with the cash and the cart left as they were.
    bool bought;
    const char* cashAfter;
};

TEST_F(StoreTest, TheTotalShownIsTheTotalComparedAndCharged) {
    // By hand: 9.99 + 6.50 is 16.49, one cent more than 16.48, so that purchase is refused. In the
    // last case 0.10 + 0.20 - 0.10 leaves 0.20, and 1000.00 - 0.20 is 999.80.
    const CartCase cases[] = {
        {"total equal to the cash", {{'+', 16.49f}}, 16.49f, true, "$0.00"},
        // Kept as a float by adding and subtracting, this cart sums to 16.4900017 and a cash of
        // exactly 16.49 would be refused while the cart shows $16.49.
        {"a cart that drifts as a float", {{'+', 0.3f}, {'+', 9.99f}, {'+', 6.5f}, {'-', 0.3f}}, 16.49f, true, "$0.00"},
        {"one cent short", {{'+', 9.99f}, {'+', 6.5f}}, 16.48f, false, "$16.48"},
        {"plenty of cash", {{'+', 0.1f}, {'+', 0.2f}, {'-', 0.1f}}, 1000.0f, true, "$999.80"},
    };
    for (const CartCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused purchase leaves its cart full and the notice open, so the next case needs a
        // new panel.
        NewWorld();
        PrefKeys::Cash(c.cash);
        std::vector<StoreItem*> offers;
        float naive = 0.0f;
        for (auto [op, price] : c.steps) {
            StoreItem* item = nullptr;
            for (StoreItem* o : offers)
                if (o->price == price) item = o;
            // The index serves as the product type, so offers at different prices are different
            // products: 0.3 gets type 0, 9.99 type 1 and 6.5 type 2.
            if (!item) offers.push_back(item = Offer(price, static_cast<ItemType>(offers.size())));
            if (op == '+') {
                store_->AddItemToCart(item);
                naive += price;
            } else {
                store_->RemoveItemFromCart(item);
                naive -= price;
            }
        }
        const std::string total = money::Format(store_->totalCartPrice());
        EXPECT_EQ(Shown(store_->text_totalBill), total);
        EXPECT_EQ(Shown(store_->text_addToCartAmt), total);
        // The plain float sum is the yardstick, rounded to cents once at the end. The comparison
        // is exact, so a total that carries 16.4900017 fails here although it prints as $16.49.
        EXPECT_EQ(store_->totalCartPrice(), money::RoundCents(naive));
        store_->BuyItemsInCart();
        // The out-of-cash notice is the sign of refusal: it must be hidden exactly when the
        // purchase went through.
        EXPECT_EQ(!store_->panel_outOfCash->activeSelf(), c.bought);
        EXPECT_EQ(money::Format(PrefKeys::Cash()), c.cashAfter);
        EXPECT_EQ(store_->cartItemList().empty(), c.bought);
        if (c.bought) {
            EXPECT_EQ(Shown(store_->text_cash), c.cashAfter);
        }
    }
}

TEST_F(StoreTest, AnEmptiedCartIsExactlyEmpty) {
    // In float arithmetic, adding 0.1 three times and taking it off three times leaves about
    // 0.000000015, so a running float total would not come back to zero.
    StoreItem* item = Offer(0.1f);
    for (int i = 0; i < 3; ++i) store_->AddItemToCart(item);
    for (int i = 0; i < 3; ++i) store_->RemoveItemFromCart(item);
    store_->RemoveItemFromCart(item);  // none left: ignored
    EXPECT_EQ(item->itemAmt, 0);
    EXPECT_TRUE(store_->cartItemList().empty());
    // The spawner keeps its own list beside cartItemList, and the two have to empty together.
    EXPECT_TRUE(store_->_cartItemSpawner->_storeItems.empty());
    EXPECT_EQ(store_->totalCartPrice(), 0.0f);
    // Negative zero compares equal to zero, so the check above cannot tell them apart; the sign
    // bit can.
    EXPECT_FALSE(std::signbit(store_->totalCartPrice()));
    EXPECT_EQ(Shown(store_->text_totalBill), "$0.00");
    EXPECT_TRUE(store_->panel_cartEmpty->activeSelf());
}

TEST_F(StoreTest, ACrateAndTheShelfOfOneProductAreSeparateLines) {
    StoreItem* crate = Offer(30.0f, ItemType::Cat_Food, InteractableType::Crate);
    StoreItem* shelf = Offer(45.0f, ItemType::Cat_Food, InteractableType::Shelf);
    store_->AddItemToCart(crate);
    store_->AddItemToCart(shelf);
    // Adding the crate again after the shelf must raise the first line to 2 instead of starting a
    // third. The line goes on showing the unit price of $30.00, while the bill is 2 x 30 + 45 =
    // 105.
    store_->AddItemToCart(crate);
    ASSERT_EQ(store_->cartItemList().size(), 2u);
    CartItem* first = store_->cartItemList()[0].get();
    CartItem* second = store_->cartItemList()[1].get();
    EXPECT_EQ(first->_iType, InteractableType::Crate);
    EXPECT_EQ(Shown(first->amount_text), "2");
    EXPECT_EQ(Shown(first->price_text), "$30.00");
    EXPECT_EQ(second->_iType, InteractableType::Shelf);
    EXPECT_EQ(Shown(second->amount_text), "1");
    EXPECT_EQ(Shown(store_->text_totalBill), "$105.00");
    EXPECT_FALSE(store_->panel_cartEmpty->activeSelf());
}

TEST_F(StoreTest, BuyingAnEmptyCartChargesNothingButStillConfirms) {
    store_->BuyItemsInCart();
    Frames(60);
    // The tests start with 1000.00 in cash, which later expectations such as $895.00 are worked
    // out from.
    EXPECT_EQ(PrefKeys::Cash(), 1000.0f);
    EXPECT_TRUE(delivered_.empty());
    EXPECT_EQ(orderNotices_, 1);
    EXPECT_EQ(clips_, 1);
}

TEST_F(StoreTest, BoughtUnitsArriveAQuarterSecondApartInTheOrderAdded) {
    StoreItem* food = Offer(30.0f, ItemType::Cat_Food);
    StoreItem* box = Offer(45.0f, ItemType::Cat_Food, InteractableType::Shelf);
    store_->AddItemToCart(food);
    store_->AddItemToCart(box);
    // The second crate comes after the box, so delivery by cart line (crate, crate, box) would
    // fail the order check below.
    store_->AddItemToCart(food);
    store_->BuyItemsInCart();
    EXPECT_EQ(money::Format(PrefKeys::Cash()), "$895.00");
    // The offer's amount drops to zero at the purchase itself, before a frame has run and so
    // before the units arrive.
    EXPECT_EQ(food->itemAmt, 0);
    EXPECT_EQ(Shown(food->text_amount), "<none>");  // an offer made in code has no amount text
    // The next cart fills while the delivery runs; it is not part of it.
    StoreItem* dog = Offer(39.0f, ItemType::Dog_Food);
    store_->AddItemToCart(dog);
    Frames(60);
    ASSERT_EQ(delivered_.size(), 3u);
    EXPECT_EQ(delivered_[0].second, "crate Cat_Food");
    EXPECT_EQ(delivered_[1].second, "box Cat_Food");
    EXPECT_EQ(delivered_[2].second, "crate Cat_Food");
    // Deliveries can happen only on a frame, so a gap may miss a quarter second by up to one frame
    // of 1/60; the extra 0.0001 covers float rounding.
    EXPECT_NEAR(delivered_[1].first - delivered_[0].first, 0.25f, 1.0f / 60 + 1e-4f);
    EXPECT_NEAR(delivered_[2].first - delivered_[1].first, 0.25f, 1.0f / 60 + 1e-4f);
    EXPECT_EQ(store_->cartItemList().size(), 1u);
    EXPECT_EQ(store_->_cartItemSpawner->_storeItems.size(), 1u);
    EXPECT_EQ(Shown(store_->text_totalBill), "$39.00");
}

TEST_F(StoreTest, RepeatedPurchasesKeepCashInWholeCents) {
    StoreItem* a = Offer(0.1f, ItemType::Cat_Food);
    StoreItem* b = Offer(16.49f, ItemType::Dog_Food);
    // The expected cash is counted in whole cents, so the yardstick itself cannot drift. The
    // second offer joins when i is 0, 3, ... 39, which is 14 times: 40 x 10 + 14 x 1649 = 23486
    // cents spent, leaving 76514.
    std::int64_t cents = 100000;
    for (int i = 0; i < 40; ++i) {
        store_->AddItemToCart(a);
        if (i % 3 == 0) store_->AddItemToCart(b);
        cents -= 10 + (i % 3 == 0 ? 1649 : 0);
        store_->BuyItemsInCart();
        const float cash = PrefKeys::Cash();
        // Exact equality: the stored float must be the very value that rounding to cents gives,
        // not merely one close to it.
        ASSERT_EQ(cash, money::RoundCents(cash)) << "after purchase " << i;
        ASSERT_EQ(money::ToCents(cash), cents) << "after purchase " << i;
    }
}

TEST_F(StoreTest, TheCatalogueCardsLockByLicenceAndUnlockWhenNextShown) {
    // Every crate and shelf box of the catalogue is on offer, with a picture and a price.
    ASSERT_EQ(store_->storeItems().size(), 60u);
    int locked = 0;
    StoreItem* licensed = nullptr;
    for (const Ref<StoreItem>& card : store_->storeItems()) {
        EXPECT_GT(card->price, 0.0f);
        EXPECT_FALSE(card->image_item->sprite.empty());
        if (card->IsLocked()) ++locked;
        // The card has to be visible in the open panel, because the test relies on hiding and
        // showing that panel to refresh it. If several match, the last one is used.
        if (card->requireLicenseLevel == 1 && card->_interactableType == InteractableType::Crate &&
            card->gameObject()->activeInHierarchy())
            licensed = card.get();
    }
    EXPECT_GT(locked, 0);
    ASSERT_NE(licensed, nullptr);
    EXPECT_TRUE(licensed->panel_locked->activeSelf());
    EXPECT_FALSE(licensed->panel_unlocked->activeSelf());
    store_->AddItemToCart(licensed);  // a locked offer cannot be added
    EXPECT_EQ(licensed->itemAmt, 0);

    // Raising the level in DataHandler does not reach the open card; closing and reopening the
    // panel below makes it take up the new level.
    DataHandler::licenseLevel = 1;
    EXPECT_TRUE(licensed->panel_locked->activeSelf()) << "nothing changes while the panel stays open";
    panel_->SetActive(false);
    panel_->SetActive(true);
    EXPECT_FALSE(licensed->panel_locked->activeSelf());
    EXPECT_TRUE(licensed->panel_unlocked->activeSelf());
    store_->AddItemToCart(licensed);
    EXPECT_EQ(licensed->itemAmt, 1);
}

TEST_F(StoreTest, EscClosesTheTopPanelAndEnterBuys) {
    int closes = 0;
    auto onToggle = [&closes](bool open) { closes += open ? 0 : 1; };
    // The address of the counter is the subscription's key. The handler refers to a local
    // variable, so it has to be removed before the test returns.
    UIManager::a_OnToggleStorePanel.Add(&closes, onToggle);
    // Ten dollars against a price of thirty makes the purchase fail, and the notice that opens
    // proves that Enter reached the buying code.
    PrefKeys::Cash(10.0f);
    StoreItem* item = Offer(30.0f);
    store_->AddItemToCart(item);
    VirtualInput::TapButton("Submit");
    Frames(2);
    EXPECT_TRUE(store_->panel_outOfCash->activeSelf()) << "Enter tried to buy";
    VirtualInput::TapButton("Cancel");
    Frames(2);
    EXPECT_FALSE(store_->panel_outOfCash->activeSelf());
    EXPECT_EQ(closes, 0) << "the first Esc closes the notice only";
    VirtualInput::TapButton("Cancel");
    Frames(2);
    EXPECT_EQ(closes, 1);
    UIManager::a_OnToggleStorePanel.Remove(&closes);
}

TEST_F(StoreTest, UnitsPaidForButNotDeliveredArriveAfterARestart) {
    StoreItem* food = Offer(30.0f, ItemType::Cat_Food);
    for (int i = 0; i < 4; ++i) store_->AddItemToCart(food);
    store_->BuyItemsInCart();
    // Twenty frames are 0.33 s: past the second unit at about 0.25 s and short of the third at
    // about 0.5 s.
    Frames(20);  // two of the four are out
    ASSERT_EQ(delivered_.size(), 2u);
    // The units still owed have to be saved before NewWorld destroys the world that was delivering
    // them.
    SaveDataHandler::a_OnSaveGameData.Raise();
    delivered_.clear();
    NewWorld();
    Frames(60);
    ASSERT_EQ(delivered_.size(), 2u);
    EXPECT_EQ(delivered_[1].second, "crate Cat_Food");
    // Once delivered and saved, the next start delivers nothing more.
    SaveDataHandler::a_OnSaveGameData.Raise();
    delivered_.clear();
    NewWorld();
    Frames(60);
    EXPECT_TRUE(delivered_.empty());
    // The four units were charged once, at the purchase: 1000 - 4 x 30 = 880. The delivery after
    // the restart costs nothing.
    EXPECT_EQ(money::Format(PrefKeys::Cash()), "$880.00");
}

TEST_F(StoreTest, TheComputerIsReachableFromTheOrderingStepAndOpensTheStore) {
    struct Case {
        int step;
        bool reachable;
        int completes;  // tutorial steps completed by using it
    };
    int completed = 0;
    int opened = 0;
    TutorialManager::a_OnTutorialStepComplete.Add(&completed, [&completed] { ++completed; });
    UIManager::a_OnToggleStorePanel.Add(&opened, [&opened](bool open) { opened += open ? 1 : 0; });
    // Undoes the fixture's setting, since the computer is held back only while the tutorial runs.
    PrefKeys::IsTutorialComplete(0);
    for (const Case& c : {Case{7, false, 0}, Case{8, true, 1}, Case{9, true, 0}}) {
        SCOPED_TRACE(c.step);
        completed = opened = 0;
        PrefKeys::TutorialStep(c.step);
        GameObject* go = world_->CreateObject("computer");
        // Built inactive so that _collider is already assigned when activation lets the computer
        // set its reachability.
        go->SetActive(false);
        auto* box = go->AddComponent<BoxCollider>();
        auto* computer = go->AddComponent<OrderComputerInteractable>();
        computer->_collider.Reset(box);
        go->SetActive(true);
        EXPECT_EQ(box->enabled(), c.reachable);
        // Called directly, without going through the collider, so the store opens even at step 7.
        // What differs is the tutorial: only step 8 is completed by it.
        computer->Interact();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(completed, c.completes);
    }
    TutorialManager::a_OnTutorialStepComplete.Remove(&completed);
    UIManager::a_OnToggleStorePanel.Remove(&opened);
}

}  // namespace
