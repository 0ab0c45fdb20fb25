// The day clock, the shop sign and the shop level: their rules, records and the faults mended in them.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/customers/CustomerSpawner.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/DayManager.h"
#include "game/progression/ShopLevelManager.h"
#include "game/progression/ShopSignInteractable.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"
#include "game/tutorial/TutorialManager.h"
#include "game/tutorial/TutorialStep.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::storage::PreferenceStore;
using engine::storage::SaveStore;
using engine::ui::Slider;
using engine::ui::Text;

// Every run in these tests is made of steps of this length, so one simulated second is 60 steps.
constexpr float kFrame = 1.0f / 60.0f;

// Counts raises of a static event while alive.
template <class E>
struct RaiseCounter {
    // The event is static and outlives the counter, and the handler writes through this. The
    // destructor therefore has to remove it under the same key, or a later raise would write to a
    // dead object.
    explicit RaiseCounter(E& e) : event(e) { event.Add(this, [this] { ++count; }); }
    ~RaiseCounter() { event.Remove(this); }
    E& event;
    int count = 0;
};

// Gives each test its own temporary save directory, preference store and world. Time passes only
// when a test steps the world, so waits and clock readings are repeatable. Static state is reset
// on both sides of a test, because the game classes keep records, flags and events in statics that
// would carry over to the next one.
class ProgressionTest : public ::testing::Test {
protected:
    // The order matters: the data directory is set before a DataHandler loads from it, and the
    // store is made current before the first PrefKeys write. The tutorial is marked complete here,
    // so a test about the tutorial has to turn it back on before it makes its objects.
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // empty path.
        ASSERT_FALSE(tmp_.path().empty());
        FilePathContainer::SetDataDirectory(tmp_.path() / "data");
        SaveStore::ClearCache();
        DataHandler::ResetForTests();
        MyHelper::ResetForTests();
        store_ = std::make_unique<PreferenceStore>(tmp_.path() / "prefs.db");
        PreferenceStore::SetCurrent(store_.get());
        // PrefKeys functions write when given an argument and read when called without one.
        PrefKeys::IsTutorialComplete(1);
        PrefKeys::TutorialStep(kCodeDrivenTutorialSteps);
        NewWorld();
    }
    // The world goes first, while the store is still current and the data directory still set,
    // because components may save as they go away. The current pointer is cleared before the store
    // is freed, so it does not dangle.
    void TearDown() override {
        world_.reset();
        PreferenceStore::SetCurrent(nullptr);
        store_.reset();
        DataHandler::ResetForTests();
        MyHelper::ResetForTests();
        SaveStore::ClearCache();
    }
    // A fresh world that has loaded the level records, as a new start of the game does.
    void NewWorld() {
        // The old world is destroyed before the caches are cleared, so whatever its components
        // write on the way out cannot put stale records back afterwards. Component pointers from
        // the old world are dead after this call, and a record a test wants to plant in
        // DataHandler must be set after it.
        world_.reset();
        SaveStore::ClearCache();
        DataHandler::ResetForTests();
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        world_->CreateObject("Game Data")->AddComponent<DataHandler>();
    }
    // The start-up waits count from the frame after the first, so they are over a frame later.
    void RunStartUp(float seconds) { Run(seconds + kFrame); }
    void Run(float seconds) {
        // Rounds to the nearest frame rather than cutting off, so a float quotient just below a
        // whole number does not lose a step: 0.5 seconds gives 30 frames.
        const int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i) world_->Step(kFrame);
    }
    // Panels start hidden, so a test that finds one active knows the code under test showed it.
    GameObject* Panel(const char* name) {
        GameObject* go = world_->CreateObject(name);
        go->SetActive(false);
        return go;
    }
    engine::Ref<Text> NewText(const char* name) { return engine::Ref<Text>(world_->CreateObject(name)->AddComponent<Text>()); }

    // The object stays inactive until all the references are assigned, so whatever runs on
    // activation finds them in place. The other two builders work the same way. The world owns the
    // result, and the pointer is good until the world is reset.
    DayManager* MakeDayManager() {
        GameObject* go = world_->CreateObject("Day");
        go->SetActive(false);
        auto* d = go->AddComponent<DayManager>();
        d->endDayBtn.Reset(Panel("End Day"));
        d->panel_dayEnd.Reset(Panel("Stats"));
        d->panel_dayEndEffect.Reset(Panel("Overlay"));
        d->text_day = NewText("day");
        d->text_time = NewText("time");
        d->text_dayStats = NewText("stats day");
        d->text_satisfiedCustomers = NewText("served");
        d->text_income = NewText("income");
        d->text_otherCosts = NewText("costs");
        d->text_totalProfit = NewText("profit");
        d->text_balance = NewText("balance");
        go->SetActive(true);
        return d;
    }
    // Only the alert is hidden here. Neither face is touched, so which one shows later is the
    // doing of the sign itself.
    ShopSignInteractable* MakeSign() {
        GameObject* go = world_->CreateObject("Sign");
        go->SetActive(false);
        auto* s = go->AddComponent<ShopSignInteractable>();
        s->_collider.Reset(go->AddComponent<engine::BoxCollider>());
        s->border.Reset(world_->CreateObject("Frame")->AddComponent<engine::MeshRenderer>());
        s->openSign.Reset(world_->CreateObject("Open face"));
        s->closeSign.Reset(world_->CreateObject("Closed face"));
        s->panel_alert.Reset(Panel("Alert"));
        go->SetActive(true);
        return s;
    }
    // With the default increment of 5, level 1 takes 20 customers and level 2 takes 25. A lower
    // maxLevel lets a test reach the last level with few payments.
    ShopLevelManager* MakeLevelManager(int increment = 5, int maxLevel = 10) {
        GameObject* go = world_->CreateObject("Level");
        go->SetActive(false);
        auto* m = go->AddComponent<ShopLevelManager>();
        m->customerIncrementValue = increment;
        m->maxShopLevel = maxLevel;
        m->text_shopLvl = NewText("level");
        m->text_levelUpShopLevel = NewText("level up level");
        m->_shopLvlSlider.Reset(world_->CreateObject("slider")->AddComponent<Slider>());
        m->panel_levelUp.Reset(Panel("Level Up"));
        m->panel_newLicense.Reset(Panel("Licence"));
        m->panel_newExpansion.Reset(Panel("Expansion"));
        m->panel_noRewards.Reset(Panel("No Rewards"));
        m->panel_saleTarget.Reset(Panel("Sale Target"));
        m->text_saleTarget = NewText("sale target");
        // Level 2 brings a licence, level 3 an expansion, level 4 nothing.
        m->_levels = {LevelUp{}, LevelUp{true, true, false}, LevelUp{true, false, true}, LevelUp{}};
        go->SetActive(true);
        return m;
    }
    // One raise stands for one paying customer. It goes through the static event, so it reaches
    // the manager without a pointer to it, and the handlers have run by the time Pay returns.
    static void Pay(int customers) {
        for (int i = 0; i < customers; ++i) ShopLevelManager::a_OnUpdateShopLevel.Raise();
    }

    // Members are destroyed in reverse order, so the directory outlives the store whose database
    // file lies inside it.
    TempDir tmp_{"petshop-progression"};
    std::unique_ptr<PreferenceStore> store_;
    std::unique_ptr<engine::World> world_;
    CapturedLog log_;
};

