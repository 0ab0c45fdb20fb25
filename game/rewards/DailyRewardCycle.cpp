/*
 * Works out which day's reward can be claimed from the last claimed day and its time, both kept in
 * preferences per instanceId. CheckRewards reads them and sets availableReward, 0 when nothing is
 * due; ClaimPrize announces that day through onClaimPrize, stores the claim and checks again. Time
 * is measured as now plus debugTime, and now moves on only in Start and TickTime.
 */
#include "game/rewards/DailyRewardCycle.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "game/model/PrefKeys.h"

using namespace std::chrono;

void DailyRewardCycle::Start() {
    now = clock();
    debugTime = hours(PrefKeys::DebugTime(instanceId));
    CheckRewards();
    onInitialize.Raise();
}

void DailyRewardCycle::TickTime() { now = clock(); }

std::string DailyRewardCycle::Key(std::string_view key) const { return PrefKeys::DailyRewardKey(key, instanceId); }

void DailyRewardCycle::CheckRewards() {
    const int count = static_cast<int>(rewards.size());
    lastReward = PrefKeys::LastReward(instanceId);
    if (lastReward < 0 || lastReward > count) {
        spdlog::warn("daily rewards: {} holds day {}, outside the {}-day cycle; reading no day claimed", Key("LastReward"),
                     lastReward, count);
        lastReward = 0;
    }
    const std::string stored = PrefKeys::LastRewardTime(instanceId);
    if (stored.empty()) {
        availableReward = 1;
        return;
    }
    const std::optional<TimePoint> parsed = RewardTime::Parse(stored);
    if (!parsed) {
        spdlog::error("daily rewards: {} holds \"{}\", not a claim time; reading it as never claimed",
                      Key("LastRewardTime"), stored);
        lastRewardTime = RewardTime::Earliest();
        lastReward = 0;
        availableReward = 1;
        return;
    }
    lastRewardTime = *parsed;
    // Whole hours divided by 24: 47 hours make 1 day, 48 make 2. A negative span has to become 0,
    // since -30 hours would give -1 and fall through to a reward being offered.
    const Ticks since = (now + debugTime) - lastRewardTime;
    // A clock set back before the claim has passed no day.
    const long long days = since < Ticks::zero() ? 0 : duration_cast<hours>(since).count() / 24;
    if (days == 0) {
        availableReward = 0;
    } else if (days >= 2 && resetPrize) {
        availableReward = 1;
        lastReward = 0;
    } else if (lastReward >= count) {
        // The last day was claimed: the cycle starts over.
        availableReward = 1;
        // Only the field goes back to 0; the stored day stays until ClaimPrize writes the next
        // one.
        lastReward = 0;
    } else {
        // A day or more later (with resetPrize off a missed day only delays the next one).
        availableReward = lastReward + 1;
    }
}

void DailyRewardCycle::ClaimPrize() {
    if (availableReward < 1) {
        spdlog::error("daily rewards: Error! The player is trying to claim the same reward twice.; nothing is paid");
        return;
    }
    const int day = availableReward;
    // Raised before anything is stored, so listeners still find this day in availableReward.
    onClaimPrize.Raise(day);
    spdlog::info("daily rewards: day {} claimed", day);
    // Carries debugTime because CheckRewards adds it to now. With 24 debug hours and a plain claim
    // time, the check at the end would see a full day passed and offer the next reward at once.
    const TimePoint at = now + debugTime;
    PrefKeys::LastReward(instanceId, day);
    PrefKeys::LastRewardTime(instanceId, RewardTime::Format(at, RewardTime::LocalOffset(at)));
    PrefKeys::DebugTime(instanceId, static_cast<int>(debugTime.count()));
    CheckRewards();
}

const DailyReward* DailyRewardCycle::GetReward(int day) const {
    // Days count from 1, so an availableReward of 0 gives null, as does a day past the cycle.
    if (day < 1 || day > static_cast<int>(rewards.size())) return nullptr;
    return &rewards[static_cast<std::size_t>(day - 1)];
}

DailyRewardCycle::Ticks DailyRewardCycle::GetTimeDifference() const {
    // Time left until the next day: claimed 5 hours ago without debug hours, -5 - 0 + 24 leaves 19
    // hours. It is zero or negative once CheckRewards counts a day.
    return (lastRewardTime - now) - duration_cast<Ticks>(debugTime) + duration_cast<Ticks>(hours(24));
}

void DailyRewardCycle::AddDebugHours(int h) { debugTime += hours(h); }

// Leaves availableReward and lastReward as they were; CheckRewards has to run to bring them up to
// date.
void DailyRewardCycle::ResetClaims() {
    PrefKeys::DeleteDailyRewardKeys(instanceId);
    debugTime = hours(0);
    lastRewardTime = RewardTime::Earliest();
}

PETSHOP_REFLECT(DailyReward) {
    t.Field("unitCash", &DailyReward::unitCash);
    t.Field("unitProfitToken", &DailyReward::unitProfitToken);
    t.Field("rewardCash", &DailyReward::rewardCash);
    t.Field("rewardProfitToken", &DailyReward::rewardProfitToken);
    t.Field("sprite", &DailyReward::sprite);
}

PETSHOP_REFLECT(DailyRewardCycle) {
    using C = DailyRewardCycle;
    t.Field("rewards", &C::rewards);
    t.Property("lastRewardTime", [](const C& c) { return RewardTime::Format(c.lastRewardTime, std::chrono::minutes(0)); });
    t.Field("availableReward", &C::availableReward);
    t.Field("lastReward", &C::lastReward);
    t.Field("keepOpen", &C::keepOpen);
    t.Field("resetPrize", &C::resetPrize);
    t.Property("debugTime", [](const C& c) { return static_cast<int>(c.debugTime.count()); },
               [](C& c, int h) { c.debugTime = std::chrono::hours(h); });
    t.Property("now", [](const C& c) { return RewardTime::Format(c.now, std::chrono::minutes(0)); });
    t.Field("instanceId", &C::instanceId);
    t.Property("timeLeft", [](const C& c) {
        return static_cast<double>(duration_cast<milliseconds>(c.GetTimeDifference()).count()) / 1000.0;
    });
    t.Op("ClaimPrize", &C::ClaimPrize);
    t.Op("CheckRewards", &C::CheckRewards);
    t.Op("AddDebugHours", &C::AddDebugHours);
}
