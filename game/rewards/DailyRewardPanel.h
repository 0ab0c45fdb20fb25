#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/scene/Prefab.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/rewards/DailyRewardCycle.h"
#include "game/rewards/DailyRewardTile.h"

// The daily-reward window: one tile a day of the cycle, the claim and its payout, the countdown to
// the next day, and the offer to double what was just claimed by watching a rewarded video.
class DailyRewardPanel : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> canvas;  // the whole window
    std::shared_ptr<engine::Prefab> dailyRewardPrefab;
    bool isDebug = false;
    engine::Ref<engine::GameObject> panelDebug;
    engine::Ref<engine::ui::Button> buttonAdvanceDay;
    engine::Ref<engine::ui::Button> buttonAdvanceHour;
    engine::Ref<engine::ui::Button> buttonReset;
    engine::Ref<engine::ui::Button> buttonReloadScene;
    engine::Ref<engine::GameObject> panelReward;
    engine::Ref<engine::ui::Text> textReward;
    engine::Ref<engine::ui::Image> imageReward;
    engine::Ref<engine::ui::Button> buttonCloseReward;
    engine::Ref<engine::ui::Button> buttonClaim;
    engine::Ref<engine::ui::Button> buttonCloseWindow;
    engine::Ref<engine::ui::Text> textTimeDue;
    engine::Ref<engine::ui::RectTransform> dailyRewardsGroup;
    engine::Ref<engine::ui::ScrollRect> scrollRect;
    engine::Ref<engine::GameObject> image_cash;
    engine::Ref<engine::GameObject> image_profitToken;
    engine::Ref<engine::GameObject> panel_doubleReward;
    engine::Ref<engine::ui::Text> text_cashDouble;
    engine::Ref<engine::ui::Text> text_profitTokenDouble;
    engine::Ref<engine::GameObject> panel_doubleRewardSuccess;
    engine::Ref<engine::ui::Text> text_doubleRewardSuccess;
    // The HUD button that opens the window; hidden until the tutorial is done.
    engine::Ref<engine::GameObject> buttonOpenWindow;

    float cash = 0.0f;    // of the reward just claimed
    int profitToken = 0;
    bool readyToClaim = false;
    std::vector<engine::Ref<DailyRewardTile>> dailyRewardsUI;
    engine::Ref<DailyRewardCycle> dailyRewards;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void OnClaimPrize(int day);
    void DoubleYourRewardPopup();
    void ShowRewardedVideo();
    void GiveDoubleReward();
    void DoubleRewardLaterBtnClick();
    void UpdateUI();

    // The HUD button: opens the window with the tiles up to date.
    void OpenWindow();
    void ClaimButtonClick();
    void CloseRewardButtonClick();
    void CloseWindowButtonClick();
    void AdvanceDay();
    void AdvanceHour();
    void ResetRewards();
    void ReloadScene();

private:
    void OnClockReady();
    void CheckTimeDifference();
    void ShowCanvas(bool on);
    bool clockReady_ = false;
    bool doublePaid_ = true;  // the double of the last claim has been paid (nothing claimed yet)
};