// ---- The day clock -------------------------------------------------------------------------------

TEST_F(ProgressionTest, ClockWaitsForTheSignThenRunsTwelveHoursInSixMinutesAtSpeedTwo) {
    DayManager* day = MakeDayManager();
    // Waits out the manager's own start-up delay. Other tests call SetUpClock directly to skip it.
    RunStartUp(1.0f);
    ASSERT_TRUE(day->clockSetUp());
    EXPECT_EQ(day->text_day->text, "Day 1");
    EXPECT_EQ(day->text_time->text, "09:00 AM");
    // No day start has been raised yet, so five seconds of frames must leave the counter at 540,
    // which is 9 AM in minutes since midnight.
    Run(5.0f);
    EXPECT_EQ(day->timeCounter, 540.0f) << "stopped until the shop opens";

    DayManager::a_OnDayStart.Raise();
    // At two game minutes a second, the 720 minutes from 540 to 1260 take 360 seconds. After 359.9
    // seconds the counter is near 1259.8, shown as 08:59 PM, and the next 0.2 seconds carry it
    // past closing.
    Run(359.9f);
    EXPECT_TRUE(day->startDayFlag);
    EXPECT_LT(day->timeCounter, 1260.0f);
    EXPECT_EQ(day->text_time->text, "08:59 PM");
    Run(0.2f);
    EXPECT_FALSE(day->startDayFlag);
    // An exact comparison works because the end of the day sets the counter to closing time
    // instead of leaving the overshoot.
    EXPECT_EQ(day->timeCounter, 1260.0f);
    EXPECT_EQ(day->text_time->text, "09:00 PM");
}

