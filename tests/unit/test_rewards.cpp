// Gift boxes and daily rewards: which box a payout collects and when it comes back; claim times in
// their stored form, which day of the cycle may be claimed after how long, what a claim writes, and
// what the window pays for a claim and for its double.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/hud/UIManager.h"
#include "game/model/PrefKeys.h"
#include "game/rewards/DailyRewardCycle.h"
#include "game/rewards/DailyRewardPanel.h"
#include "game/rewards/GiftBox.h"
#include "game/rewards/RewardTime.h"
#include "game/services/Dispatcher.h"
#include "game/tutorial/TutorialManager.h"
#include "engine/physics/Collider.h"

using namespace std::chrono;
using RewardTime::Ticks;
using RewardTime::TimePoint;

namespace {

// 2026-03-10 12:00:00 UTC
const TimePoint kClaim = TimePoint(sys_days(year(2026) / March / 10)) + hours(12);

TEST(RewardTime, TheRoundTripFormReadsBackOnlyWhenWhole) {
    // A tick is 100 ns, hence seven decimals: 1234567 ticks are 0.1234567 s. The instant is
    // written as local time, so 12:00 UTC at +60 minutes reads 13:00 with +01:00 behind it.
    EXPECT_EQ(RewardTime::Format(kClaim + Ticks(1234567), minutes(60)), "2026-03-10T13:00:00.1234567+01:00");
    EXPECT_EQ(RewardTime::Format(kClaim, minutes(-330)), "2026-03-10T06:30:00.0000000-05:30");
    for (int offset : {0, 60, -330, 840}) {
        SCOPED_TRACE(offset);
        // 987654321 ticks are 98.7654321 s, so the time carries into the next minute as
        // 12:01:38.7654321 and the round trip has to keep each digit.
        const TimePoint t = kClaim + Ticks(987654321);
        EXPECT_EQ(RewardTime::Parse(RewardTime::Format(t, minutes(offset))), t);
    }
    EXPECT_EQ(RewardTime::Parse("2026-03-10T12:00:00.0000000Z"), kClaim);
    // The offset is taken off again when reading: 14:00 at +02:00 is the same instant as 12:00
    // UTC.
    EXPECT_EQ(RewardTime::Parse("2026-03-10T14:00:00.0000000+02:00"), kClaim);
    EXPECT_EQ(RewardTime::Parse("0001-01-01T00:00:00.0000000Z"), RewardTime::Earliest());
    // Each string breaks the form in its own way: nothing at all, plain words, no zone, no
    // fraction, six decimals, a 30th of February, hour 24, a trailing space, a space for the T,
    // and an offset of 15 hours, where 14 (840 minutes) was accepted above.
    for (const char* bad : {"", "yesterday", "2026-03-10T12:00:00.0000000", "2026-03-10T12:00:00Z",
                            "2026-03-10T12:00:00.000000Z", "2026-02-30T12:00:00.0000000Z", "2026-03-10T24:00:00.0000000Z",
                            "2026-03-10T12:00:00.0000000Z ", "2026-03-10 12:00:00.0000000Z", "2026-03-10T12:00:00.0000000+15:00"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RewardTime::Parse(bad), std::nullopt);
    }
    // Part of a second rounds up: 23:04:05.2 shows as 23:04:06. Hours run on past a day rather
    // than wrapping, and a negative time shows as zero.
    EXPECT_EQ(RewardTime::Countdown(hours(23) + minutes(4) + seconds(5) + milliseconds(200)), "23:04:06");
    EXPECT_EQ(RewardTime::Countdown(hours(53)), "53:00:00");
    EXPECT_EQ(RewardTime::Countdown(-hours(2)), "00:00:00");
}

class CycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        prefs_ = StartGameSandbox(tmp_.path());
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        cycle_ = world_->CreateObject("Daily Rewards")->AddComponent<DailyRewardCycle>();
        // The length of this list is the length of the cycle: with seven entries, day 1 follows
        // day 7, and a stored day 9 belongs to no entry.
        for (int day = 1; day <= 7; ++day) cycle_->rewards.push_back(DailyReward{"Cash", "Profit Tokens", 100 * day, day, ""});
    }
    void TearDown() override {
        // The world goes first, while it is still the current one and the preferences are still
        // there, so whatever its objects do on the way out finds both.
        world_.reset();
        engine::World::SetCurrent(nullptr);
        EndGameSandbox(prefs_);
    }
    // The cycle as the window finds it at `now`, with nothing or a claim of `day` stored.
    void Stored(std::optional<int> day, std::optional<std::string> time) {
        // Starting from an empty store keeps a claim from the previous case out, and makes nullopt
        // mean a missing key rather than a stored zero.
        prefs_->DeleteAll();
        // Given a value, the PrefKeys function stores it; without one it reads. The first argument
        // is the instance id, and 0 is the id the cycle under test has by default.
        if (day) PrefKeys::LastReward(0, *day);
        if (time) PrefKeys::LastRewardTime(0, *time);
    }

    TempDir tmp_{"petshop-rewards"};
    std::unique_ptr<engine::storage::PreferenceStore> prefs_;
    std::unique_ptr<engine::World> world_;
    DailyRewardCycle* cycle_ = nullptr;
};

