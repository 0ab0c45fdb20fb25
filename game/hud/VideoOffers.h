#pragma once
#include "engine/core/Component.h"

class UIManager;

// Links the video-offer panels (their own template, inside the HUD) to the HUD's UIManager: while
// enabled it subscribes the HUD's gift-box offer and tap-here pointer handlers, and the panels'
// buttons reach the HUD's operations through it.
class VideoOffers : public engine::Behaviour {
public:
    engine::Ref<UIManager> uiManager;

    void OnEnable() override;
    void OnDisable() override;

    void ToggleGetCash(bool value);
    void ToggleGetProfitCoins(bool value);
    void TogglePanelGBReward(bool value);
    void WatchVideoToGetCash();
    void WatchVideoToGetGiftBoxCash();
    void WatchVideoToGetProfitCoins();
};