TEST_F(ProgressionTest, TwelveHourDisplay) {
    DayManager* day = MakeDayManager();
    day->SetUpClock();
    // The display cuts off part minutes, so 719.9 is still 11:59 AM. The edges are noon, where AM
    // turns to PM at 720 and the hour stays 12, and 780, where it wraps to 01.
    const struct {
        float counter;
        const char* shown;
    } cases[] = {{540.0f, "09:00 AM"}, {719.9f, "11:59 AM"}, {720.0f, "12:00 PM"}, {779.9f, "12:59 PM"},
                 {780.0f, "01:00 PM"}, {1259.9f, "08:59 PM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        day->timeCounter = c.counter;
        // A tick of zero length refreshes the text without moving the counter just set.
        day->Tick(0.0f);
        EXPECT_EQ(day->text_time->text, c.shown);
        EXPECT_FALSE(day->dayOver());
    }
}

TEST_F(ProgressionTest, AFrameThatJumpsPastNinePmEndsTheDayOnceAtNineSharp) {
    DayManager* day = MakeDayManager();
    RaiseCounter ends(DayManager::a_OnDayEnd);
    day->SetUpClock();
    // A speed this high crosses the whole day in a single step, which tests the clamp and the
    // single raise of the day's end.
    day->timerSpeed = 100000.0f;
    DayManager::a_OnDayStart.Raise();
    world_->Step(kFrame);  // 540 + 1667 minutes in one frame
    EXPECT_EQ(day->timeCounter, 1260.0f);
    // The field called minutes holds the hour of the day and the one called seconds holds the
    // minute, so 21 and 0 mean 9 PM.
    EXPECT_EQ(day->minutes, 21);
    EXPECT_EQ(day->seconds, 0);
    EXPECT_EQ(day->text_time->text, "09:00 PM");
    EXPECT_EQ(ends.count, 1);
    EXPECT_TRUE(day->endDayBtn->activeSelf());
    EXPECT_TRUE(day->panel_dayEndEffect->activeSelf());
    EXPECT_EQ(PrefKeys::IsDayEnd(), 1);

    // Nothing but the next-day button starts the clock again.
    DayManager::a_OnDayStart.Raise();
    // Both ways of moving the clock are tried after a second day start: ordinary frames and a
    // direct call to UpdateTime. Neither may raise the end again.
    Run(1.0f);
    day->UpdateTime();
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(day->timeCounter, 1260.0f);
}

TEST_F(ProgressionTest, StatisticsInTheirShortestForm) {
    DayManager* day = MakeDayManager();
    PrefKeys::Income(12.5f);
    PrefKeys::OtherCosts(0.0f);
    PrefKeys::TotalProfit(3.456f);
    PrefKeys::Cash(1012.0f);
    PrefKeys::CheckoutsPerformed(7);
    day->OnDayEndButtonClick();
    EXPECT_EQ(day->text_dayStats->text, "Day 1");
    EXPECT_EQ(day->text_satisfiedCustomers->text, "7");
    EXPECT_EQ(day->text_income->text, "+$12.5");
    // The minus sign stays in front of the amount even when the cost is zero.
    EXPECT_EQ(day->text_otherCosts->text, "-$0");
    EXPECT_EQ(day->text_totalProfit->text, "+$3.46");
    EXPECT_EQ(day->text_balance->text, "$1012");
    EXPECT_TRUE(day->panel_dayEnd->activeSelf());
    EXPECT_FALSE(day->endDayBtn->activeSelf());

    // Numbers are rounded to two places, then zeros at the end of the fraction are dropped. The
    // values 0.125 and 0.375 are exact in binary and so are true ties, which go to the even digit:
    // 0.12 and 0.38. A tiny negative loses its sign, and 999.999 rounds up to 1000 with its
    // whole-number zeros kept.
    const struct {
        float x;
        const char* text;
    } numbers[] = {{12.0f, "12"}, {12.35f, "12.35"}, {0.125f, "0.12"}, {0.375f, "0.38"}, {-0.001f, "0"},
                   {999.999f, "1000"}, {-4.5f, "-4.5"}};
    for (const auto& n : numbers) EXPECT_EQ(DayManager::StatNumber(n.x), n.text) << n.x;
}

TEST_F(ProgressionTest, NextDayOnDayThreeStartsDayFourInTheMorningWithNoEarnings) {
    DayManager* day = MakeDayManager();
    ShopSignInteractable* sign = MakeSign();
    day->day = 3;
    day->SetUpClock();
    day->timerSpeed = 100000.0f;
    sign->Interact();  // open: the clock runs to 9 PM in a frame
    world_->Step(kFrame);
    ASSERT_TRUE(day->dayOver());
    // Nothing here calls the sign at closing; the end of the day reaches it and switches its
    // collider off, so the shop cannot be reopened that evening.
    EXPECT_FALSE(sign->_collider->enabled());
    // Set after closing so that the next-day button has non-zero earnings to clear.
    PrefKeys::Income(40.0f);
    PrefKeys::OtherCosts(2.0f);
    PrefKeys::TotalProfit(11.0f);
    PrefKeys::CheckoutsPerformed(4);
    day->OnDayEndButtonClick();

    day->OnDayStartButtonClick();
    EXPECT_EQ(day->text_day->text, "Day 4");
    EXPECT_EQ(day->text_time->text, "09:00 AM");
    EXPECT_EQ(day->timeCounter, 540.0f);
    EXPECT_EQ(PrefKeys::Income(), 0.0f);
    EXPECT_EQ(PrefKeys::OtherCosts(), 0.0f);
    EXPECT_EQ(PrefKeys::TotalProfit(), 0.0f);
    EXPECT_EQ(PrefKeys::CheckoutsPerformed(), 0);
    EXPECT_EQ(PrefKeys::IsDayEnd(), 0);
    EXPECT_FALSE(day->panel_dayEnd->activeSelf());
    EXPECT_FALSE(day->panel_dayEndEffect->activeSelf());
    EXPECT_TRUE(sign->_collider->enabled());
    EXPECT_TRUE(sign->panel_alert->activeSelf());
    // The speed is still 100000, so if the clock ran for even one frame the counter would already
    // be at 1260.
    Run(2.0f);
    EXPECT_EQ(day->timeCounter, 540.0f) << "stopped until the sign is used";
    sign->Interact();
    world_->Step(kFrame);
    EXPECT_GT(day->timeCounter, 540.0f);
}

TEST_F(ProgressionTest, SavedClockComesBackStoppedAndOutOfHoursClocksAreClamped) {
    // NaN fails every comparison, so a plain range clamp would let it through. Infinity is also
    // treated as unreadable: it goes back to 9 AM, not to closing time as 1330 does.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        // The values are day, hour, minute and counter, and the counter is the one restored: 930
        // is 15 times 60 plus 30, or 03:30 PM.
        DayTime saved;
        int day;
        float counter;
        const char* shown;
        bool over;
        bool logged;
    } cases[] = {
        {"mid afternoon", {5, 15, 30, 930.0f}, 5, 930.0f, "03:30 PM", false, false},
        {"after closing", {2, 22, 10, 1330.0f}, 2, 1260.0f, "09:00 PM", true, true},
        {"before opening", {2, 1, 40, 100.0f}, 2, 540.0f, "09:00 AM", false, true},
        {"not a number", {2, 9, 0, nan}, 2, 540.0f, "09:00 AM", false, true},
        {"infinite", {2, 9, 0, inf}, 2, 540.0f, "09:00 AM", false, true},
        {"day zero", {0, 9, 0, 540.0f}, 1, 540.0f, "09:00 AM", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewWorld();
        // Planted after NewWorld, which resets DataHandler, and before the manager is made, so the
        // manager starts from this record.
        DataHandler::_dayTime = std::make_shared<DayTime>(c.saved);
        DayManager* day = MakeDayManager();
        // Made before the start-up wait, because a clock saved after closing raises the day's end
        // while it is being restored.
        RaiseCounter ends(DayManager::a_OnDayEnd);
        RunStartUp(1.0f);
        EXPECT_EQ(day->day, c.day);
        EXPECT_EQ(day->timeCounter, c.counter);
        EXPECT_EQ(day->text_time->text, c.shown);
        EXPECT_EQ(day->dayOver(), c.over);
        EXPECT_EQ(ends.count, c.over ? 1 : 0);
        EXPECT_FALSE(day->startDayFlag);
        EXPECT_EQ(log_.Count({"day: the saved clock"}) > 0, c.logged);
        world_.reset();
    }
}

TEST_F(ProgressionTest, ClockIsSavedOnThePauseSaveAndWhenTheManagerGoesAway) {
    DataHandler::_dayTime = std::make_shared<DayTime>(6, 14, 0, 840.0f);
    DayManager* day = MakeDayManager();
    // Going away before the start-up wait keeps the saved day rather than writing a fresh morning.
    day->gameObject()->SetActive(false);
    // Reads the record back from its file, so the check covers what was written and not just what
    // is in memory.
    auto early = SaveIO::LoadRecord<DayTime>(FilePathContainer::GetSavePathForDayTime(), DataHandler::_dayTimeKey);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->day, 6);
    EXPECT_EQ(early->timeCounter, 840.0f);

    day->gameObject()->SetActive(true);
    day->SetUpClock();
    DayManager::a_OnDayStart.Raise();
    // Sixty-one game minutes take the counter from 840 to about 901, or 15:01. The extra half
    // second keeps float drift from leaving the hour at 14.
    Run(30.5f);  // an hour at speed 2
    const std::string shown = day->text_time->text;
    SaveDataHandler::a_OnSaveGameData.Raise();
    auto paused = SaveIO::LoadRecord<DayTime>(FilePathContainer::GetSavePathForDayTime(), DataHandler::_dayTimeKey);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->minutes, 15);
    EXPECT_EQ(paused->timeCounter, day->timeCounter);

    // From here day points to a destroyed manager, which is why the shown time was copied to a
    // string earlier.
    NewWorld();
    DayManager* again = MakeDayManager();
    RunStartUp(1.0f);
    EXPECT_EQ(again->day, 6);
    EXPECT_EQ(again->text_time->text, shown);
    EXPECT_FALSE(again->startDayFlag);
}