// Runs CheckRewards against a stored claim and a clock moved by a number of hours. An available
// day of 0 means nothing may be claimed yet, and a last day of 0 means the cycle starts from its
// beginning.
TEST_F(CycleTest, TheDayThatMayBeClaimedFollowsTheTimeSinceTheLastClaim) {
    const std::string claimed = RewardTime::Format(kClaim, minutes(60));
    struct Case {
        const char* what;
        std::optional<int> lastDay;
        std::optional<std::string> lastTime;
        // Added to the claim time to make the current time; a negative value stands for a clock
        // that was set back.
        hours later;
        // Decides what a long gap does. 50 h after day 3, true starts over at day 1 with the last
        // day back at 0, and false goes on to day 4.
        bool resetPrize;
        int available;
        int last;
    };
    const Case cases[] = {
        {"first claim ever", std::nullopt, std::nullopt, hours(0), true, 1, 0},
        {"the same day", 1, claimed, hours(10), true, 0, 1},
        {"30 h later: the next day", 1, claimed, hours(30), true, 2, 1},
        {"exactly 24 h later", 3, claimed, hours(24), true, 4, 3},
        {"50 h later, restarting", 3, claimed, hours(50), true, 1, 0},
        {"50 h later, carrying on", 3, claimed, hours(50), false, 4, 3},
        {"a week away, carrying on", 5, claimed, hours(24 * 7 + 3), false, 6, 5},
        {"after the last day", 7, claimed, hours(30), true, 1, 0},
        {"long after the last day, carrying on", 7, claimed, hours(80), false, 1, 0},
        {"clock set back a day", 2, claimed, hours(-30), true, 0, 2},
        {"clock set back a week, carrying on", 2, claimed, hours(-24 * 7), false, 0, 2},
        {"a time that is no time", 4, std::string("last Tuesday"), hours(30), true, 1, 0},
        {"a day outside the cycle", 9, claimed, hours(30), true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so the count below covers this case's messages alone.
        CapturedLog log;
        Stored(c.lastDay, c.lastTime);
        cycle_->resetPrize = c.resetPrize;
        cycle_->now = kClaim + c.later;
        cycle_->CheckRewards();
        EXPECT_EQ(cycle_->availableReward, c.available);
        EXPECT_EQ(cycle_->lastReward, c.last);
        // A stored time that cannot be read is logged once and treated as no claim, so the stored
        // day 4 does not lead to day 5 but back to day 1.
        if (c.lastTime && !RewardTime::Parse(*c.lastTime)) {
            EXPECT_EQ(log.Count({"daily rewards:", "LastRewardTime", "never claimed"}), 1);
        }
        if (c.available == 0) {
            // Nothing to claim: the countdown says how long until there is, never less than nothing.
            const Ticks left = cycle_->GetTimeDifference();
            EXPECT_GT(left, Ticks::zero());
            // The wait is measured from the stored claim: 10 h later leaves 14 h, and a clock set
            // back by 30 h leaves 54 h, so setting it back lengthens the wait.
            EXPECT_EQ(left, hours(24) - c.later);
        }
    }
}

TEST_F(CycleTest, AClaimIsStoredAndASecondOneIsRefused) {
    int raised = 0, raisedDay = 0;
    cycle_->onClaimPrize.Add(this, [&](int day) { ++raised, raisedDay = day; });
    PrefKeys::LastReward(0, 2);
    PrefKeys::LastRewardTime(0, RewardTime::Format(kClaim, minutes(0)));
    // 20 h alone would be too early. With the 6 h offset the cycle sees 26 h since day 2 was
    // claimed, which makes day 3 available.
    cycle_->now = kClaim + hours(20);
    cycle_->debugTime = hours(6);  // the debug panel's offset counts as time passed
    cycle_->CheckRewards();
    ASSERT_EQ(cycle_->availableReward, 3);

    cycle_->ClaimPrize();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(raisedDay, 3);
    EXPECT_EQ(PrefKeys::LastReward(0), 3);
    // The stored time includes the offset, 20 + 6 = 26 h after the earlier claim. The offset
    // itself is stored too, as a whole number of hours.
    EXPECT_EQ(RewardTime::Parse(PrefKeys::LastRewardTime(0)), kClaim + hours(26));
    EXPECT_EQ(PrefKeys::DebugTime(0), 6);
    EXPECT_EQ(cycle_->availableReward, 0);
    // The countdown uses the same shifted clock as the stored time, so right after a claim it
    // shows a full 24 h.
    EXPECT_EQ(cycle_->GetTimeDifference(), hours(24));

    CapturedLog log;
    // The refused claim is logged, raises no event and leaves the stored day at 3.
    cycle_->ClaimPrize();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(log.Count({"Error! The player is trying to claim the same reward twice."}), 1);
    EXPECT_EQ(PrefKeys::LastReward(0), 3);
}

TEST_F(CycleTest, AnotherInstanceKeepsItsOwnKeys) {
    PrefKeys::LastReward(0, 5);
    // Any id but 0 is added to the key names, as in LastReward_3, while instance 0 uses the bare
    // names. It has to be set before CheckRewards, which reads the stored claim.
    cycle_->instanceId = 3;
    cycle_->now = kClaim;
    cycle_->debugTime = hours(2);
    cycle_->CheckRewards();
    EXPECT_EQ(cycle_->availableReward, 1);  // instance 0's claim is not its own
    cycle_->ClaimPrize();
    EXPECT_EQ(prefs_->GetInt("LastReward_3"), 1);
    EXPECT_EQ(RewardTime::Parse(prefs_->GetString("LastRewardTime_3")), kClaim + hours(2));
    EXPECT_EQ(prefs_->GetInt("DebugTime_3"), 2);
    EXPECT_EQ(prefs_->GetInt("LastReward"), 5);
    // Only LastReward was stored for instance 0, so the bare time and offset keys would exist now
    // only if instance 3 had written to the wrong place.
    EXPECT_FALSE(prefs_->HasKey("LastRewardTime"));
    EXPECT_FALSE(prefs_->HasKey("DebugTime"));

    // Removes the day and time of this instance alone; the claim of instance 0 is still there
    // afterwards.
    cycle_->ResetClaims();
    EXPECT_FALSE(prefs_->HasKey("LastReward_3"));
    EXPECT_FALSE(prefs_->HasKey("LastRewardTime_3"));
    EXPECT_EQ(prefs_->GetInt("LastReward"), 5);
}

// The shipped window, its clock held at `now_`.
class DailyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        prefs_ = StartGameSandbox(tmp_.path());
        PrefKeys::IsTutorialComplete(1);
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        auto& scenes = world_->GetSystem<engine::scene::SceneManager>();
        root_ = scenes.Instantiate("player/DailyReward");
        // A fatal failure in SetUp keeps the test body from running, so the tests may use root_
        // and its components without checking them again.
        ASSERT_TRUE(scenes.LastErrors().empty());
        ASSERT_NE(root_, nullptr);
        panel_ = root_->GetComponent<DailyRewardPanel>();
        cycle_ = root_->GetComponent<DailyRewardCycle>();
        // The window asks this function for the time, so a test moves the clock by assigning now_.
        // It is set before the first step, so the window opens against kClaim.
        cycle_->clock = [this] { return now_; };
        // The amounts are summed, not just remembered, so an announcement made twice for one
        // payout would show in the total.
        UIManager::a_OnShowCashAdded.Add(this, [this](float v, bool) { cashFlash_ += v; });
        UIManager::a_OnShowProfitTokenAdded.Add(this, [this](float v) { tokenFlash_ += v; });
        // The first frame lets the window start up and look at the stored claim; after it the
        // tests expect it to be open.
        world_->Step(1.0f / 60);
    }
    void TearDown() override {
        // These events are static and outlive the fixture, while the handlers hold a pointer to
        // it, so they must be removed before it goes.
        UIManager::a_OnShowCashAdded.Remove(this);
        UIManager::a_OnShowProfitTokenAdded.Remove(this);
        world_.reset();
        engine::World::SetCurrent(nullptr);
        // Runs whatever is still queued, so that no payout posted by this test is left over for
        // the next one.
        Dispatcher::RunPosted();
        EndGameSandbox(prefs_);
    }
    static std::string TextOf(const engine::Ref<engine::ui::Text>& t) { return t ? t->text : "<none>"; }

    TempDir tmp_{"petshop-daily"};
    std::unique_ptr<engine::storage::PreferenceStore> prefs_;
    std::unique_ptr<engine::World> world_;
    engine::GameObject* root_ = nullptr;
    DailyRewardPanel* panel_ = nullptr;
    DailyRewardCycle* cycle_ = nullptr;
    TimePoint now_ = kClaim;
    float cashFlash_ = 0.0f, tokenFlash_ = 0.0f;
};

