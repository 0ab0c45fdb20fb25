// The till: scanned lines and the bill total, cash change laid out in notes and coins, the card
// keypad, and the money booked when a payment is accepted. Built from the shop's own till template.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "game/checkout/BillManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/checkout/CurrencyItemHandler.h"
#include "game/hud/UIManager.h"
#include "game/model/GameLayers.h"
#include "game/model/Money.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/ShopLevelManager.h"
#include "game/save/FilePathContainer.h"
#include "game/stock/Item.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Each test gets a fresh world with the till in it, preferences in a temporary sandbox, and
// counters fed by the game's static events. Those events outlive the world, so handlers are
// registered under this fixture's address and must be taken off again in TearDown.
class TillTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        prefs_ = StartGameSandbox(tmp_.path());
        // A fixed seed makes the random draws the same from run to run.
        Random::Global().Seed(1);
        world_ = std::make_unique<World>();
        // The world is made current before the till is built, so that code asking for the current
        // world while the till wakes gets this one.
        World::SetCurrent(world_.get());
        auto& scenes = world_->GetSystem<scene::SceneManager>();
        GameObject* till = scenes.Instantiate("fixtures/Till", {4, 1, -3}, glm::quat(1, 0, 0, 0));
        // Content errors are gathered into one message, so a broken fixture names its causes here
        // instead of failing later on some null member.
        std::string problems;
        for (const scene::ContentError& e : scenes.LastErrors()) problems += "\n  " + e.ToString();
        ASSERT_TRUE(scenes.LastErrors().empty()) << "fixtures/Till was built with errors:" << problems;
        bill_ = till ? till->GetComponent<BillManager>() : nullptr;
        ASSERT_NE(bill_, nullptr);
        // This frame runs before the handlers below are added, so events raised while the till
        // starts up do not reach the counters.
        Frames(1);

        // The lambdas capture this fixture, and a handler left registered would call into a
        // destroyed object in the next test.
        CashCounterInteractable::a_OnCustomerIsFree.Add(this, [this] { ++customersFreed_; });
        ShopLevelManager::a_OnUpdateShopLevel.Add(this, [this] { ++customersCounted_; });
        UIManager::a_OnUpdateCashOnScreen.Add(this, [this] { ++cashRedraws_; });
        UIManager::a_OnToggleCashCounterExit.Add(this, [this](bool on) { exitShown_.push_back(on); });
        UIManager::a_OnShowCashAdded.Add(this, [this](float amount, bool extra) { shown_.push_back({amount, extra}); });
    }
    void TearDown() override {
        // Handlers go first, so nothing raised while the world is torn down is counted. The world
        // goes before the sandbox ends, while the preferences its objects may use still exist.
        CashCounterInteractable::a_OnCustomerIsFree.Remove(this);
        ShopLevelManager::a_OnUpdateShopLevel.Remove(this);
        UIManager::a_OnUpdateCashOnScreen.Remove(this);
        UIManager::a_OnToggleCashCounterExit.Remove(this);
        UIManager::a_OnShowCashAdded.Remove(this);
        world_.reset();
        EndGameSandbox(prefs_);
    }
    void Frames(int n) {
        // A step is a sixtieth of a second, so 60 frames make one second of game time.
        for (int i = 0; i < n; ++i) world_->Step(1.0f / 60);
    }
    // One good scanned at the counter, at this price and profit.
    void Scan(const std::string& name, float price, float profit) {
        // The running number gives every scan its own id, such as "Cat Food1" then "Dog Bowl2".
        // Two scans of the same good therefore cannot overwrite each other's price or profit.
        const std::string id = name + std::to_string(++units_);
        // Price and profit are stored under the id before the item goes on the bill, because
        // AddItemToBill takes no arguments and can reach them just through the item.
        MyHelper::SetItemPrice(id, price);
        MyHelper::SetItemProfit(id, profit);
        GameObject* go = world_->CreateObject(name);
        auto* item = go->AddComponent<Item>();
        item->itemID = id;
        item->itemName = name;
        item->AddItemToBill();
    }
    // The customer's cash tapped, with the draw that hands over `received` (found by seed, so the
    // till's own draw is what runs).
    void CashTapped(int received) {
        // Calling CashCollected repeatedly draws a new amount for the same bill, and the last draw
        // stands. An amount the till cannot draw, such as one below the bill, runs through all
        // seeds and fails. FAIL leaves this helper but not the calling test.
        for (std::uint32_t seed = 1; seed < 5000; ++seed) {
            Random::Global().Seed(seed);
            bill_->CashCollected();
            if (bill_->cashReceived == received) return;
        }
        FAIL() << "no seed hands over " << received;
    }
    // Counts the pieces alive in the world, not the till's own list, so a removed piece still
    // counts until it is really destroyed. Tests step a frame before relying on it.
    int Laid() const { return static_cast<int>(world_->FindObjectsOfType<CurrencyItemHandler>().size()); }
    // The end point rises by 0.005 for a piece laid and drops again on undo, so tests compare it
    // with a height read beforehand.
    float PileY() const { return bill_->cashEndPoint->transform()->position().y; }

    // Declared first and so destroyed last, after the preferences and the world that were set up
    // on this directory.
    TempDir tmp_{"petshop-till"};
    std::unique_ptr<storage::PreferenceStore> prefs_;
    std::unique_ptr<World> world_;
    // Not owned: the component belongs to the till in world_ and dies with it.
    BillManager* bill_ = nullptr;
    int units_ = 0;
    int customersFreed_ = 0, customersCounted_ = 0, cashRedraws_ = 0;
    // Keeps the values in order, so a test can check both how often the exit was toggled and to
    // what.
    std::vector<bool> exitShown_;
    std::vector<std::pair<float, bool>> shown_;
};

