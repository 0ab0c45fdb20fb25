// Prices, profits and boosters: the price tags, the price panel, the booster countdown and the
// "ShelfPrices" records, with the panel built from its shipped template.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/render/WorldText.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "engine/ui/HoldButton.h"
#include "engine/physics/Collider.h"
#include "game/hud/UIManager.h"
#include "game/model/GameLayers.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/player/FirstPersonController.h"
#include "game/player/FirstPersonLook.h"
#include "game/player/PanelFocus.h"
#include "game/pricing/ItemPriceHandler.h"
#include "game/pricing/PriceFormat.h"
#include "game/pricing/PriceTagInteractable.h"
#include "game/pricing/PriceTagManager.h"
#include "game/pricing/ShelfPrices.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/stock/Item.h"
#include "game/stock/ShelfInteractable.h"
#include "game/stock/ShelfSpawner.h"

namespace fs = std::filesystem;
using engine::storage::PreferenceStore;
using engine::storage::SaveStore;

namespace {

// One sixtieth of a second per step, so a button held for 60 frames is held for one second.
constexpr float kFrame = 1.0f / 60.0f;

// A product like the shipped ones: cost 5, slider up to 10, boosters x1 to x3.
std::shared_ptr<ItemScriptable> Product(const std::string& id = "Dog_Bowl") {
    // Each call makes a new definition, so changes to one are not seen by another. Tests use a
    // second one with the same id to stand for the product as a restarted game would load it.
    auto def = std::make_shared<ItemScriptable>();
    def->itemID = id;
    def->ItemName = "Dog Bowl";
    def->sprite_item = "thumb:items/Dog_Bowl";
    def->itemCost = 5.0f;
    def->itemPrice = 5.0f;
    def->marketPrice = 7.5f;
    def->sliderMinValue = 5.0f;
    def->sliderMaxValue = 10.0f;
    def->boosterSliderMinValue = 1.0f;
    def->boosterSliderMaxValue = 3.0f;
    return def;
}

// Gives every test an empty data folder, store and price tables, and records the two events that
// pricing raises: requests to open the panel, and price updates.
class PricingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        FilePathContainer::SetDataDirectory(tmp_.path());
        // The save layer keeps what it has read in memory, so records of an earlier test have to
        // be dropped along with the change of folder.
        SaveStore::ClearCache();
        store_ = std::make_unique<PreferenceStore>(tmp_.path() / "prefs.db");
        PreferenceStore::SetCurrent(store_.get());
        // Needs the store installed just above, since without a current store the value would be
        // dropped.
        PrefKeys::IsTutorialComplete(1);
        MyHelper::ResetForTests();
        engine::VirtualInput::Reset();
        engine::Time::Reset();
        engine::scene::AssetDatabase::Get().SetContentRoot(PETSHOP_SOURCE_DIR "/content");
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        // Ties input to this world's steps, so the key taps in the tests begin and end with its
        // frames.
        engine::VirtualInput::Attach(*world_);
        // The fixture's address is the key under which both handlers are registered, and TearDown
        // removes them by it.
        UIManager::a_OnSetShelfPrice.Add(this, [this] { ++panelRequests_; });
        ShelfSpawner::a_OnUpdateItemPrices.Add(this, [this](float p, std::string id) { updates_.emplace_back(p, id); });
    }
    // The handlers go first because the events are static and would otherwise call into a
    // destroyed fixture. The world goes before the store and the save cache, so its objects can
    // still reach them while they are destroyed.
    void TearDown() override {
        UIManager::a_OnSetShelfPrice.Remove(this);
        ShelfSpawner::a_OnUpdateItemPrices.Remove(this);
        world_.reset();
        MyHelper::ResetForTests();
        engine::VirtualInput::Reset();
        PreferenceStore::SetCurrent(nullptr);
        store_.reset();
        SaveStore::ClearCache();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world_->Step(kFrame);
    }

    // A shelf's tag group with `labels` labels for `def`, switched on.
    PriceTagManager* Tags(std::shared_ptr<ItemScriptable> def, int labels = 2) {
        engine::GameObject* go = world_->CreateObject("Price Tags");
        // Kept off while the product and labels are filled in, because switching the group on is
        // what prices the product.
        go->SetActive(false);
        auto* tags = go->AddComponent<PriceTagManager>();
        tags->_item = std::move(def);
        for (int i = 0; i < labels; ++i) {
            engine::GameObject* label = world_->CreateObject("Text", go->transform());
            tags->_texts.emplace_back(label->AddComponent<engine::WorldText>());
        }
        // Activation alone looks up the price, corrects the definition and writes the labels; no
        // frame has to pass before a test reads them.
        go->SetActive(true);
        return tags;
    }
    static std::vector<std::string> Labels(const PriceTagManager* tags) {
        std::vector<std::string> out;
        for (const auto& t : tags->_texts) out.push_back(t->text);
        return out;
    }

    // The shipped price panel, open on `def`.
    ItemPriceHandler* OpenPanel(std::shared_ptr<ItemScriptable> def) {
        // One panel serves the whole test and is reopened for each product, so what one product
        // leaves behind in it can be noticed by the next.
        if (!panel_) {
            engine::GameObject* go = world_->GetSystem<engine::scene::SceneManager>().Instantiate("player/PricePanel");
            // ASSERT cannot be used in a function that returns a value, so a failure is recorded
            // here and null is returned for the caller to assert on.
            EXPECT_NE(go, nullptr);
            if (!go) return nullptr;
            panel_ = go->GetComponent<ItemPriceHandler>();
        }
        // The panel takes its product from this shared pointer when it is switched on, so it has
        // to be set first.
        MyHelper::_itemScriptable = std::move(def);
        panel_->gameObject()->SetActive(true);
        // The texts are refreshed in the frame update, so one frame has to run before they can be
        // checked.
        Step();
        return panel_;
    }
    // Steps the world between press and release, since a hold repeats with the passing frames and
    // not with calls.
    static void Hold(engine::ui::HoldButton* b, int frames, PricingTest* t) {
        b->Press();
        t->Step(frames);
        b->Release();
    }
    static engine::ui::HoldButton* Plus(ItemPriceHandler* p) { return p->btn_increaseProfit->GetComponent<engine::ui::HoldButton>(); }
    static engine::ui::HoldButton* Minus(ItemPriceHandler* p) { return p->btn_decreaseProfit->GetComponent<engine::ui::HoldButton>(); }

    // Reads the record through the save layer and not the live definition, so a test can tell what
    // a restart would find. Empty when the product has no record.
    std::optional<ItemScriptable> Saved(const std::string& id) {
        return SaveIO::LoadRecord<ItemScriptable>(FilePathContainer::GetSavePathForShelfPrices(), id);
    }

    TempDir tmp_{"petshop-pricing"};
    std::unique_ptr<PreferenceStore> store_;
    std::unique_ptr<engine::World> world_;
    // Not owned: the panel belongs to the world and goes with it.
    ItemPriceHandler* panel_ = nullptr;
    int panelRequests_ = 0;
    std::vector<std::pair<float, std::string>> updates_;
};