TEST_F(DailyWindowTest, AClaimPaysItsDayOnceAndTheVideoPaysTwiceThatOnTop) {
    // Asserted, not just expected, because the tiles are indexed below.
    ASSERT_EQ(panel_->dailyRewardsUI.size(), 7u);
    EXPECT_TRUE(panel_->canvas->activeSelf());  // day 1 is there: the window opens by itself
    EXPECT_EQ(panel_->dailyRewardsUI[0]->state, DailyRewardTile::Available);
    EXPECT_EQ(panel_->dailyRewardsUI[1]->state, DailyRewardTile::Locked);
    const float cash = PrefKeys::Cash();
    const int tokens = PrefKeys::ProfitToken();

    // Day 1 pays 100 cash and 1 token. The amounts are stored at once, announced once each, and
    // worded with a singular "Token".
    panel_->buttonClaim->Click();
    EXPECT_FLOAT_EQ(PrefKeys::Cash(), cash + 100);
    EXPECT_EQ(PrefKeys::ProfitToken(), tokens + 1);
    EXPECT_FLOAT_EQ(cashFlash_, 100);
    EXPECT_FLOAT_EQ(tokenFlash_, 1);
    EXPECT_EQ(TextOf(panel_->textReward), "You got 100 Cash and 1 Profit Token!");
    EXPECT_EQ(panel_->dailyRewardsUI[0]->state, DailyRewardTile::Claimed);
    EXPECT_FALSE(panel_->buttonClaim->gameObject()->activeSelf());

    // Claiming again (a second press, a script) pays nothing.
    panel_->ClaimButtonClick();
    EXPECT_FLOAT_EQ(PrefKeys::Cash(), cash + 100);

    // Closing the reward message brings up the offer to double it. The doubled amount is paid in
    // addition: 200 on top of the 100 already paid makes 300 in all.
    panel_->buttonCloseReward->Click();
    EXPECT_TRUE(panel_->panel_doubleReward->activeSelf());
    EXPECT_EQ(TextOf(panel_->text_cashDouble), "100 x 2 = 200");
    EXPECT_EQ(TextOf(panel_->text_profitTokenDouble), "1 x 2 = 2");

    // The video's reward comes in (twice, from a network that repeats itself): one payout.
    panel_->GiveDoubleReward();
    panel_->GiveDoubleReward();
    EXPECT_FLOAT_EQ(PrefKeys::Cash(), cash + 100);  // not before the frame loop runs it
    // The payout is queued, not made inside GiveDoubleReward, so the test does the frame loop's
    // work here: one step, then the posted calls.
    world_->Step(1.0f / 60);
    Dispatcher::RunPosted();
    EXPECT_FLOAT_EQ(PrefKeys::Cash(), cash + 300);
    EXPECT_EQ(PrefKeys::ProfitToken(), tokens + 3);
    EXPECT_FALSE(panel_->panel_doubleReward->activeSelf());
    EXPECT_TRUE(panel_->panel_doubleRewardSuccess->activeSelf());
    EXPECT_EQ(TextOf(panel_->text_doubleRewardSuccess), "You got 200 Cash and 2 Profit Tokens!");

    // Later in the day: a countdown; a day on, day 2.
    now_ = kClaim + hours(3);
    world_->Step(1.0f / 60);
    EXPECT_EQ(TextOf(panel_->textTimeDue), "Come Back in 21:00:00 for your Next Reward");
    // The wait ends at exactly 24 h. Just stepping the world is enough for the open window to
    // notice it and turn the second tile to Available.
    now_ = kClaim + hours(24);
    world_->Step(1.0f / 60);
    EXPECT_TRUE(panel_->readyToClaim);
    EXPECT_EQ(TextOf(panel_->textTimeDue), "You Can Claim Your Reward!");
    EXPECT_EQ(panel_->dailyRewardsUI[1]->state, DailyRewardTile::Available);
}

}  // namespace