// 12.50 + 10.95 gives 23.45 and the profits 4.25 + 3.10 give 7.35. The comparisons are exact, so
// the sums must be the very floats nearest those cent amounts. Profit is booked while scanning,
// cash and income are not.
TEST_F(TillTest, ScanningShowsEachLineAndTheRunningTotalAndBooksProfitAtOnce) {
    EXPECT_TRUE(bill_->panel_scanningScreen->activeSelf());
    Scan("Cat Food", 12.5f, 4.25f);
    EXPECT_EQ(bill_->text_itemDetail->text, "Cat Food ---------- $12.50");
    EXPECT_EQ(bill_->text_totalAmt->text, "$12.50");
    EXPECT_EQ(PrefKeys::TotalProfit(), 4.25f);
    Scan("Dog Bowl", 10.95f, 3.1f);
    EXPECT_EQ(bill_->text_itemDetail->text, "Dog Bowl ---------- $10.95");
    EXPECT_EQ(bill_->text_totalAmt->text, "$23.45");
    EXPECT_EQ(bill_->totalAmt, 23.45f);
    EXPECT_EQ(PrefKeys::TotalProfit(), 7.35f);
    EXPECT_EQ(PrefKeys::Cash(), 1000.0f);  // money moves only when the payment is accepted
    EXPECT_EQ(PrefKeys::Income(), 0.0f);
}

// Checks that rounding to cents happens along the way. A thousand lines of 0.10 must make exactly
// 100.00, and their profit of 0.03 each exactly 30.00.
TEST_F(TillTest, ManyLinesAndManyPaymentsKeepWholeCents) {
    float naive = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        Scan("Treat", 0.1f, 0.03f);
        naive += 0.1f;
    }
    ASSERT_NE(naive, 100.0f);  // a plain float sum has drifted by now
    EXPECT_EQ(bill_->totalAmt, 100.0f);
    EXPECT_EQ(bill_->text_totalAmt->text, "$100.00");
    EXPECT_EQ(PrefKeys::TotalProfit(), 30.0f);

    // A hundred card payments of 0.10 each land on exact cents too.
    bill_->CardCollected(nullptr);
    // The large bill is paid first so the small ones start from an empty till. "100" without a
    // decimal point counts as 100.00, and EnterBill accepts several characters in one call.
    bill_->EnterBill("100");
    bill_->CardOkButtonClick();
    for (int i = 0; i < 100; ++i) {
        Scan("Treat", 0.1f, 0.0f);
        bill_->CardCollected(nullptr);
        bill_->EnterBill("0.10");
        bill_->CardOkButtonClick();
    }
    // 1000 at the start, plus 100.00, plus a hundred times 0.10, makes 1110. Income leaves out the
    // starting 1000, and the customers are the first one and the hundred after.
    EXPECT_EQ(PrefKeys::Cash(), 1110.0f);
    EXPECT_EQ(PrefKeys::Income(), 110.0f);
    EXPECT_EQ(customersCounted_, 101);
}