TEST(PriceFormatTest, DollarsRoundingAndGeneralForm) {
    EXPECT_EQ(PriceFormat::Dollars(2.5f), "$2.50");
    EXPECT_EQ(PriceFormat::Dollars(-1.5f), "$-1.50");
    EXPECT_EQ(PriceFormat::Dollars(1234.5f), "$1234.50") << "no grouping";
    // Rounding gives minus zero here, which would otherwise print with its sign.
    EXPECT_EQ(PriceFormat::Dollars(-0.001f), "$0.00") << "nothing reads as a loss of zero";
    EXPECT_EQ(PriceFormat::General(2.0f), "2");
    EXPECT_EQ(PriceFormat::General(2.5f), "2.5");
    // A hundred steps of a cent land on whole cents, not on 3.4999998.
    float p = 2.5f;
    // Rounding after every step keeps the float error from adding up; rounding only at the end of
    // the sum would leave the values in between off by a fraction of a cent.
    for (int i = 0; i < 100; ++i) p = PriceFormat::RoundToCents(p + 0.01f);
    EXPECT_EQ(p, 3.5f);
    // 0.125 is exact in binary, so this is a true tie at 12.5 cents and goes to 12, while 37.5
    // goes to 38.
    EXPECT_EQ(PriceFormat::RoundToCents(0.125f), 0.12f) << "halves go to the even cent";
    EXPECT_EQ(PriceFormat::RoundToCents(0.375f), 0.38f);
    EXPECT_TRUE(std::isnan(PriceFormat::RoundToCents(std::numeric_limits<float>::quiet_NaN())));
}

