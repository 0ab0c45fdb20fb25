// Expansions: which purchases of a section, an aquarium level or a licence go through, and what a
// purchase does to the cash, the saved level and the bought flag; a refused one changes nothing.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/services/Services.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"
#include "game/progression/AquariumSectionHandler.h"
#include "game/progression/AquariumSectionItem.h"
#include "game/progression/AquariumUpgradeManager.h"
#include "game/progression/Expansions.h"
#include "game/progression/LicenseHandler.h"
#include "game/progression/LicenseItem.h"
#include "game/progression/StoreSectionHandler.h"
#include "game/progression/StoreSectionItem.h"
#include "game/progression/StoreSectionManager.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/services/CustomAnalytics.h"

using namespace engine;

namespace {

// Gives each test its own temporary directory, preference store and world, and installs the store
// and the world as the process-wide current ones. The table tests also call TearDown and SetUp by
// hand, so both must work several times on one fixture object.
class ExpansionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path, "prefs.db" would resolve against the working directory, so setup
        // stops before opening anything.
        ASSERT_FALSE(tmp_.path().empty());
        prefs_ = std::make_unique<storage::PreferenceStore>(tmp_.path() / "prefs.db");
        storage::PreferenceStore::SetCurrent(prefs_.get());
        FilePathContainer::SetDataDirectory(tmp_.path());
        // The save cache and the DataHandler values are static; without these resets, levels set
        // by an earlier test or row would carry over.
        storage::SaveStore::ClearCache();
        DataHandler::ResetForTests();
        world_ = std::make_unique<World>();
        World::SetCurrent(world_.get());
        services::ServicesSystem::Of(*world_).analytics().SetFile(tmp_.path() / "analytics.jsonl");
        CustomAnalytics::IsAnalyticsOkToUse = true;
    }
    void TearDown() override {
        CustomAnalytics::IsAnalyticsOkToUse = false;
        // Current is cleared before the world is destroyed so that it never points at a dead
        // object. The preference store goes after the world, and is still current while the
        // world's objects are torn down.
        World::SetCurrent(nullptr);
        world_.reset();
        DataHandler::ResetForTests();
        storage::PreferenceStore::SetCurrent(nullptr);
        prefs_.reset();
        storage::SaveStore::ClearCache();
    }
    // An entry of kind T with its buy button and picture, under a list holding handler H.
    template <class T, class H>
    T* Entry() {
        // The entry goes under the list before its component is added, so the component already
        // has the handler above it. The returned pointer is usable only until world_ is reset.
        GameObject* list = world_->CreateObject("list");
        list->AddComponent<H>();
        GameObject* go = world_->CreateObject("entry");
        go->transform()->SetParent(list->transform());
        auto* item = go->AddComponent<T>();
        GameObject* button = world_->CreateObject("buy");
        button->transform()->SetParent(go->transform());
        item->purchaseBtn.Reset(button);
        return item;
    }
    // The design events the analytics service received, oldest first.
    std::vector<std::string> Events() {
        std::vector<std::string> names;
        for (const auto& e : services::ServicesSystem::Of(*world_).analytics().events()) names.push_back(e.name);
        return names;
    }
    // Sets the static shop-level record; nullopt leaves no record at all, which is a different
    // state from a record with level 1. The leading :: is needed because this method's name hides
    // the type inside the class.
    void ShopLevel(std::optional<int> level) {
        if (level) DataHandler::_shopLevel = std::make_shared<::ShopLevel>(*level, 20.0f, 0, 20, 0);
        else DataHandler::_shopLevel.reset();
    }

    // One directory lasts for the whole test, so each SetUp within a test reopens the same
    // prefs.db with what earlier rows wrote.
    TempDir tmp_{"petshop-expansions"};
    std::unique_ptr<storage::PreferenceStore> prefs_;
    std::unique_ptr<World> world_;
};

// One purchase attempt of a section entry: the shop before it, the entry, and whether it goes through.
struct SectionCase {
    const char* what;
    float cash;
    std::optional<int> shopLevel;  // none: no shop-level record yet (a new shop, level 1)
    int sectionLevel;              // before
    int entryLevel, requiredStore, requiredSection, cost;
    bool bought;
};