// ---- The shop sign -------------------------------------------------------------------------------

TEST_F(ProgressionTest, SignOpensAndClosesTheShopWhileTheClockRunsOn) {
    DayManager* day = MakeDayManager();
    ShopSignInteractable* sign = MakeSign();
    // Each opening should ask for customers once, so the count goes to 1, stays there on closing
    // and reaches 2 on reopening.
    RaiseCounter spawns(CustomerSpawner::a_OnSpawnCustomersOnStart);
    day->SetUpClock();
    // Setting up the clock does not open the shop; one frame is run before the sign's morning look
    // is checked.
    world_->Step(kFrame);
    EXPECT_TRUE(sign->panel_alert->activeSelf()) << "closed in the morning: the player is asked to open";
    EXPECT_TRUE(sign->closeSign->activeSelf());
    EXPECT_FALSE(sign->openSign->activeSelf());

    // Interact is a toggle. Opening sets the shared shop flag, swaps the faces, hides the alert,
    // asks for customers and starts the clock.
    sign->Interact();
    EXPECT_TRUE(MyHelper::IsShopOpen);
    EXPECT_TRUE(sign->openSign->activeSelf());
    EXPECT_FALSE(sign->closeSign->activeSelf());
    EXPECT_FALSE(sign->panel_alert->activeSelf());
    EXPECT_EQ(sign->border->material.color, sign->openColor);
    EXPECT_EQ(spawns.count, 1);
    EXPECT_TRUE(day->startDayFlag);

    Run(1.0f);
    sign->Interact();
    EXPECT_FALSE(MyHelper::IsShopOpen);
    EXPECT_TRUE(sign->closeSign->activeSelf());
    EXPECT_TRUE(sign->panel_alert->activeSelf());
    EXPECT_EQ(sign->border->material.color, sign->closeColor);
    const float closedAt = day->timeCounter;
    Run(1.0f);
    EXPECT_GT(day->timeCounter, closedAt) << "closing stops customers, not the clock";

    sign->Interact();
    EXPECT_TRUE(MyHelper::IsShopOpen);
    EXPECT_EQ(spawns.count, 2);

    // Called while the shop is open, so it has to close the shop as well as lock the sign. The
    // alert stays hidden, unlike after closing by hand.
    sign->DayEnd();
    EXPECT_FALSE(MyHelper::IsShopOpen);
    EXPECT_FALSE(sign->_collider->enabled());
    EXPECT_FALSE(sign->panel_alert->activeSelf()) << "nothing to open until tomorrow";
}

