#pragma once
#include <string>

// One day's reward of the daily-reward cycle, authored in the scene.
class DailyReward {
public:
    std::string unitCash;         // the word after the cash amount
    std::string unitProfitToken;  // the word after the token amount
    int rewardCash = 0;
    int rewardProfitToken = 0;
    std::string sprite;           // its picture
};