TEST_F(PricingTest, ANeverPricedProductShowsAndSellsAtCost) {
    auto def = Product();
    def->itemPrice = 9.0f;  // whatever the definition says, an unpriced product sells at cost
    def->itemProfit = 4.0f;
    PriceTagManager* tags = Tags(def, 3);
    EXPECT_EQ(Labels(tags), (std::vector<std::string>{"$5.00", "$5.00", "$5.00"}));
    // Pricing writes the corrected values back into the definition, which is where a unit of the
    // product reads them below.
    EXPECT_EQ(def->itemPrice, 5.0f);
    EXPECT_EQ(def->itemProfit, 0.0f);
    Item* unit = world_->CreateObject("unit")->AddComponent<Item>();
    unit->itemID = "Dog_Bowl";
    unit->_item = def;
    EXPECT_EQ(unit->ItemPrice(), 5.0f);
    EXPECT_EQ(unit->ItemProfit(), 0.0f);
    EXPECT_FALSE(SaveStore::FileExists(FilePathContainer::GetSavePathForShelfPrices())) << "pricing at cost saves nothing";
}

TEST_F(PricingTest, TagsFollowOnlyTheirOwnProductAndOpenThePanelForIt) {
    auto bowl = Product("Dog_Bowl"), rope = Product("Dog_Rope");
    PriceTagManager* bowlTags = Tags(bowl);
    PriceTagManager* ropeTags = Tags(rope);
    // Raised directly, as saving in the panel would do. Both groups hear the event, and each
    // compares the product id before touching its labels.
    ShelfSpawner::a_OnUpdateItemPrices.Raise(7.25f, "Dog_Bowl");
    EXPECT_EQ(Labels(bowlTags), (std::vector<std::string>{"$7.25", "$7.25"}));
    EXPECT_EQ(Labels(ropeTags), (std::vector<std::string>{"$5.00", "$5.00"}));
    // The update also reaches the price table behind GetItemPrice, not just the labels.
    EXPECT_EQ(MyHelper::GetItemPrice("Dog_Bowl"), 7.25f);
    EXPECT_EQ(MyHelper::GetItemPrice("Dog_Rope"), 5.0f);

    // Using a tag: its product is the one priced, and the panel is asked for. Switched off, a group
    // no longer follows updates.
    engine::GameObject* tagObject = world_->CreateObject("Price Tag");
    auto* tag = tagObject->AddComponent<PriceTagInteractable>();
    tag->_priceManager.Reset(ropeTags);
    tag->Interact();
    EXPECT_EQ(MyHelper::_itemScriptable, rope);
    EXPECT_EQ(panelRequests_, 1);
    // A group that is switched off stops listening, so its labels keep the old price until it is
    // switched on again.
    ropeTags->gameObject()->SetActive(false);
    ShelfSpawner::a_OnUpdateItemPrices.Raise(6.0f, "Dog_Rope");
    EXPECT_EQ(Labels(ropeTags), (std::vector<std::string>{"$5.00", "$5.00"}));
}

TEST_F(PricingTest, HeldPlusStopsAtTheTopAndHeldMinusAtZero) {
    auto def = Product();
    def->itemPrice = 9.95f;
    def->itemProfit = 4.95f;
    ItemPriceHandler* p = OpenPanel(def);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_slider->maxValue, 10.0f);
    // The product's own minimum is 5, but the panel lets the price go down to zero, so the player
    // can sell at a loss.
    EXPECT_EQ(p->_slider->minValue, 0.0f);
    EXPECT_EQ(p->text_price->text, "PRICE: $9.95");

    Plus(p)->Click();  // one press and release is one cent
    EXPECT_EQ(p->price, 9.96f);
    // The hold would go far past the top if it were not limited. Price, slider and profit are all
    // checked, as each must agree on the stopped value: 10 - 5 = 5 profit.
    Hold(Plus(p), 60, this);  // a second of holding: far more than the four cents left
    EXPECT_EQ(p->price, 10.0f);
    EXPECT_EQ(p->currentSliderValue, 10.0f);
    EXPECT_EQ(p->_slider->value(), 10.0f);
    EXPECT_EQ(p->profit, 5.0f);
    Step(30);
    EXPECT_EQ(p->price, 10.0f) << "a released button stops stepping";

    // Moving the slider changes the price at once, without a frame; only the text waits for one.
    p->_slider->SetValue(0.05f);
    EXPECT_EQ(p->price, 0.05f);
    Hold(Minus(p), 60, this);
    EXPECT_EQ(p->price, 0.0f);
    EXPECT_EQ(p->_slider->value(), 0.0f);
    // Free goods lose their whole cost: 0 - 5 = -5.
    EXPECT_EQ(p->profit, -5.0f);
    Step();
    EXPECT_EQ(p->text_price->text, "PRICE: $0.00");

    // Closing mid-hold stops the steps too.
    Minus(p)->Press();
    p->ClosePanel();
    EXPECT_FALSE(Minus(p)->held());
    // A value well inside the range, so a step in either direction would show. At zero, a button
    // still stepping down would go unnoticed.
    p->price = 3.0f;
    Step(30);
    EXPECT_EQ(p->price, 3.0f);
}