TEST_F(ProgressionTest, SignDuringTheTutorial) {
    RaiseCounter steps(TutorialManager::a_OnTutorialStepComplete);
    PrefKeys::IsTutorialComplete(0);
    PrefKeys::TutorialStep(StepNumber(TutorialStep::BinDeliveredCrate));
    // The collider is checked straight after activation, with no frame run, so the sign must read
    // the tutorial step as it becomes active. That is why a second sign is made once the step has
    // changed.
    EXPECT_FALSE(MakeSign()->_collider->enabled()) << "out of reach before the step";

    PrefKeys::TutorialStep(StepNumber(TutorialStep::OpenShop));
    ShopSignInteractable* sign = MakeSign();
    EXPECT_TRUE(sign->_collider->enabled());
    world_->Step(kFrame);
    EXPECT_FALSE(sign->panel_alert->activeSelf()) << "the tutorial does its own pointing";
    sign->Interact();
    EXPECT_EQ(steps.count, 1) << "opening completes the step";
    sign->Interact();
    EXPECT_EQ(steps.count, 1) << "closing does not";
}

// ---- The shop level ------------------------------------------------------------------------------

TEST_F(ProgressionTest, NewGameLevelsUpOnTheTwentiethPayment) {
    ShopLevelManager* m = MakeLevelManager(5);
    RunStartUp(2.0f);
    ASSERT_TRUE(m->levelSetUp());
    EXPECT_EQ(m->text_shopLvl->text, "SHOP LVL 1");
    // The slider's range is the number of customers the level needs, and its value is the number
    // dealt with so far.
    EXPECT_EQ(m->_shopLvlSlider->maxValue, 20.0f);
    EXPECT_EQ(m->_shopLvlSlider->value(), 0.0f);

    Pay(19);
    Run(0.5f);
    EXPECT_EQ(m->shopLevel, 1);
    EXPECT_EQ(m->_shopLvlSlider->value(), 19.0f);
    EXPECT_FALSE(m->panel_levelUp->activeSelf());

    Pay(1);
    Run(0.5f);
    EXPECT_EQ(m->shopLevel, 2);
    // The shared record follows the level-up at once, without waiting for a pause save.
    EXPECT_EQ(DataHandler::_shopLevel->shopLevel, 2);
    // The count starts again at each ordinary level-up while the need grows by the increment, from
    // 20 to 25.
    EXPECT_EQ(m->customersDealt, 0);
    EXPECT_EQ(m->customersToDeal, 25);
    EXPECT_EQ(m->_shopLvlSlider->maxValue, 25.0f);
    EXPECT_EQ(m->_shopLvlSlider->value(), 0.0f);
    EXPECT_EQ(m->text_shopLvl->text, "LEVEL 2");
    EXPECT_EQ(m->text_levelUpShopLevel->text, "LEVEL 2");
    EXPECT_TRUE(m->panel_levelUp->activeSelf());
    EXPECT_TRUE(m->panel_newLicense->activeSelf()) << "the second row brings a licence";
    EXPECT_FALSE(m->panel_newExpansion->activeSelf());
    EXPECT_FALSE(m->panel_noRewards->activeSelf());
    // The day's checkout count is separate from level progress, so levelling up does not reset it.
    EXPECT_EQ(PrefKeys::CheckoutsPerformed(), 20);

    m->KeepPlayingBtnClick();
    EXPECT_FALSE(m->panel_levelUp->activeSelf());
    EXPECT_FALSE(m->panel_newLicense->activeSelf());
}

