#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "game/rewards/DailyReward.h"
#include "game/rewards/RewardTime.h"

// The daily-reward cycle: which day may be claimed now, given the last claim and its time in the
// preference store. A claim 24 hours or more after the previous one moves on to the next day.
class DailyRewardCycle : public engine::Behaviour {
public:
    using TimePoint = RewardTime::TimePoint;
    using Ticks = RewardTime::Ticks;

    std::vector<DailyReward> rewards;  // day d is rewards[d - 1]
    TimePoint lastRewardTime = RewardTime::Earliest();
    int availableReward = 0;  // 0: nothing to claim now
    int lastReward = 0;       // 0: none claimed
    bool keepOpen = false;    // open the window at start even with nothing to claim
    bool resetPrize = true;   // missing a day starts the cycle again at day 1
    engine::Event<int> onClaimPrize;
    std::chrono::hours debugTime{0};

    TimePoint now;            // the device clock, read at start and by TickTime
    int instanceId = 0;
    engine::Event<> onInitialize;  // the clock has been read and the cycle checked
    // The device clock; tests put their own in.
    std::function<TimePoint()> clock = RewardTime::DeviceNow;

    void Start() override;
    // Reads the clock again.
    void TickTime();

    void ClaimPrize();
    void CheckRewards();
    // Day `day` (1-based) of the cycle, or null outside it.
    const DailyReward* GetReward(int day) const;
    // Time left until the next claim.
    Ticks GetTimeDifference() const;
    // A preference key of this instance.
    std::string Key(std::string_view key) const;

    void AddDebugHours(int hours);
    // Forgets every claim (the debug panel's reset).
    void ResetClaims();
};
