/*
 * Fills in one day's tile and switches its look between available, locked and claimed. Neither
 * method is called from here: the owner sets day and reward before Initialize, and sets state
 * before each Refresh, since changing a field alone does not alter what is on screen.
 */
#include "game/rewards/DailyRewardTile.h"

#include <fmt/format.h>

#include "engine/reflect/Reflect.h"

namespace {
void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

void DailyRewardTile::Initialize() {
    if (textDay) textDay->text = fmt::format("Day {}", day);
    if (textReward) {
        // With 500 cash, unit "Cash" and 5 tokens the text is "500 Cash" if showRewardName is set,
        // else "500 + 5". Cash below 1 leaves just the unitCash text.
        if (reward.rewardCash < 1) textReward->text = reward.unitCash;
        else if (showRewardName) textReward->text = fmt::format("{} {}", reward.rewardCash, reward.unitCash);
        else textReward->text = fmt::format("{} + {}", reward.rewardCash, reward.rewardProfitToken);
    }
    if (imageReward) imageReward->sprite = reward.sprite;
}

void DailyRewardTile::Refresh() {
    // Each case also hides the other two images, so the tile may go from one state to another in
    // any order.
    switch (state) {
        case Available:
            SetShown(lockedImage, false);
            SetShown(claimedImage, false);
            SetShown(availableImage, true);
            break;
        case Locked:
            SetShown(availableImage, false);
            SetShown(claimedImage, false);
            SetShown(lockedImage, true);
            break;
        case Claimed:
            SetShown(availableImage, false);
            SetShown(lockedImage, false);
            SetShown(claimedImage, true);
            break;
    }
    // Available and locked days share the unclaimed colour.
    if (imageRewardBackground) imageRewardBackground->color = state == Claimed ? colorClaimed : colorUnclaimed;
}

PETSHOP_REFLECT(DailyRewardTile) {
    using T = DailyRewardTile;
    t.Field("showRewardName", &T::showRewardName);
    t.Field("textDay", &T::textDay).Required();
    t.Field("textReward", &T::textReward).Required();
    t.Field("imageRewardBackground", &T::imageRewardBackground);
    t.Field("imageReward", &T::imageReward).Required();
    t.Field("claimedImage", &T::claimedImage).Required();
    t.Field("availableImage", &T::availableImage).Required();
    t.Field("lockedImage", &T::lockedImage).Required();
    t.Field("colorUnclaimed", &T::colorUnclaimed);
    t.Field("colorClaimed", &T::colorClaimed);
    t.Field("day", &T::day);
    t.Field("reward", &T::reward);
    t.Field("state", &T::state);
}
