// UIManager's rewarded-video offers (video for cash, for a gift box's cash, for a profit token)
// and the tap-here pointer at the checkout.
#include "game/hud/UIManager.h"

#include "engine/core/Application.h"
#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/model/PrefKeys.h"
#include "game/services/AdsManager.h"
#include "game/services/Dispatcher.h"

namespace {

constexpr float kVideoCash = 100.0f;
constexpr int kVideoTokens = 1;

// An unset panel is skipped, so a missing one costs only its own display and the payout around it
// still runs.
void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
void PopUpSound() {
    if (!AudioManager::a_OnPlayUI.empty()) AudioManager::a_OnPlayUI.Raise();
}
// The money texts are redrawn by whoever draws them; the flash shows what was gained.
void CashGained(float amount) {
    // The stored sum is written before the events go out, because the redraw reads the stored key:
    // raised first, it would draw the old amount. With 250 stored and 100 gained, the key already
    // holds 350 when the texts are redrawn.
    PrefKeys::Cash(PrefKeys::Cash() + amount);
    if (!UIManager::a_OnUpdateCashOnScreen.empty()) UIManager::a_OnUpdateCashOnScreen.Raise();
    if (!UIManager::a_OnShowCashAdded.empty()) UIManager::a_OnShowCashAdded.Raise(amount, false);
}

}  // namespace

void UIManager::ToggleGetCash(bool value) {
    PopUpSound();
    SetShown(panel_getCash, value);
}

void UIManager::ToggleGetProfitCoins(bool value) {
    PopUpSound();
    SetShown(panel_getProfitCoins, value);
}

void UIManager::TogglePanelGBReward(bool value) {
    PopUpSound();
    SetShown(panel_giftBoxRewardedVideo, value);
}

// The three offers differ only in the payout method they hand over; WatchVideo calls it on this
// manager once the video has earned its reward.
void UIManager::WatchVideoToGetCash() { WatchVideo(&UIManager::GiveCash); }
void UIManager::WatchVideoToGetGiftBoxCash() { WatchVideo(&UIManager::GiveGiftBoxCash); }
void UIManager::WatchVideoToGetProfitCoins() { WatchVideo(&UIManager::GiveProfitTokens); }

void UIManager::WatchVideo(void (UIManager::*reward)()) {
    // The connection is checked before the ads manager is asked for anything. The panel gets
    // (true, false) when offline and (false, true) when no video is ready; on both paths nothing
    // is paid and the offer panel stays as it was.
    if (!engine::Application::internetReachable) {
        AdsManager::a_ShowGenericPanel.Raise(true, false);
        return;
    }
    AdsManager* ads = AdsManager::instance.get();
    if (ads && ads->isRewardedVideoAvailable()) {
        if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
        // The video outlasts this call, so the callback keeps a Ref and looks the manager up again
        // when it runs. If that yields nothing, no payout is started.
        engine::Ref<UIManager> self(this);
        ads->ShowRewardedAD([self, reward] {
            if (UIManager* ui = self.get()) (ui->*reward)();
        });
    } else {
        AdsManager::a_ShowGenericPanel.Raise(false, true);
    }
}

void UIManager::GiveCash() {
    Dispatcher::RunOnMainThread([self = engine::Ref<UIManager>(this)] {
        // Tested again on the main thread, since the HUD can go away between the posting and the
        // running; then neither the stored money nor a panel is touched.
        if (!self) return;
        // Closing through the toggle also plays the pop-up sound, so the reward panel shown below
        // needs none of its own.
        self->ToggleGetCash(false);
        CashGained(kVideoCash);
        SetShown(self->panel_cashReward, true);
    });
}

void UIManager::GiveGiftBoxCash() {
    Dispatcher::RunOnMainThread([self = engine::Ref<UIManager>(this)] {
        if (!self) return;
        PopUpSound();
        CashGained(kVideoCash);
        SetShown(self->panel_giftBoxRewardedVideo, false);
        SetShown(self->panel_giftBoxRewardSuccess, true);
        // Comes last, so the gift box that hears it finds the cash already stored and the panels
        // already swapped.
        a_OnGiftBoxReward.Invoke();
    });
}

void UIManager::GiveProfitTokens() {
    Dispatcher::RunOnMainThread([self = engine::Ref<UIManager>(this)] {
        if (!self) return;
        self->ToggleGetProfitCoins(false);
        // Same order as for cash: the key first, then the redraw that reads it. With 4 tokens
        // stored it becomes 5, and the flash shows the 1 gained.
        PrefKeys::ProfitToken(PrefKeys::ProfitToken() + kVideoTokens);
        if (!a_OnUpdateProfitTokenOnScreen.empty()) a_OnUpdateProfitTokenOnScreen.Raise();
        if (!a_OnShowProfitTokenAdded.empty()) a_OnShowProfitTokenAdded.Raise(static_cast<float>(kVideoTokens));
        SetShown(self->panel_profitCoinsReward, true);
    });
}

// Adds to UIManager's registration: the offer panels, the pointer and their operations.
PETSHOP_REFLECT(UIManager) {
    t.Field("panel_getCash", &UIManager::panel_getCash).Required();
    t.Field("panel_cashReward", &UIManager::panel_cashReward).Required();
    t.Field("panel_getProfitCoins", &UIManager::panel_getProfitCoins).Required();
    t.Field("panel_profitCoinsReward", &UIManager::panel_profitCoinsReward).Required();
    t.Field("panel_giftBoxRewardedVideo", &UIManager::panel_giftBoxRewardedVideo).Required();
    t.Field("panel_giftBoxRewardSuccess", &UIManager::panel_giftBoxRewardSuccess).Required();
    t.Op("ToggleGetCash", &UIManager::ToggleGetCash);
    t.Op("ToggleGetProfitCoins", &UIManager::ToggleGetProfitCoins);
    t.Op("TogglePanelGBReward", &UIManager::TogglePanelGBReward);
    t.Op("WatchVideoToGetCash", &UIManager::WatchVideoToGetCash);
    t.Op("WatchVideoToGetGiftBoxCash", &UIManager::WatchVideoToGetGiftBoxCash);
    t.Op("WatchVideoToGetProfitCoins", &UIManager::WatchVideoToGetProfitCoins);
    // The plus sign turns the captureless lambda into a plain function pointer.
    t.StaticOp("RaiseToggleGBRewardPanel", +[](bool on) { UIManager::a_OnToggleGBRewardPanel.Raise(on); });
    t.StaticOp("RaiseToggleHandPointer", +[](bool on) { UIManager::a_OnToggleHandPointer.Raise(on); });
}