TEST_F(TillTest, TheCustomerHandsOverAWholeAmountAboveTheBill) {
    Scan("Cat Food", 12.5f, 0);
    Scan("Dog Bowl", 10.95f, 0);
    int lowest = 1000, highest = 0;
    // Four hundred seeds sample the range of amounts. The bill stays at 23.45 throughout, as
    // drawing cash does not close it.
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        Random::Global().Seed(seed);
        bill_->CashCollected();
        lowest = std::min(lowest, bill_->cashReceived);
        highest = std::max(highest, bill_->cashReceived);
        // The change must follow the latest draw: 24 received gives 24 - 23.45 = 0.55. Rounding
        // removes the float error of the subtraction.
        ASSERT_EQ(bill_->change, Money::RoundToCents(static_cast<float>(bill_->cashReceived) - 23.45f));
    }
    // 24 is the first whole amount above 23.45 and must turn up among the draws. The top is tested
    // as a band: never above 71, and at least 60 to show that the draws really spread.
    EXPECT_EQ(lowest, 24);
    EXPECT_LE(highest, 71);
    EXPECT_GE(highest, 60);
    EXPECT_FALSE(bill_->panel_scanningScreen->activeSelf());
    EXPECT_TRUE(bill_->panel_cashPaymentScreen->activeSelf());
    EXPECT_TRUE(bill_->panel_giveChange->activeSelf());
    CashTapped(30);
    // The amounts on the payment screen carry no dollar sign, unlike the total on the scanning
    // screen.
    EXPECT_EQ(bill_->text_receivedAmt->text, "30.00");
    EXPECT_EQ(bill_->text_totalBillAmt->text, "23.45");
    EXPECT_EQ(bill_->text_changeAmt->text, "6.55");
}

// The tray: notes 20, 10, 5, 1 and coins 0.50, 0.25, 0.10, 0.05, 0.01.
struct Press {
    bool note;
    // Counts from zero within its own row: note 2 is the 5, coin 3 is the 0.05.
    int index;
};
struct ChangeCase {
    const char* name;
    std::vector<Press> presses;
    glm::vec4 colour;
    bool accepted;
    float cash, otherCosts;
    // The amount and the extra flag announced on acceptance. It is not compared for a refused
    // payment, which must announce nothing.
    std::pair<float, bool> shown;
};

