/*
 * Runs the daily-reward window: it builds the day tiles, shows which day can be claimed, pays out
 * a claim and offers a doubled amount for a rewarded video. The cycle component decides what is
 * available; the panel asks it in UpdateUI and hears from it through two events, clock ready and
 * prize claimed. Once the clock is ready, Update ticks it and keeps the countdown going until
 * readyToClaim is set. A claim leaves its amounts in cash and profitToken, where the double offer
 * and its payout read them later.
 */
#include "game/rewards/DailyRewardPanel.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneManager.h"
#include "game/audio/AudioManager.h"
#include "game/hud/UIManager.h"
#include "game/model/PrefKeys.h"
#include "game/player/PanelFocus.h"
#include "game/services/AdsManager.h"
#include "game/services/Dispatcher.h"

namespace {

void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
void PopUpSound() {
    if (!AudioManager::a_OnPlayUI.empty()) AudioManager::a_OnPlayUI.Raise();
}
void ButtonClick() {
    if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
}
// Tells the HUD about money that is already stored: the callers write PrefKeys first, so a
// listener that reads the balance back gets the new one.
void MoneyGained(float cash, int tokens) {
    if (!UIManager::a_OnUpdateCashOnScreen.empty()) UIManager::a_OnUpdateCashOnScreen.Raise();
    if (!UIManager::a_OnShowCashAdded.empty()) UIManager::a_OnShowCashAdded.Raise(cash, false);
    if (!UIManager::a_OnUpdateProfitTokenOnScreen.empty()) UIManager::a_OnUpdateProfitTokenOnScreen.Raise();
    if (!UIManager::a_OnShowProfitTokenAdded.empty())
        UIManager::a_OnShowProfitTokenAdded.Raise(static_cast<float>(tokens));
}
template <class Fn>
void Bind(const engine::Ref<engine::ui::Button>& button, DailyRewardPanel* panel, Fn fn) {
    if (button) button->clicked.Add(panel, fn);
}

}  // namespace

// A cycle set beforehand is kept; otherwise the one on the same object is used. OnEnable
// subscribes to whatever cycle is set by then, so this has to run before it.
void DailyRewardPanel::Awake() {
    if (!dailyRewards) dailyRewards.Reset(gameObject()->GetComponent<DailyRewardCycle>());
    ShowCanvas(false);
}

void DailyRewardPanel::OnEnable() {
    if (DailyRewardCycle* cycle = dailyRewards.get()) {
        cycle->onClaimPrize.Add(this, &DailyRewardPanel::OnClaimPrize);
        cycle->onInitialize.Add(this, &DailyRewardPanel::OnClockReady);
    }
}

// Undoes both subscriptions of OnEnable, so enabling the panel again does not leave it subscribed
// twice, which would pay a claim twice.
void DailyRewardPanel::OnDisable() {
    if (DailyRewardCycle* cycle = dailyRewards.get()) {
        cycle->onClaimPrize.Remove(this, &DailyRewardPanel::OnClaimPrize);
        cycle->onInitialize.Remove(this, &DailyRewardPanel::OnClockReady);
    }
    // A panel disabled while its window is open would otherwise go on holding the focus that
    // ShowCanvas(true) took.
    if (world()) PanelFocus::SetPanelOpen(*world(), this, false);
}

// Makes the tiles and binds the buttons. It works whether this or OnClockReady runs first, as both
// call UpdateUI and the later call draws the finished tiles.
void DailyRewardPanel::Start() {
    DailyRewardCycle* cycle = dailyRewards.get();
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (cycle && dailyRewardPrefab && scenes && dailyRewardsGroup) {
        // Days count from 1, and from 1 to rewards.size() GetReward gives a reward and not null,
        // which is why its result is dereferenced unchecked below.
        for (int day = 1; day <= static_cast<int>(cycle->rewards.size()); ++day) {
            engine::GameObject* go = scenes->Instantiate(dailyRewardPrefab, dailyRewardsGroup->gameObject()->transform());
            DailyRewardTile* tile = go ? go->GetComponent<DailyRewardTile>() : nullptr;
            if (!tile) {
                spdlog::error("daily rewards: the tile template has no DailyRewardTile; day {} has no tile", day);
                continue;
            }
            go->transform()->SetLocalScale(glm::vec3(1.0f));
            go->name = fmt::format("Day {}", day);
            // Initialize writes the day and the reward into the tile, so both must be set before
            // it.
            tile->day = day;
            tile->reward = *cycle->GetReward(day);
            tile->Initialize();
            dailyRewardsUI.emplace_back(tile);
        }
    }
    SetShown(panelDebug, isDebug);
    Bind(buttonClaim, this, &DailyRewardPanel::ClaimButtonClick);
    Bind(buttonCloseReward, this, &DailyRewardPanel::CloseRewardButtonClick);
    Bind(buttonCloseWindow, this, &DailyRewardPanel::CloseWindowButtonClick);
    Bind(buttonAdvanceDay, this, &DailyRewardPanel::AdvanceDay);
    Bind(buttonAdvanceHour, this, &DailyRewardPanel::AdvanceHour);
    Bind(buttonReset, this, &DailyRewardPanel::ResetRewards);
    Bind(buttonReloadScene, this, &DailyRewardPanel::ReloadScene);
    // The tutorial shows the button when it completes; a game that starts after it shows it here.
    if (PrefKeys::IsTutorialComplete() == 1) SetShown(buttonOpenWindow, true);
    UpdateUI();
}