TEST_F(PricingTest, ProfitLineIsRedOnlyAtALoss) {
    auto def = Product();
    // A cost in the middle of the range leaves room on both sides: 8.50 loses 1.50 and 12.25 earns
    // 2.25.
    def->itemCost = 10.0f;
    def->sliderMaxValue = 20.0f;
    ItemPriceHandler* p = OpenPanel(def);
    ASSERT_NE(p, nullptr);
    const glm::vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1};
    struct Case {
        float price;
        const char* text;
        glm::vec4 color;
    };
    // Selling at cost loses nothing, so zero is green.
    for (const Case& c : {Case{8.5f, "PROFIT: $-1.50", red}, Case{10.0f, "PROFIT: $0.00", green},
                          Case{12.25f, "PROFIT: $2.25", green}}) {
        SCOPED_TRACE(c.text);
        p->_slider->SetValue(c.price);
        Step();
        EXPECT_EQ(p->text_profit->text, c.text);
        EXPECT_EQ(p->text_profit->color, c.color);
    }
}

TEST_F(PricingTest, SaveSetsTheTablesTheTagsAndTheRecord) {
    auto def = Product();
    PriceTagManager* tags = Tags(def);
    ItemPriceHandler* p = OpenPanel(def);
    ASSERT_NE(p, nullptr);
    // The price is rounded to cents as it leaves the slider, so 7.4567 becomes 7.46 before
    // anything is saved.
    p->_slider->SetValue(7.4567f);  // a drag lands between cents
    EXPECT_EQ(p->price, 7.46f);
    p->SaveValues();
    // Saving also closes the panel.
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_EQ(def->itemPrice, 7.46f);
    EXPECT_EQ(def->itemProfit, 2.46f);
    EXPECT_EQ(MyHelper::GetItemPrice("Dog_Bowl"), 7.46f);
    EXPECT_EQ(MyHelper::GetItemProfit("Dog_Bowl"), 2.46f);
    EXPECT_EQ(Labels(tags), (std::vector<std::string>{"$7.46", "$7.46"}));
    // Exactly one update per save, so the groups and tables are not told twice.
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0], std::make_pair(7.46f, std::string("Dog_Bowl")));
    auto saved = Saved("Dog_Bowl");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->itemPrice, 7.46f);
    EXPECT_EQ(saved->itemProfit, 2.46f);

    // The next start finds it.
    auto again = Product();
    // A new definition that still says 5.00 receives the saved price when its tags are switched
    // on.
    PriceTagManager* later = Tags(again);
    EXPECT_EQ(Labels(later), (std::vector<std::string>{"$7.46", "$7.46"}));
    EXPECT_EQ(again->itemProfit, 2.46f);
}