TEST_F(ExpansionsTest, SectionPurchasesNeedCashShopLevelAndTheSectionBefore) {
    // Refused rows mostly fail on one condition: "shop level one short" has the cash but level 2
    // against 3, and "previous section missing" has shop level 9 but section level 1 against 2.
    const std::vector<SectionCase> cases = {
        {"everything met", 5000, 3, 0, 1, 3, 0, 2000, true},
        {"shop level one short", 5000, 2, 0, 1, 3, 0, 2000, false},
        {"exactly the cost", 2000, 3, 0, 1, 3, 0, 2000, true},
        {"a cent short", 1999.99f, 3, 0, 1, 3, 0, 2000, false},
        {"new shop counts as level 1", 5000, std::nullopt, 0, 1, 1, 0, 500, true},
        {"new shop below level 2", 5000, std::nullopt, 0, 1, 2, 0, 500, false},
        {"previous section missing", 5000, 9, 1, 3, 1, 2, 500, false},
        {"previous section there", 5000, 9, 2, 3, 1, 2, 500, true},
        {"already open", 5000, 9, 2, 2, 1, 1, 500, false},
        {"past the level, never back", 5000, 9, 3, 2, 1, 1, 500, false},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once, so each row tears down first. The fresh world
        // also starts an empty event list, which lets the checks below count one row's events.
        TearDown();
        SetUp();
        PrefKeys::Cash(c.cash);
        ShopLevel(c.shopLevel);
        DataHandler::sectionLevel = c.sectionLevel;
        auto* item = Entry<StoreSectionItem, StoreSectionHandler>();
        item->sectionLevel = c.entryLevel;
        item->requiredStoreLevel = c.requiredStore;
        item->requiredSectionLevel = c.requiredSection;
        item->cost = c.cost;
        // With one shared key, the 1 stored by "everything met" would still be read in "shop level
        // one short", which expects 0.
        const std::string key = std::string("SECTION_") + c.what;  // the preference file outlives the cases
        item->_KEY = key;
        int raised = 0;
        // The event is static and the lambda holds a reference to a local, so the handler must be
        // removed before the row ends; `this` is the key used to remove it.
        StoreSectionManager::a_OnUpdateSectionLevel.Add(this, [&raised] { ++raised; });
        item->Buy();
        StoreSectionManager::a_OnUpdateSectionLevel.Remove(this);
        if (c.bought) {
            // For "everything met" this is 5000 - 2000 = 3000.
            EXPECT_FLOAT_EQ(PrefKeys::Cash(), money::RoundCents(c.cash - c.cost));
            EXPECT_EQ(DataHandler::sectionLevel, c.entryLevel);
            EXPECT_EQ(PrefKeys::GetSectionKey(key), 1);
            EXPECT_FALSE(item->purchaseBtn->activeSelf());
            EXPECT_EQ(raised, 1);
            // Comparing the whole list also catches a duplicate or stray event; the first row
            // expects just "Section_Level_1_Purchased".
            EXPECT_EQ(Events(), std::vector<std::string>{"Section_Level_" + std::to_string(c.entryLevel) + "_Purchased"});
        } else {
            // Exact comparison, since a refusal must leave the stored amount as it was: 1999.99f
            // has to come back unchanged.
            EXPECT_EQ(PrefKeys::Cash(), c.cash);
            EXPECT_EQ(DataHandler::sectionLevel, c.sectionLevel);
            EXPECT_EQ(PrefKeys::GetSectionKey(key), 0);
            // Holds for "already open" too: the row sets only the section level, so a refused Buy
            // neither hides the button nor stores the flag.
            EXPECT_TRUE(item->purchaseBtn->activeSelf());
            EXPECT_EQ(raised, 0);
            EXPECT_TRUE(Events().empty());
        }
    }
}

// Has no cash column: every row has 1000 against a cost of 400, so refusals come from the levels
// alone.
struct LicenceCase {
    const char* what;
    std::optional<int> shopLevel;
    int licenseLevel;  // before
    int storeLevel, entryLevel, required;
    bool bought;
};

TEST_F(ExpansionsTest, LicencePurchasesNeedShopLevelAndTheLicenceBefore) {
    const std::vector<LicenceCase> cases = {
        {"first licence at level 2", 2, 0, 2, 1, 0, true},
        {"first licence at a new shop", std::nullopt, 0, 2, 1, 0, false},
        {"second without the first", 5, 0, 3, 2, 1, false},
        {"second after the first", 3, 1, 3, 2, 1, true},
        {"held already", 5, 2, 3, 2, 1, false},
    };
    for (const LicenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PrefKeys::Cash(1000);
        ShopLevel(c.shopLevel);
        DataHandler::licenseLevel = c.licenseLevel;
        auto* item = Entry<LicenseItem, LicenseHandler>();
        item->storeLevel = c.storeLevel;
        item->licenseLevel = c.entryLevel;
        item->requiredLicenseLevel = c.required;
        item->cost = 400;
        item->Buy();
        // 1000 - 400 = 600 is exact in float, so no tolerance is needed.
        EXPECT_EQ(PrefKeys::Cash(), c.bought ? 600.0f : 1000.0f);
        EXPECT_EQ(DataHandler::licenseLevel, c.bought ? c.entryLevel : c.licenseLevel);
        // Being bought follows from the licence level, not from this attempt: "held already" is
        // refused, yet 2 >= 2 makes it true.
        EXPECT_EQ(item->IsBought(), c.bought || c.licenseLevel >= c.entryLevel);
        EXPECT_TRUE(Events().empty());  // licences log no design event
    }
}

// The aquarium on show for each level, with three models and with a single one.
TEST_F(ExpansionsTest, OneAquariumStandsWhateverTheLevel) {
    struct Case {
        int totalLevels, level, shown;
    };
    // The model shown is the level capped at totalLevels - 1: level 7 of 3 shows model 2, and
    // level 1 of 1 shows model 0.
    const std::vector<Case> cases = {{3, 0, 0}, {3, 1, 1}, {3, 2, 2}, {3, 7, 2}, {1, 0, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("totalLevels " + std::to_string(c.totalLevels) + ", level " + std::to_string(c.level));
        GameObject* root = world_->CreateObject("aquarium");
        auto* manager = root->AddComponent<AquariumUpgradeManager>();
        manager->totalLevels = c.totalLevels;
        // Three models exist even when totalLevels is 1, so those rows also check that models 1
        // and 2 are switched off.
        for (int i = 0; i < 3; ++i) manager->aquariumLevels.emplace_back(world_->CreateObject("model"));
        // The level is static and must be set before the call below, which takes no argument.
        DataHandler::aquariumLevel = c.level;
        manager->UpgradeAquariumLevel();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(manager->aquariumLevels[i]->activeSelf(), i == c.shown) << "model " << i;
        world_->Destroy(root);
    }
}

}  // namespace