TEST_F(ProgressionTest, TheLastLevelIsMaxForGood) {
    PrefKeys::CheckoutsPerformed(0);
    // The arguments are level, slider maximum, slider value, customers needed and customers dealt
    // with. This shop is one payment short of level 3, the last level in this test.
    DataHandler::_shopLevel = std::make_shared<ShopLevel>(2, 25.0f, 24, 25, 24);
    ShopLevelManager* m = MakeLevelManager(5, 3);
    m->SetUpShopLevel();
    EXPECT_EQ(m->text_shopLvl->text, "SHOP LVL 2");
    Pay(1);
    EXPECT_EQ(PrefKeys::IsShopMax(), 1);
    EXPECT_EQ(m->shopLevel, 3);
    EXPECT_EQ(m->text_shopLvl->text, "SHOP LVL MAX");
    EXPECT_EQ(m->text_levelUpShopLevel->text, "SHOP LVL MAX");
    // At the last level the slider no longer counts: it is fixed at 1 of 1, so it looks full.
    EXPECT_EQ(m->_shopLvlSlider->maxValue, 1.0f);
    EXPECT_EQ(m->_shopLvlSlider->value(), 1.0f);
    // Rewards come from the row at index level minus one, so reaching level 3 reads the third row.
    EXPECT_TRUE(m->panel_newExpansion->activeSelf()) << "the third row brings an expansion";
    EXPECT_FALSE(m->panel_newLicense->activeSelf());
    m->KeepPlayingBtnClick();

    Pay(3);
    Run(0.5f);
    // Reaching the last level does not reset the count: 24 saved, plus the payment that levelled
    // up, plus these 3, makes 28. The day's count started at 0 and so reads 4.
    EXPECT_EQ(m->customersDealt, 28);
    EXPECT_EQ(PrefKeys::CheckoutsPerformed(), 4);
    EXPECT_EQ(m->_shopLvlSlider->value(), 1.0f);
    EXPECT_FALSE(m->panel_levelUp->activeSelf());

    // A restart keeps the display at MAX whatever the record says.
    SaveDataHandler::a_OnSaveGameData.Raise();
    NewWorld();
    ShopLevelManager* again = MakeLevelManager(5, 3);
    again->SetUpShopLevel();
    EXPECT_EQ(again->text_shopLvl->text, "SHOP LVL MAX");
    EXPECT_EQ(again->shopLevel, 3);
}