namespace {

// Two boxes as the shop has them: a hidden model, a switched-off trigger, a part that spins.
class GiftBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path().empty());
        prefs_ = StartGameSandbox(tmp_.path());
        world_ = std::make_unique<engine::World>();
        engine::World::SetCurrent(world_.get());
        // Adding the flag counts only the calls that open the offer; closing it adds 0.
        UIManager::a_OnToggleGBRewardPanel.Add(this, [this](bool on) { offers_ += on; });
        player_ = world_->CreateObject("Player")->AddComponent<engine::BoxCollider>();
        // The tag is what tells this collider from the customer's, which is otherwise set up the
        // same way.
        player_->gameObject()->tag = "Player";
        stranger_ = world_->CreateObject("Customer")->AddComponent<engine::BoxCollider>();
    }
    void TearDown() override {
        UIManager::a_OnToggleGBRewardPanel.Remove(this);
        // The whole event is cleared, not one handler: the fixture adds none itself, and anything
        // left from this test's boxes must not be reached by the next test's Invoke.
        UIManager::a_OnGiftBoxReward.Clear();
        world_.reset();
        engine::World::SetCurrent(nullptr);
        EndGameSandbox(prefs_);
    }
    // Builds a box that starts out hidden, with its trigger off, so it becomes an offer only once
    // GiftBox switches both on. The references are filled before the first step runs the
    // component. The delay is in seconds of game time.
    GiftBox* Box(float delay) {
        engine::GameObject* go = world_->CreateObject("Gift Box");
        auto* trigger = go->AddComponent<engine::BoxCollider>();
        trigger->isTrigger = true;
        trigger->SetEnabled(false);
        engine::GameObject* model = world_->CreateObject("Box", go->transform());
        model->SetActive(false);
        auto* box = go->AddComponent<GiftBox>();
        box->_root.Reset(model);
        box->_collider.Reset(trigger);
        box->tweenTransform.Reset(world_->CreateObject("Spin", model->transform()));
        box->_delay = delay;
        return box;
    }
    // Both parts have to be on; a visible box that cannot be walked into does not count as
    // offered.
    static bool Offered(const GiftBox* b) { return b->_root->activeSelf() && b->_collider->enabled(); }
    void Run(float seconds) {
        // Adding 1/60 repeatedly is not exact in floating point; the small margin keeps the
        // rounding from adding a frame. Run(0.1f) makes 6 steps.
        for (float t = 0; t < seconds - 1e-4f; t += 1.0f / 60) world_->Step(1.0f / 60);
    }

    TempDir tmp_{"petshop-giftbox"};
    std::unique_ptr<engine::storage::PreferenceStore> prefs_;
    std::unique_ptr<engine::World> world_;
    engine::BoxCollider* player_ = nullptr;
    engine::BoxCollider* stranger_ = nullptr;
    int offers_ = 0;
};