// From here on Update may tick the clock. UpdateUI goes first because it has the cycle check its
// rewards, and availableReward then decides whether the window opens by itself.
void DailyRewardPanel::OnClockReady() {
    DailyRewardCycle* cycle = dailyRewards.get();
    if (!cycle) return;
    clockReady_ = true;
    UpdateUI();
    // Not over the tutorial: a new player meets the window at the first start after it.
    if (PrefKeys::IsTutorialComplete() == 1 && (cycle->keepOpen || cycle->availableReward > 0)) ShowCanvas(true);
    CheckTimeDifference();
}

void DailyRewardPanel::Update() {
    if (!clockReady_) return;
    if (DailyRewardCycle* cycle = dailyRewards.get()) cycle->TickTime();
    CheckTimeDifference();
}

// Does nothing while a day is ready. Otherwise it writes the time left or, when none is left,
// calls UpdateUI. That sets readyToClaim again from what the cycle says, so if no day turns out to
// be available the flag drops back to false and the next frame tries again.
void DailyRewardPanel::CheckTimeDifference() {
    DailyRewardCycle* cycle = dailyRewards.get();
    if (readyToClaim || !cycle) return;
    const RewardTime::Ticks left = cycle->GetTimeDifference();
    if (left > RewardTime::Ticks::zero()) {
        if (textTimeDue)
            textTimeDue->text = fmt::format("Come Back in {} for your Next Reward", RewardTime::Countdown(left));
    } else {
        readyToClaim = true;
        UpdateUI();
    }
}

// Brings the tiles, the claim button and readyToClaim in line with the cycle. CheckRewards has to
// run first, as the comparisons below read the cycle's availableReward and lastReward.
void DailyRewardPanel::UpdateUI() {
    DailyRewardCycle* cycle = dailyRewards.get();
    if (!cycle) return;
    cycle->CheckRewards();
    bool available = false;
    for (auto& ref : dailyRewardsUI) {
        DailyRewardTile* tile = ref.get();
        if (!tile) continue;
        // With lastReward 2 and availableReward 3, days 1 and 2 come out claimed, day 3 available
        // and day 4 locked. An availableReward of 0 matches no tile, since days start at 1. This
        // test comes first, so a day that also meets the claimed test still shows as available.
        if (tile->day == cycle->availableReward) {
            tile->state = DailyRewardTile::Available;
            available = true;
        } else if (tile->day <= cycle->lastReward) {
            tile->state = DailyRewardTile::Claimed;
        } else {
            tile->state = DailyRewardTile::Locked;
        }
        tile->Refresh();
    }
    // Without tiles (not yet made) the cycle itself says whether a day is there to claim.
    if (dailyRewardsUI.empty()) available = cycle->availableReward > 0;
    if (buttonClaim) buttonClaim->gameObject()->SetActive(available);
    if (available && textTimeDue) textTimeDue->text = "You Can Claim Your Reward!";
    readyToClaim = available;
}