TEST_F(PricingTest, BoosterIsBoughtWithEnoughTokensOnly) {
    struct Case {
        float multiplier;
        int tokens;
        bool bought;
        int tokensAfter;
    };
    // A multiplier costs as many tokens as its size: x3 with 2 tokens is refused, x2 with 5 leaves
    // 3, and x2 with exactly 2 is allowed and leaves none.
    for (const Case& c : {Case{3, 2, false, 2}, Case{2, 5, true, 3}, Case{2, 2, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "x" << c.multiplier << " with " << c.tokens << " tokens");
        PrefKeys::ProfitToken(c.tokens);
        auto def = Product();
        ItemPriceHandler* p = OpenPanel(def);
        ASSERT_NE(p, nullptr);
        p->BoostProfitBtnClick();
        EXPECT_TRUE(p->panel_booster->activeSelf());
        p->UseBoosterBtnClick();
        EXPECT_FALSE(p->panel_booster->activeSelf());
        EXPECT_FALSE(p->setPriceBtn->activeSelf()) << "nothing to save until a multiplier is bought";
        EXPECT_EQ(p->price, 10.0f) << "booster mode prices at the top";
        p->_sliderBooster->SetValue(c.multiplier);
        // The profit at the top price times the multiplier, (10 - 5) x 2 = 10 for the x2 rows. It
        // is previewed before anything is bought.
        EXPECT_EQ(p->profitMultiplier, 5.0f * c.multiplier);
        p->BoostMultiplierBtnClick();
        // A refused purchase must not take any tokens, so the first row still has its 2.
        EXPECT_EQ(PrefKeys::ProfitToken(), c.tokensAfter);
        EXPECT_EQ(p->panel_notEnoughTokens->activeSelf(), !c.bought);
        EXPECT_EQ(def->IsProfitBoosted, c.bought);
        // A purchase covers ten units; a refusal must not leave any boosted units behind.
        EXPECT_EQ(def->effectiveItems, c.bought ? 10 : 0);
        if (!c.bought) {
            // Closing works from the top down: the first call closes only the pop-up and the
            // second the panel, so one press never throws away both.
            p->ClosePanel();  // the pop-up first
            EXPECT_FALSE(p->panel_notEnoughTokens->activeSelf());
            EXPECT_TRUE(p->gameObject()->activeSelf());
            p->ClosePanel();
            EXPECT_FALSE(p->gameObject()->activeSelf());
            EXPECT_FALSE(Saved("Dog_Bowl"));
            continue;
        }
        EXPECT_TRUE(p->setPriceBtn->activeSelf());
        p->SaveValues();
        // Cost 5, top 10, x2: profit (10 - 5) x 2 and price 10 + that.
        EXPECT_EQ(def->itemProfit, 10.0f);
        EXPECT_EQ(def->itemPrice, 20.0f);
        EXPECT_EQ(MyHelper::GetItemPrice("Dog_Bowl"), 20.0f);
        auto saved = Saved("Dog_Bowl");
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->IsProfitBoosted);
        EXPECT_EQ(saved->effectiveItems, 10);
        // Without this the next row's new definition would find the boosted record and no longer
        // be an unpriced product.
        SaveStore::DeleteKey(FilePathContainer::GetSavePathForShelfPrices(), "Dog_Bowl");
    }
}

TEST_F(PricingTest, ClosingAfterBuyingABoosterKeepsWhatWasPaidFor) {
    PrefKeys::ProfitToken(5);
    auto def = Product();
    ItemPriceHandler* p = OpenPanel(def);
    ASSERT_NE(p, nullptr);
    p->UseBoosterBtnClick();
    p->_sliderBooster->SetValue(3.0f);
    p->BoostMultiplierBtnClick();
    // Closing normally discards changes, but the tokens are already spent, so a bought boost is
    // saved as if the player had pressed save.
    p->ClosePanel();
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_EQ(PrefKeys::ProfitToken(), 2);
    // Cost 5, top 10, x3: the profit is (10 - 5) x 3 = 15 and the price 10 + 15 = 25.
    EXPECT_EQ(def->itemPrice, 25.0f);
    EXPECT_EQ(MyHelper::GetItemPrice("Dog_Bowl"), 25.0f);
    auto saved = Saved("Dog_Bowl");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->currentBoosterMultiplier, 3.0f);
}

TEST_F(PricingTest, AProductLeftInBoosterModeDoesNotHideSaveForTheNext) {
    auto first = Product("Dog_Bowl");
    ItemPriceHandler* p = OpenPanel(first);
    ASSERT_NE(p, nullptr);
    // Entering booster mode hides save and the step buttons in the shared panel. The mode is
    // remembered on the product, so the panel has to set up its buttons anew each time it opens.
    p->UseBoosterBtnClick();
    p->ClosePanel();
    auto second = Product("Dog_Rope");
    OpenPanel(second);
    EXPECT_TRUE(p->setPriceBtn->activeSelf());
    EXPECT_FALSE(p->exitBoosterBtn->activeSelf());
    EXPECT_TRUE(p->btn_increaseProfit->activeSelf());
    EXPECT_TRUE(p->_slider->interactable);
    p->ClosePanel();
    // The first reopens in booster mode, priced at the top, with leave-booster offered.
    OpenPanel(first);
    EXPECT_FALSE(p->setPriceBtn->activeSelf());
    EXPECT_TRUE(p->exitBoosterBtn->activeSelf());
    EXPECT_FALSE(p->btn_increaseProfit->activeSelf());
    EXPECT_EQ(p->price, 10.0f);
    p->ExitBoosterBtnClick();
    // Leaving the mode also clears the product's flag; otherwise the next opening would be in
    // booster mode again.
    EXPECT_FALSE(first->UseBooster);
    EXPECT_TRUE(p->setPriceBtn->activeSelf());
}