// The bill is 23.45 and 30 is received, so 6.55 is due. Giving 5 + 1 + 0.50 + 0.05 is exact, 5 + 1
// + 1 is 0.45 too much, and 5 + 1 + 0.50 is 0.05 short. Too much is still accepted and the excess
// booked as a cost; too little is refused.
TEST_F(TillTest, CashChangeExactShortAndInExcess) {
    const glm::vec4 green = BillManager::kGreen, yellow = BillManager::kYellow, red = BillManager::kRed;
    const ChangeCase cases[] = {
        {"exact", {{true, 2}, {true, 3}, {false, 0}, {false, 3}}, green, true, 1023.45f, 0.0f, {23.45f, false}},
        {"in excess", {{true, 2}, {true, 3}, {true, 3}}, red, true, 1023.0f, 0.45f, {0.45f, true}},
        {"short", {{true, 2}, {true, 3}, {false, 0}}, yellow, false, 1000.0f, 0.0f, {0.0f, false}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one till, so the stored money and counters are put back by hand. The
        // bill itself empties when a payment is accepted, which is why the short case must also
        // end in a payment.
        PrefKeys::Cash(1000.0f);
        PrefKeys::Income(0.0f);
        PrefKeys::OtherCosts(0.0f);
        shown_.clear();
        customersFreed_ = customersCounted_ = 0;
        Scan("Cat Food", 12.5f, 0);
        Scan("Dog Bowl", 10.95f, 0);
        CashTapped(30);
        const float pileStart = PileY();
        for (const Press& p : c.presses) p.note ? bill_->GiveNote(p.index) : bill_->GiveCoin(p.index);
        Frames(1);
        EXPECT_EQ(Laid(), static_cast<int>(c.presses.size()));
        // The height is a sum of small float steps, hence the near comparison: four pieces raise
        // it by 0.02.
        EXPECT_FLOAT_EQ(PileY(), pileStart + 0.005f * static_cast<float>(c.presses.size()));
        EXPECT_EQ(bill_->text_givingAmt->color, c.colour);

        bill_->CashOkButtonClick();
        Frames(1);
        EXPECT_EQ(PrefKeys::Cash(), c.cash);
        EXPECT_EQ(PrefKeys::OtherCosts(), c.otherCosts);
        if (c.accepted) {
            // Income is the full sale even when too much change was given. In that case cash rises
            // by 30 - 7 = 23.00, and the missing 0.45 stands in other costs.
            EXPECT_EQ(PrefKeys::Income(), 23.45f);
            ASSERT_EQ(shown_.size(), 1u);
            EXPECT_EQ(shown_[0], c.shown);
            EXPECT_EQ(customersFreed_, 1);
            EXPECT_EQ(customersCounted_, 1);
            EXPECT_EQ(Laid(), 0);  // the change has gone with the customer
            EXPECT_FLOAT_EQ(PileY(), bill_->cashEndPos.y);
            EXPECT_TRUE(bill_->panel_scanningScreen->activeSelf());
            EXPECT_FALSE(bill_->panel_cashPaymentScreen->activeSelf());
            EXPECT_FALSE(bill_->panel_giveChange->activeSelf());
            EXPECT_EQ(bill_->text_totalAmt->text, "$0.00");
            EXPECT_EQ(bill_->text_givingAmt->text, "$0.00");
            EXPECT_EQ(bill_->text_itemDetail->text, "");
        } else {
            EXPECT_EQ(PrefKeys::Income(), 0.0f);
            EXPECT_TRUE(shown_.empty());
            EXPECT_EQ(customersFreed_, 0);
            EXPECT_EQ(Laid(), static_cast<int>(c.presses.size()));
            EXPECT_TRUE(bill_->panel_cashPaymentScreen->activeSelf());
            // Make it up to the exact change and the same customer pays.
            bill_->GiveCoin(3);
            bill_->CashOkButtonClick();
            Frames(1);
            // The coin of 0.05 brings 6.50 up to 6.55, so the pieces laid before the refusal still
            // counted.
            EXPECT_EQ(PrefKeys::Cash(), 1023.45f);
            EXPECT_EQ(customersCounted_, 1);
        }
    }
}

TEST_F(TillTest, UndoTakesBackTheLastPieceAndIgnoresAnEmptyCounter) {
    Scan("Cat Food", 12.5f, 0);
    Scan("Dog Bowl", 10.95f, 0);
    CashTapped(30);
    const float pileStart = PileY();
    // With nothing laid, undo must not take the amount or the pile below their start. The colour
    // is yellow because zero is less than the change due.
    bill_->UndoLastAmount();
    EXPECT_EQ(bill_->givingAmt, 0.0f);
    EXPECT_FLOAT_EQ(PileY(), pileStart);
    EXPECT_EQ(bill_->text_givingAmt->color, BillManager::kYellow);

    bill_->GiveNote(2);
    bill_->GiveNote(3);
    bill_->GiveNote(3);  // 7.00: too much
    Frames(20);
    EXPECT_EQ(bill_->text_givingAmt->color, BillManager::kRed);
    // Taken before the undo drops the list entry. A Ref turns false when its object is destroyed,
    // so it can be tested afterwards where a raw pointer would dangle.
    Ref<GameObject> third = bill_->list_currency.back().currency;
    ASSERT_TRUE(third);
    bill_->UndoLastAmount();
    // 7.00 less the last 1 leaves 6.00, below the 6.55 due, so the colour goes from red back to
    // yellow.
    EXPECT_EQ(bill_->givingAmt, 6.0f);
    EXPECT_EQ(bill_->text_givingAmt->text, "6.00");
    EXPECT_EQ(bill_->text_givingAmt->color, BillManager::kYellow);
    EXPECT_FLOAT_EQ(PileY(), pileStart + 2 * 0.005f);
    EXPECT_EQ(bill_->list_currency.size(), 2u);
    // Back into the drawer, then gone.
    Frames(12);
    EXPECT_FALSE(third);
    EXPECT_FALSE(bill_->_currencyItem.currency);
    EXPECT_EQ(Laid(), 2);
}

// The typed text is compared as an amount, not as a string, so "23.450" pays a bill of 23.45. One
// cent either way, a lost digit, a lost decimal point, and input with no number in it are all
// refused.
TEST_F(TillTest, CardAmountsMustMatchTheBillToTheCent) {
    struct Typed {
        const char* keys;
        bool accepted;
    };
    const Typed typed[] = {{"23.44", false}, {"23.46", false}, {"23.4", false}, {"", false},
                           {".", false},     {"2345", false},  {"23.450", true}, {"23.45", true}};
    // Every pass ends with an accepted payment, directly or after mending the amount, so the next
    // pass scans onto an empty bill.
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.keys);
        PrefKeys::Cash(1000.0f);
        customersCounted_ = 0;
        shown_.clear();
        Scan("Cat Food", 12.5f, 0);
        Scan("Dog Bowl", 10.95f, 0);
        GameObject* card = world_->CreateObject("card");
        // The customer's card is held in a shared reference. Acceptance must clear it and hide the
        // card, while a refusal leaves the card showing.
        MyHelper::currCustomerCard.Reset(card);
        bill_->CardCollected(card);
        EXPECT_TRUE(bill_->panel_cardPaymentScreen->activeSelf());
        EXPECT_TRUE(bill_->panel_addPayment->activeSelf());
        EXPECT_EQ(bill_->text_cardTotalAmt->text, "23.45");
        for (const char* k = t.keys; *k; ++k) bill_->EnterBill(std::string(1, *k));
        EXPECT_EQ(bill_->text_machineText->text, t.keys);
        bill_->CardOkButtonClick();
        if (t.accepted) {
            EXPECT_EQ(PrefKeys::Cash(), 1023.45f);
            EXPECT_EQ(customersCounted_, 1);
            ASSERT_EQ(shown_.size(), 1u);
            EXPECT_EQ(shown_[0], std::make_pair(23.45f, false));
            EXPECT_FALSE(card->activeSelf());
            EXPECT_FALSE(MyHelper::currCustomerCard);
            EXPECT_EQ(bill_->text_machineText->text, "");
            EXPECT_TRUE(bill_->panel_scanningScreen->activeSelf());
            EXPECT_FALSE(bill_->panel_addPayment->activeSelf());
            continue;
        }
        EXPECT_EQ(bill_->text_alert->text, "Incorrect Amount");
        EXPECT_EQ(bill_->text_machineText->text, t.keys);  // the typed text stays to be mended
        EXPECT_EQ(PrefKeys::Cash(), 1000.0f);
        EXPECT_EQ(customersCounted_, 0);
        EXPECT_TRUE(card->activeSelf());
        // 110 frames are about 1.83 seconds and the 15 after them reach 2.08, which brackets the
        // alert's two seconds without depending on the exact frame.
        Frames(110);
        EXPECT_EQ(bill_->text_alert->text, "Incorrect Amount");
        Frames(15);
        EXPECT_EQ(bill_->text_alert->text, "");
        // Put right with the keypad and the same customer pays.
        bill_->Clear();
        EXPECT_EQ(bill_->cardFinalAmt, 0.0f);
        // One digit too many is typed on purpose: Backspace must take off just the last 5 and
        // leave 23.45.
        for (const char* k = "23.455"; *k; ++k) bill_->EnterBill(std::string(1, *k));
        bill_->Backspace();
        EXPECT_EQ(bill_->currentCardValue, "23.45");
        bill_->CardOkButtonClick();
        EXPECT_EQ(PrefKeys::Cash(), 1023.45f);
        EXPECT_EQ(customersCounted_, 1);
        EXPECT_FALSE(card->activeSelf());
    }
}