// Runs on the cycle's onClaimPrize event: shows the reward, adds it to the stored balances and
// sets up the double offer. A day outside the cycle has no reward and ends the call before
// anything is paid.
void DailyRewardPanel::OnClaimPrize(int day) {
    DailyRewardCycle* cycle = dailyRewards.get();
    const DailyReward* reward = cycle ? cycle->GetReward(day) : nullptr;
    if (!reward) return;
    PopUpSound();
    SetShown(panelReward, true);
    if (imageReward) imageReward->sprite = reward->sprite;
    if (textReward) {
        // With rewardCash below 1 only the unitCash text is shown. Otherwise 500, "Cash", 5 and
        // "Tokens" give "You got 500 Cash and 5 Tokens!".
        textReward->text = reward->rewardCash < 1
                               ? fmt::format("You got {}!", reward->unitCash)
                               : fmt::format("You got {} {} and {} {}!", reward->rewardCash, reward->unitCash,
                                             reward->rewardProfitToken, reward->unitProfitToken);
    }
    // Kept for the double offer, which follows when the reward popup is closed. Clearing
    // doublePaid_ allows one double payout for this claim.
    cash = static_cast<float>(reward->rewardCash);
    profitToken = reward->rewardProfitToken;
    doublePaid_ = false;
    PrefKeys::Cash(PrefKeys::Cash() + static_cast<float>(reward->rewardCash));
    PrefKeys::ProfitToken(PrefKeys::ProfitToken() + reward->rewardProfitToken);
    SetShown(image_cash, true);
    SetShown(image_profitToken, true);
    MoneyGained(static_cast<float>(reward->rewardCash), reward->rewardProfitToken);
}

void DailyRewardPanel::DoubleYourRewardPopup() {
    PopUpSound();
    if (text_cashDouble) text_cashDouble->text = fmt::format("{:.0f} x 2 = {:.0f}", cash, 2.0f * cash);
    if (text_profitTokenDouble)
        text_profitTokenDouble->text = fmt::format("{} x 2 = {}", profitToken, 2 * profitToken);
    SetShown(panel_doubleReward, true);
}

// Without internet it raises the generic panel with (true, false); with no ads manager or no video
// ready, with (false, true). Only a video that is shown can lead to GiveDoubleReward.
void DailyRewardPanel::ShowRewardedVideo() {
    if (!engine::Application::internetReachable) {
        AdsManager::a_ShowGenericPanel.Raise(true, false);
        return;
    }
    AdsManager* ads = AdsManager::instance.get();
    if (ads && ads->isRewardedVideoAvailable()) {
        ButtonClick();
        // The panel may be gone when the video ends, so the callback holds a Ref and checks it.
        engine::Ref<DailyRewardPanel> self(this);
        ads->ShowRewardedAD([self] {
            if (DailyRewardPanel* panel = self.get()) panel->GiveDoubleReward();
        });
    } else {
        AdsManager::a_ShowGenericPanel.Raise(false, true);
    }
}

// May run on the ads SDK's thread: only posts the payout.
void DailyRewardPanel::GiveDoubleReward() {
    Dispatcher::RunOnMainThread([self = engine::Ref<DailyRewardPanel>(this)] {
        DailyRewardPanel* panel = self.get();
        if (!panel) return;
        // One double per claim, however many videos end before the payout runs.
        if (panel->doublePaid_) return;
        // The test above and this line both run in the posted job on the main thread, so two
        // payouts cannot pass the test together and no lock is needed. The flag starts out true,
        // so nothing is paid before a first claim.
        panel->doublePaid_ = true;
        const float doubleCash = 2.0f * panel->cash;
        const int doubleTokens = 2 * panel->profitToken;
        PopUpSound();
        PrefKeys::Cash(PrefKeys::Cash() + doubleCash);
        PrefKeys::ProfitToken(PrefKeys::ProfitToken() + doubleTokens);
        SetShown(panel->panel_doubleReward, false);
        if (panel->text_doubleRewardSuccess)
            panel->text_doubleRewardSuccess->text =
                fmt::format("You got {:.0f} Cash and {} Profit Tokens!", doubleCash, doubleTokens);
        SetShown(panel->panel_doubleRewardSuccess, true);
        MoneyGained(doubleCash, doubleTokens);
    });
}

void DailyRewardPanel::DoubleRewardLaterBtnClick() {
    ButtonClick();
    SetShown(panel_doubleReward, false);
    ShowCanvas(false);
}

void DailyRewardPanel::OpenWindow() {
    ButtonClick();
    UpdateUI();
    CheckTimeDifference();
    ShowCanvas(true);
}

// The payout is not here but in OnClaimPrize, which listens to the cycle's event. UpdateUI has to
// come before CheckTimeDifference, which writes the countdown only while readyToClaim is false.
void DailyRewardPanel::ClaimButtonClick() {
    if (DailyRewardCycle* cycle = dailyRewards.get()) cycle->ClaimPrize();
    readyToClaim = false;
    UpdateUI();
    CheckTimeDifference();  // the countdown shows at once, not a frame later
    ButtonClick();
}