TEST_F(PricingTest, TheTenthBoostedUnitEndsTheBoostAndARestartKeepsThat) {
    auto def = Product();
    def->UseBooster = def->IsProfitBoosted = true;
    def->currentBoosterMultiplier = 2.0f;
    def->effectiveItems = 10;
    def->itemPrice = 20.0f;
    def->itemProfit = 10.0f;
    // Saved before the tags exist, because switching them on prices the product from its record
    // and would treat a missing one as unpriced.
    ShelfPrices::Save(*def);
    PriceTagManager* tags = Tags(def);
    EXPECT_EQ(Labels(tags), (std::vector<std::string>{"$20.00", "$20.00"}));
    Item* unit = world_->CreateObject("unit")->AddComponent<Item>();
    unit->itemID = "Dog_Bowl";
    unit->_item = def;
    // Nine sales take the count from 10 to 1, which is the last state in which the boost still
    // holds.
    for (int i = 0; i < 9; ++i) unit->DecrementEffectiveItems();
    EXPECT_EQ(unit->ItemPrice(), 20.0f) << "the tenth unit still sells boosted";
    EXPECT_EQ(Saved("Dog_Bowl")->effectiveItems, 1) << "a restart does not hand back boosted units";
    // The count reaches zero and the product falls back to its top price, not to the price it had
    // before the boost: 10 with a profit of 10 - 5 = 5. The open tags follow at once.
    unit->DecrementEffectiveItems();
    EXPECT_FALSE(def->IsProfitBoosted);
    EXPECT_EQ(unit->ItemPrice(), 10.0f);
    EXPECT_EQ(unit->ItemProfit(), 5.0f);
    EXPECT_EQ(Labels(tags), (std::vector<std::string>{"$10.00", "$10.00"}));

    SaveStore::ClearCache();  // as a new process reads it
    auto again = Product();
    Tags(again);
    EXPECT_FALSE(again->IsProfitBoosted);
    EXPECT_EQ(again->itemPrice, 10.0f);
    EXPECT_EQ(again->itemProfit, 5.0f);
    EXPECT_EQ(again->effectiveItems, 0);
}