// The second wrong try comes after 1.5 seconds. At 3 seconds the first alert's time is long over,
// yet the text must stand, as the second try is just 1.5 seconds old. Forty more frames take that
// to about 2.17 seconds, and it clears.
TEST_F(TillTest, AnotherWrongTryKeepsTheAlertItsFullTwoSeconds) {
    Scan("Cat Food", 12.5f, 0);
    bill_->CardCollected(nullptr);
    bill_->EnterBill("1");
    bill_->CardOkButtonClick();
    Frames(90);
    bill_->CardOkButtonClick();
    Frames(90);
    EXPECT_EQ(bill_->text_alert->text, "Incorrect Amount");
    Frames(40);
    EXPECT_EQ(bill_->text_alert->text, "");
}

TEST_F(TillTest, OnePaymentServesOneCustomerAndStrayOksBookNothing) {
    // OK on the scanning screen, before any payment was offered.
    Scan("Cat Food", 12.5f, 0);
    // No payment screen is open yet, so both OK buttons must leave the bill and the money
    // untouched.
    bill_->CashOkButtonClick();
    bill_->CardOkButtonClick();
    EXPECT_EQ(customersFreed_, 0);
    EXPECT_EQ(PrefKeys::Cash(), 1000.0f);
    EXPECT_EQ(bill_->totalAmt, 12.5f);

    CashTapped(20);
    bill_->GiveNote(2);
    bill_->GiveNote(3);
    bill_->GiveNote(3);
    bill_->GiveCoin(0);  // 7.50 back from 20
    bill_->CashOkButtonClick();
    bill_->CashOkButtonClick();  // a second press on the way out
    EXPECT_EQ(customersFreed_, 1);
    EXPECT_EQ(customersCounted_, 1);
    // The second press must not raise any of the events again, nor add another 12.50 to the cash.
    EXPECT_EQ(cashRedraws_, 1);
    EXPECT_EQ(exitShown_, std::vector<bool>{true});
    EXPECT_EQ(PrefKeys::Cash(), 1012.5f);
    // The tray is closed between customers.
    bill_->GiveNote(0);
    EXPECT_EQ(bill_->givingAmt, 0.0f);
    EXPECT_TRUE(bill_->list_currency.empty());

    // A second customer pays by card, which shows that the first payment left the till ready:
    // 1012.50 + 10.95 = 1023.45.
    Scan("Dog Bowl", 10.95f, 0);
    bill_->CardCollected(nullptr);
    bill_->EnterBill("10.95");
    bill_->CardOkButtonClick();
    bill_->CardOkButtonClick();
    EXPECT_EQ(customersFreed_, 2);
    EXPECT_EQ(customersCounted_, 2);
    EXPECT_EQ(cashRedraws_, 2);
    EXPECT_EQ(exitShown_, (std::vector<bool>{true, true}));
    EXPECT_EQ(PrefKeys::Cash(), 1023.45f);
    EXPECT_EQ(PrefKeys::Income(), 23.45f);
}

TEST_F(TillTest, AMissingTrayEntryIsIgnoredAndLogged) {
    // Captures from before the presses, so their messages can be counted.
    CapturedLog log;
    Scan("Cat Food", 12.5f, 0);
    CashTapped(20);
    // The four notes have indices 0 to 3, so 9 is past the end, and coin -1 lies before the start.
    // Either press must leave the amount at zero and log the bad index once.
    bill_->GiveNote(9);
    bill_->GiveCoin(-1);
    EXPECT_EQ(bill_->givingAmt, 0.0f);
    EXPECT_EQ(log.Count({"till: no note 9", "the press is ignored"}), 1);
    EXPECT_EQ(log.Count({"till: no coin -1", "the press is ignored"}), 1);
}

}  // namespace