// Follows two boxes from hidden to offered to collected and back. Walking into a box only opens
// the offer and remembers that box in a slot all boxes share; the reward event then collects the
// remembered one.
TEST_F(GiftBoxTest, TheLastBoxWalkedIntoIsCollectedAndComesBackAfterItsDelayInGameTime) {
    GiftBox* a = Box(2.0f);
    GiftBox* b = Box(2.0f);
    Run(0.1f);
    EXPECT_FALSE(Offered(a));  // the tutorial is not done
    // Stands in for the tutorial reaching its gift box step; one raise brings out both boxes.
    TutorialManager::a_OnShowGiftBoxes.Raise();
    EXPECT_TRUE(Offered(a));
    EXPECT_TRUE(Offered(b));

    a->OnTriggerEnter(stranger_);
    EXPECT_EQ(offers_, 0);
    // Each entry opens an offer, and the second replaces the first in the slot, so the reward
    // below takes b and leaves a on offer.
    a->OnTriggerEnter(player_);
    b->OnTriggerEnter(player_);
    EXPECT_EQ(offers_, 2);
    UIManager::a_OnGiftBoxReward.Invoke();
    EXPECT_TRUE(Offered(a));
    EXPECT_FALSE(b->_root->activeSelf());
    EXPECT_FALSE(b->_collider->enabled());
    EXPECT_TRUE(b->startTimerFlag);

    // Half speed: two seconds of game time take four.
    engine::Time::timeScale = 0.5f;
    // 3.8 s at half speed are 1.9 s of game time, short of the 2 s delay. The next 0.3 s bring it
    // to 2.05 s, and the box returns.
    Run(3.8f);
    EXPECT_FALSE(Offered(b));
    Run(0.3f);
    EXPECT_TRUE(Offered(b));
    EXPECT_FALSE(b->startTimerFlag);
    // The timer is back at zero, so the next collection waits for the full delay again.
    EXPECT_EQ(b->_timer, 0.0f);

    // The slot still names b until another box is walked into.
    UIManager::a_OnGiftBoxReward.Invoke();
    EXPECT_FALSE(Offered(b));
    EXPECT_TRUE(Offered(a));
}

}  // namespace