TEST_F(ProgressionTest, PauseAfterSevenCustomersAtLevelTwoAndRestart) {
    DataHandler::_shopLevel = std::make_shared<ShopLevel>(2, 25.0f, 0, 25, 0);
    ShopLevelManager* m = MakeLevelManager(5);
    RunStartUp(2.0f);
    Pay(7);
    EXPECT_EQ(m->customersDealt, 7);
    // The pause save must carry the live progress, as the planted record still had 0 customers.
    SaveDataHandler::a_OnSaveGameData.Raise();
    auto saved = SaveIO::LoadRecord<ShopLevel>(FilePathContainer::GetSavePathForShopLevel(), DataHandler::_shopLevelKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->shopLevel, 2);
    EXPECT_EQ(saved->sliderMaxVal, 25.0f);
    EXPECT_EQ(saved->sliderCurrVal, 7);
    EXPECT_EQ(saved->totalCustomersToDeal, 25);
    EXPECT_EQ(saved->customersDealt, 7);

    NewWorld();
    ShopLevelManager* again = MakeLevelManager(5);
    RunStartUp(2.0f);
    EXPECT_EQ(again->text_shopLvl->text, "SHOP LVL 2");
    EXPECT_EQ(again->_shopLvlSlider->value(), 7.0f);
    EXPECT_EQ(again->_shopLvlSlider->maxValue, 25.0f);
}