TEST_F(PricingTest, BadRecordsAreClampedOrSkippedAndLoggedAndNothingElseIsLost) {
    const std::string path = FilePathContainer::GetSavePathForShelfPrices();
    // Starts from a complete, valid record and lets the case change single fields, so each row
    // fails for the reason it names and not because something else is absent.
    auto record = [](auto edit) {
        SaveIO::Json j = SaveIO::Encode(*Product());
        edit(j);
        return j;
    };
    struct Case {
        const char* what;
        SaveIO::Json value;
        std::string log;      // a part of the line that reports it (the save layer reports what it cannot read)
        float price, profit;  // what the product then sells at
        std::string label;
    };
    // The profit is always worked out again from the price that is kept: 900 becomes 10 with
    // profit 5, and -3 becomes 0 with profit -5. A multiplier of 50 is cut to 3, giving a profit
    // of 15 and a price of 25. A record that is unreadable or belongs to another product counts as
    // none, so the product sells at cost.
    const Case cases[] = {
        {"a price that is not a number", record([](SaveIO::Json& j) { j["itemPrice"] = nullptr; }), "unusable", 5, 0,
         "$5.00"},
        {"a negative price", record([](SaveIO::Json& j) { j["itemPrice"] = -3; j["itemProfit"] = -8; }), "-3; clamped to 0", 0,
         -5, "$0.00"},
        {"a price above the slider", record([](SaveIO::Json& j) { j["itemPrice"] = 900; j["itemProfit"] = 895; }),
         "above the highest price", 10, 5, "$10.00"},
        {"a profit the price does not make", record([](SaveIO::Json& j) { j["itemPrice"] = 8; j["itemProfit"] = 500; }),
         "not what the price makes", 8, 3, "$8.00"},
        {"another product's record", record([](SaveIO::Json& j) { j["itemID"] = "Dog_Rope"; j["itemPrice"] = 9; }),
         "not \"Dog_Bowl\"", 5, 0, "$5.00"},
        {"a boost with no units left", record([](SaveIO::Json& j) {
             j["IsProfitBoosted"] = true; j["UseBooster"] = true; j["currentBoosterMultiplier"] = 2;
             j["effectiveItems"] = 0; j["itemPrice"] = 20; j["itemProfit"] = 10; }),
         "the boost has run out", 10, 5, "$10.00"},
        {"a boost past its bounds", record([](SaveIO::Json& j) {
             j["IsProfitBoosted"] = true; j["UseBooster"] = true; j["currentBoosterMultiplier"] = 50;
             j["effectiveItems"] = 400; j["itemPrice"] = 260; j["itemProfit"] = 250; }),
         "clamped to 3", 25, 15, "$25.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A second record that no test product uses. It must still be in the file after every row,
        // whatever was wrong with its neighbour.
        SaveStore::Save(path, "Mystery_Treat", "ItemScriptable", SaveIO::Encode(*Product("Mystery_Treat")));
        SaveStore::Save(path, "Dog_Bowl", "ItemScriptable", c.value);
        // Starts after the records are written, so the count covers only what is logged while
        // loading them.
        CapturedLog log;
        // Clears the prices of the previous row, so the values read below can only come from this
        // row's record.
        MyHelper::ResetForTests();
        auto def = Product();
        PriceTagManager* tags = Tags(def);
        EXPECT_EQ(log.Count({"record \"Dog_Bowl\"", c.log}), 1);
        EXPECT_EQ(def->itemPrice, c.price);
        EXPECT_EQ(def->itemProfit, c.profit);
        EXPECT_EQ(MyHelper::GetItemPrice("Dog_Bowl"), c.price);
        EXPECT_EQ(MyHelper::GetItemProfit("Dog_Bowl"), c.profit);
        EXPECT_EQ(Labels(tags)[0], c.label);
        // Matters for the last row, whose record claims 400 boosted units.
        EXPECT_LE(def->effectiveItems, ShelfPrices::kBoostedUnits);
        EXPECT_EQ(SaveStore::GetKeys(path), (std::vector<std::string>{"Mystery_Treat", "Dog_Bowl"}))
            << "loading drops nothing";
        // Otherwise the groups of earlier rows would stay on and react to later price updates for
        // the same product.
        tags->gameObject()->SetActive(false);
    }

    // A record no product has is reported and kept, also when another product is saved.
    CapturedLog log;
    // Takes the ids that do exist and returns how many records match none of them.
    EXPECT_EQ(ShelfPrices::ReportUnknownRecords({"Dog_Bowl"}), 1);
    EXPECT_EQ(log.Count({"pricing: the price record \"Mystery_Treat\"", "names no product", "kept"}), 1);
    ItemPriceHandler* p = OpenPanel(Product());
    ASSERT_NE(p, nullptr);
    p->SaveValues();
    EXPECT_EQ(SaveStore::GetKeys(path), (std::vector<std::string>{"Mystery_Treat", "Dog_Bowl"}));
}

TEST_F(PricingTest, TheOpenPanelHoldsThePlayerAndGivesThemBack) {
    struct Case {
        bool frozenBefore;
        bool lookBefore;
    };
    // The second row is a player who was already held before the panel opened. Closing must
    // restore that state; simply releasing the player would let them walk away from the counter.
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.frozenBefore ? "seated at the counter" : "walking");
        engine::GameObject* body = world_->CreateObject("Player");
        auto* walker = body->AddComponent<FirstPersonController>();
        auto* look = world_->CreateObject("Camera", body->transform())->AddComponent<FirstPersonLook>();
        walker->playerFrozen = c.frozenBefore;
        look->enableMouseLook = c.lookBefore;
        ItemPriceHandler* p = OpenPanel(Product());
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(walker->playerFrozen);
        EXPECT_FALSE(look->enableMouseLook);
        EXPECT_EQ(PanelFocus::openPanels(), 1);
        p->ClosePanel();
        EXPECT_EQ(walker->playerFrozen, c.frozenBefore);
        EXPECT_EQ(look->enableMouseLook, c.lookBefore);
        EXPECT_EQ(PanelFocus::openPanels(), 0);
        // The old player is removed and a frame run before the next row, so that the panel does
        // not find two of them.
        world_->Destroy(body);
        Step();
    }
}