void DailyRewardPanel::CloseRewardButtonClick() {
    ButtonClick();
    SetShown(panelReward, false);
    DoubleYourRewardPopup();
}

void DailyRewardPanel::CloseWindowButtonClick() {
    ShowCanvas(false);
    ButtonClick();
}

void DailyRewardPanel::AdvanceDay() {
    if (DailyRewardCycle* cycle = dailyRewards.get()) cycle->AddDebugHours(24);
    UpdateUI();
}

void DailyRewardPanel::AdvanceHour() {
    if (DailyRewardCycle* cycle = dailyRewards.get()) cycle->AddDebugHours(1);
    UpdateUI();
}

// Does not redraw by itself. With readyToClaim cleared, the next CheckTimeDifference gets past its
// early return and calls UpdateUI if no time is left; with the flag still set it would return at
// once and the tiles would keep their old state.
void DailyRewardPanel::ResetRewards() {
    if (DailyRewardCycle* cycle = dailyRewards.get()) cycle->ResetClaims();
    readyToClaim = false;
}

void DailyRewardPanel::ReloadScene() {
    if (auto* scenes = world()->FindSystem<engine::scene::SceneManager>()) scenes->LoadScene(scenes->ActiveSceneName());
}

void DailyRewardPanel::ShowCanvas(bool on) {
    SetShown(canvas, on);
    // The open window wants the pointer, and the player stands still meanwhile.
    if (world()) PanelFocus::SetPanelOpen(*world(), this, on);
}

PETSHOP_REFLECT(DailyRewardPanel) {
    using P = DailyRewardPanel;
    t.Field("canvas", &P::canvas).Required();
    t.Field("dailyRewardPrefab", &P::dailyRewardPrefab);
    t.Field("isDebug", &P::isDebug);
    t.Field("panelDebug", &P::panelDebug).Required();
    t.Field("buttonAdvanceDay", &P::buttonAdvanceDay).Required();
    t.Field("buttonAdvanceHour", &P::buttonAdvanceHour).Required();
    t.Field("buttonReset", &P::buttonReset).Required();
    t.Field("buttonReloadScene", &P::buttonReloadScene).Required();
    t.Field("panelReward", &P::panelReward).Required();
    t.Field("textReward", &P::textReward).Required();
    t.Field("imageReward", &P::imageReward).Required();
    t.Field("buttonCloseReward", &P::buttonCloseReward).Required();
    t.Field("buttonClaim", &P::buttonClaim).Required();
    t.Field("buttonCloseWindow", &P::buttonCloseWindow).Required();
    t.Field("textTimeDue", &P::textTimeDue).Required();
    t.Field("dailyRewardsGroup", &P::dailyRewardsGroup).Required();
    t.Field("scrollRect", &P::scrollRect);
    t.Field("image_cash", &P::image_cash).Required();
    t.Field("image_profitToken", &P::image_profitToken).Required();
    t.Field("panel_doubleReward", &P::panel_doubleReward).Required();
    t.Field("text_cashDouble", &P::text_cashDouble).Required();
    t.Field("text_profitTokenDouble", &P::text_profitTokenDouble).Required();
    t.Field("panel_doubleRewardSuccess", &P::panel_doubleRewardSuccess).Required();
    t.Field("text_doubleRewardSuccess", &P::text_doubleRewardSuccess).Required();
    t.Field("buttonOpenWindow", &P::buttonOpenWindow).Required();
    t.Field("cash", &P::cash);
    t.Field("profitToken", &P::profitToken);
    t.Field("readyToClaim", &P::readyToClaim);
    t.Field("dailyRewardsUI", &P::dailyRewardsUI);
    t.Field("dailyRewards", &P::dailyRewards);
    t.Op("OnClaimPrize", &P::OnClaimPrize);
    t.Op("DoubleYourRewardPopup", &P::DoubleYourRewardPopup);
    // Start binds no button to this, to DoubleRewardLaterBtnClick or to OpenWindow; they are
    // registered here by name.
    t.Op("ShowRewardedVideo", &P::ShowRewardedVideo);
    t.Op("DoubleRewardLaterBtnClick", &P::DoubleRewardLaterBtnClick);
    t.Op("UpdateUI", &P::UpdateUI);
    t.Op("OpenWindow", &P::OpenWindow);
    t.Op("AdvanceDay", &P::AdvanceDay);
    t.Op("AdvanceHour", &P::AdvanceHour);
    t.Op("ResetRewards", &P::ResetRewards);
}