TEST_F(ProgressionTest, PaymentsBeforeTheStartUpWaitAreCountedOnceTheLevelIsSetUp) {
    // One customer short of level 2, so the two early payments fall on either side of a level-up.
    DataHandler::_shopLevel = std::make_shared<ShopLevel>(1, 20.0f, 19, 20, 19);
    ShopLevelManager* m = MakeLevelManager(5);
    Run(0.5f);
    // The start-up wait is two seconds and only half a second has passed. The manager holds these
    // payments back, since counting them before the saved level is loaded would add them to the
    // wrong progress.
    Pay(2);
    EXPECT_FALSE(m->levelSetUp());
    EXPECT_EQ(m->pendingCustomers(), 2);
    EXPECT_EQ(m->shopLevel, 1);
    EXPECT_EQ(PrefKeys::CheckoutsPerformed(), 2) << "the day's count does not wait";
    // Completes the two seconds. The held payments are then applied in turn: the first makes 20 of
    // 20 and levels up, the second makes 1 of 25.
    RunStartUp(1.5f);
    ASSERT_TRUE(m->levelSetUp());
    EXPECT_EQ(m->pendingCustomers(), 0);
    EXPECT_EQ(m->shopLevel, 2) << "the first of them completed level 1";
    EXPECT_EQ(m->customersDealt, 1) << "the second counts towards level 2";
    EXPECT_EQ(m->customersToDeal, 25);
    EXPECT_TRUE(m->panel_levelUp->activeSelf());
    // Still 2, because the checkouts were counted when paid and applying the held payments must
    // not count them again.
    EXPECT_EQ(PrefKeys::CheckoutsPerformed(), 2);
}

TEST_F(ProgressionTest, APauseBeforeTheStartUpWaitSavesTheRealLevel) {
    DataHandler::_shopLevel = std::make_shared<ShopLevel>(4, 35.0f, 12, 35, 12);
    MakeLevelManager(5);
    // Stops short of the two-second wait, so the manager has not yet taken over the record. The
    // save must keep the loaded level 4 with 12 of 35, not write the values of a new game.
    Run(0.5f);
    SaveDataHandler::a_OnSaveGameData.Raise();
    auto saved = SaveIO::LoadRecord<ShopLevel>(FilePathContainer::GetSavePathForShopLevel(), DataHandler::_shopLevelKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->shopLevel, 4);
    EXPECT_EQ(saved->totalCustomersToDeal, 35);
    EXPECT_EQ(saved->customersDealt, 12);
}

TEST_F(ProgressionTest, TutorialSaleTargetOfTwo) {
    RaiseCounter steps(TutorialManager::a_OnTutorialStepComplete);
    PrefKeys::IsTutorialComplete(0);
    // The step has to be set before the manager is made and the target assigned, since SetUp
    // marked the tutorial as finished.
    PrefKeys::TutorialStep(StepNumber(TutorialStep::ServeTwoCustomers));
    ShopLevelManager* m = MakeLevelManager();
    m->SetUpShopLevel();
    m->AssignSaleTarget();
    EXPECT_TRUE(m->panel_saleTarget->activeSelf());
    EXPECT_EQ(m->text_saleTarget->text, "0 / 2");
    Pay(1);
    EXPECT_EQ(m->text_saleTarget->text, "1 / 2");
    // The step completes only when the target is reached, so the first of two customers changes
    // the text but raises nothing.
    EXPECT_EQ(steps.count, 0);
    Pay(1);
    EXPECT_EQ(m->text_saleTarget->text, "2 / 2");
    EXPECT_EQ(steps.count, 1);
}

}  // namespace
