/*
 * Passes the offer panels' button calls on to the UIManager it refers to, and ties that manager's
 * gift-box handler to the static event while this component is enabled. It keeps no state besides
 * the reference and looks the manager up on each call, so without one a call does nothing. Panels,
 * sounds and payouts are left to UIManager.
 */
#include "game/hud/VideoOffers.h"

#include "engine/reflect/Reflect.h"
#include "game/hud/UIManager.h"

void VideoOffers::OnEnable() {
    if (UIManager* ui = uiManager.get()) {
        // The subscriber is the manager, not this component. OnDisable has to name the same object
        // and method, so uiManager must not change in between.
        UIManager::a_OnToggleGBRewardPanel.Add(ui, &UIManager::TogglePanelGBReward);
    }
}

void VideoOffers::OnDisable() {
    if (UIManager* ui = uiManager.get()) {
        UIManager::a_OnToggleGBRewardPanel.Remove(ui, &UIManager::TogglePanelGBReward);
    }
}

void VideoOffers::ToggleGetCash(bool value) {
    if (UIManager* ui = uiManager.get()) ui->ToggleGetCash(value);
}
void VideoOffers::ToggleGetProfitCoins(bool value) {
    if (UIManager* ui = uiManager.get()) ui->ToggleGetProfitCoins(value);
}
void VideoOffers::TogglePanelGBReward(bool value) {
    if (UIManager* ui = uiManager.get()) ui->TogglePanelGBReward(value);
}
void VideoOffers::WatchVideoToGetCash() {
    if (UIManager* ui = uiManager.get()) ui->WatchVideoToGetCash();
}
void VideoOffers::WatchVideoToGetGiftBoxCash() {
    if (UIManager* ui = uiManager.get()) ui->WatchVideoToGetGiftBoxCash();
}
void VideoOffers::WatchVideoToGetProfitCoins() {
    if (UIManager* ui = uiManager.get()) ui->WatchVideoToGetProfitCoins();
}

PETSHOP_REFLECT(VideoOffers) {
    t.Field("uiManager", &VideoOffers::uiManager).Required();
    t.Op("ToggleGetCash", &VideoOffers::ToggleGetCash);
    t.Op("ToggleGetProfitCoins", &VideoOffers::ToggleGetProfitCoins);
    t.Op("TogglePanelGBReward", &VideoOffers::TogglePanelGBReward);
    t.Op("WatchVideoToGetCash", &VideoOffers::WatchVideoToGetCash);
    t.Op("WatchVideoToGetGiftBoxCash", &VideoOffers::WatchVideoToGetGiftBoxCash);
    t.Op("WatchVideoToGetProfitCoins", &VideoOffers::WatchVideoToGetProfitCoins);
}