TEST_F(PricingTest, KeysCloseThePopUpThenThePanelAndEnterSaves) {
    // No tokens are needed, as the booster pop-up is only opened here to lie on top of the panel.
    PrefKeys::ProfitToken(0);
    auto def = Product();
    ItemPriceHandler* p = OpenPanel(def);
    ASSERT_NE(p, nullptr);
    p->BoostProfitBtnClick();
    engine::VirtualInput::TapButton("Submit");
    // A tap is a press and a release spread over frames, so two frames let it both take effect and
    // end.
    Step(2);
    EXPECT_TRUE(p->gameObject()->activeSelf()) << "Enter does not save under a pop-up";
    engine::VirtualInput::TapButton("Cancel");
    // The two frames must close one layer only: a tap seen twice would take the panel with it.
    Step(2);
    EXPECT_FALSE(p->panel_booster->activeSelf());
    EXPECT_TRUE(p->gameObject()->activeSelf());

    // Right held steps + like the button; Enter then saves.
    engine::VirtualInput::SetAxis("Horizontal", 1.0f);
    Step(3);
    engine::VirtualInput::SetAxis("Horizontal", 0.0f);
    Step();
    // How many cents three frames add depends on the repeat timing, so the price is read and not
    // computed. What counts is that it rose and then stays put once the stick is centred.
    const float held = p->price;
    EXPECT_GT(held, 5.0f);
    Step(10);
    EXPECT_EQ(p->price, held);
    engine::VirtualInput::TapButton("Submit");
    Step(2);
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_EQ(def->itemPrice, held);

    OpenPanel(def);
    engine::VirtualInput::TapButton("Cancel");
    Step(2);
    EXPECT_FALSE(p->gameObject()->activeSelf());
}

// Every shipped shelf carries tags of its own product, each wired to the shelf's group and standing
// proud of the shelf's front, so the view ray meets the tag before the shelf.
TEST_F(PricingTest, EveryShelfTemplateTagsItsOwnProductInFrontOfTheShelf) {
    auto& scenes = world_->GetSystem<engine::scene::SceneManager>();
    int shelves = 0;
    // Goes by the item types and not by a list of shelves, so a new type with a template is
    // covered without a change here. Types that have no shelf are skipped, which is why the total
    // is checked at the end.
    for (const auto& [value, name] : engine::reflect::EnumTraits<ItemType>::Names()) {
        const std::string shelfPath = std::string("shelves/Shelf_") + name;
        if (!engine::scene::AssetDatabase::Get().TemplateExists(shelfPath)) continue;
        SCOPED_TRACE(shelfPath);
        ++shelves;
        engine::GameObject* shelf = scenes.Instantiate(shelfPath);
        ASSERT_NE(shelf, nullptr);
        // The argument includes inactive children, so a group that ships switched off is counted
        // too.
        auto managers = shelf->GetComponentsInChildren<PriceTagManager>(true);
        ASSERT_EQ(managers.size(), 1u);
        PriceTagManager* group = managers[0];
        // Compares pointers and not contents: the shelf must refer to the very definition the
        // asset database hands out, as prices are written into it.
        EXPECT_EQ(group->_item, engine::scene::AssetDatabase::Get().Load<ItemScriptable>(std::string("items/") + name));
        EXPECT_EQ(Labels(group)[0], PriceFormat::Dollars(group->_item->itemCost)) << "unpriced: at cost";
        auto tags = shelf->GetComponentsInChildren<PriceTagInteractable>(true);
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags.size(), group->_texts.size());
        auto* body = shelf->GetComponent<engine::BoxCollider>();
        ASSERT_NE(body, nullptr);
        // The front face in the shelf's own space: the collider's centre plus half its depth.
        const float front = body->center.z + body->size.z / 2;
        for (PriceTagInteractable* tag : tags) {
            EXPECT_EQ(tag->_priceManager.get(), group);
            EXPECT_EQ(tag->_interactableType, InteractableType::PriceTag);
            EXPECT_TRUE(tag->gameObject()->CompareTag("PriceTag"));
            EXPECT_EQ(tag->gameObject()->layer, GameLayers::Interactable);
            auto* box = tag->gameObject()->GetComponent<engine::BoxCollider>();
            ASSERT_NE(box, nullptr);
            // The tag's position is brought into the shelf's space, so the comparison holds
            // wherever the shelf stands and however it is turned.
            const glm::vec3 at = shelf->transform()->InverseTransformPoint(tag->transform()->position());
            // The tag's front must stand more than 0.005 units out from the shelf's; level faces
            // would leave it to rounding which one the ray meets first.
            EXPECT_GT(at.z + box->center.z + box->size.z / 2, front + 0.005f);
        }
        world_->Destroy(shelf);
        Step();
    }
    // Guards against the loop skipping everything, for example when the content root is wrong. It
    // has to be raised along with each new shelf template.
    EXPECT_EQ(shelves, 30);
}

}  // namespace
