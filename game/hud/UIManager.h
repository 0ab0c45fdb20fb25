#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/render/WorldText.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

class StoreHandler;

// The on-screen layer during play: context panels and buttons that other code asks for through
// static events, the interact, open and close controls, and the money: the cash and token
// counters (on the HUD and on the order computer's screen) redrawn from the stored keys, and the
// flash of money just gained or lost.
class UIManager : public engine::Behaviour {
public:
    engine::Ref<StoreHandler> _storeHandler;
    engine::Ref<engine::GameObject> panel_storeHandler;
    engine::Ref<engine::GameObject> panel_orderDelivered;
    engine::Ref<engine::ui::Text> text_cash;
    engine::Ref<engine::WorldText> text_storeCash;  // the order computer's screen
    engine::Ref<engine::ui::Text> text_cashAdded;
    engine::Ref<engine::ui::Text> text_profitToken;
    engine::Ref<engine::ui::Text> text_profitTokenAdded;
    engine::Ref<engine::GameObject> panel_crateInteractionButtons;
    // In that panel: a crate offers Open and Close, a shelf box only Unpack.
    engine::Ref<engine::GameObject> button_open;
    engine::Ref<engine::GameObject> button_unpack;
    engine::Ref<engine::GameObject> button_close;
    engine::Ref<engine::GameObject> button_shelfPlacement;
    engine::Ref<engine::GameObject> panel_alert;
    engine::Ref<engine::ui::Text> text_alert;
    engine::Ref<engine::GameObject> panel_crateInfo;
    engine::Ref<engine::ui::Text> text_itemName;
    engine::Ref<engine::ui::Text> text_itemAmt;
    engine::Ref<engine::ui::Image> itemImage;
    engine::Ref<engine::GameObject> button_cashCounterExit;  // the leave-counter button
    engine::Ref<engine::GameObject> clickOnItemPointer;      // the tap hint at the checkout
    // The interaction buttons' group: while it is hidden (the first tutorial steps) E does nothing,
    // on the screen or on the keyboard. Unset: always free.
    engine::Ref<engine::GameObject> interactionButtons;

    static inline engine::Event<std::string> a_OnAlert;
    static inline engine::Event<bool> a_OnToggleCrateInteractionUI;
    static inline engine::Event<bool> a_OnToggleShelfPlacementUI;
    // name, amount, picture (a sprite name), show
    static inline engine::Event<std::string, int, std::string, bool> a_OnShowCrateInfo;
    static inline engine::Event<std::string, int, std::string, bool> a_OnShowShelfInfo;
    static inline engine::Event<> a_OnUpdateCashOnScreen;          // redraw the cash texts from the stored Cash
    static inline engine::Event<> a_OnUpdateProfitTokenOnScreen;
    static inline engine::Event<float, bool> a_OnShowCashAdded;    // amount, given back in excess
    static inline engine::Event<float> a_OnShowProfitTokenAdded;
    static inline engine::Event<> a_OnSetShelfPrice;               // open the price panel
    static inline engine::Event<> a_OnExitCashCounter;
    static inline engine::Event<> a_OnOrderDelivered;
    static inline engine::Event<bool> a_OnToggleStorePanel;
    static inline engine::Event<bool> a_OnToggleCashCounterExit;
    static inline engine::Event<bool> a_OnToggleHandPointer;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void UpdateCashOnScreen();
    void UpdateProfitTokenOnScreen();
    void ShowCashAdded(float value, bool isExtraChange);
    void ShowProfitTokenAdded(float value);
    void HideCashAddedInvoke();
    void HideProfitTokenAddedInvoke();
    void OrderDelivered();
    void ToggleStorePanel(bool value);
    void GoToBank();

    void DoInteractionClick();
    void ExitCashCounter();
    void ToggleCashCounterExit(bool value);
    void ToggleHandPointer(bool value);
    void OpenCrate();
    void CloseCrate();

    void ToggleCrateInteractionButtons(bool value);
    void ToggleShelfPlacementUI(bool value);
    void ShowAlert(std::string message);
    void ShowCrateInfo(std::string name, int amount, std::string image, bool show);
    void ShowShelfInfo(std::string name, int amount, std::string image, bool show);
    // The contents card with a free-form amount ("3 / 8" for a shelf).
    void ShowContents(std::string name, std::string amount, std::string image);
    void HideContents();

    // While a shelf is placed or moved, the carry and move buttons make way for the placement controls.
    void TogglePlacementMode(bool placing);

    static bool IsOpenBox();
    static bool IsLeaveOrderDesk();

    // The price panel (ItemPriceHandler), opened for the product whose tag was used.
    engine::Ref<engine::GameObject> panel_shelfPrice;
    void SetShelfPrice();

private:
    void ShowCarryButtons();
    bool carryButtonsWanted_ = false;  // asked for by pick-up and drop, whether placing or not

    // --- rewarded-video offers (UIManagerVideo.cpp) ---
public:
    engine::Ref<engine::GameObject> panel_getCash;
    engine::Ref<engine::GameObject> panel_cashReward;
    engine::Ref<engine::GameObject> panel_getProfitCoins;
    engine::Ref<engine::GameObject> panel_profitCoinsReward;
    engine::Ref<engine::GameObject> panel_giftBoxRewardedVideo;
    engine::Ref<engine::GameObject> panel_giftBoxRewardSuccess;
    static inline engine::Event<bool> a_OnToggleGBRewardPanel;
    static inline engine::Callback<> a_OnGiftBoxReward;  // single slot: the gift box that opened the offer
    void ToggleGetCash(bool value);
    void ToggleGetProfitCoins(bool value);
    void TogglePanelGBReward(bool value);
    void WatchVideoToGetCash();
    void WatchVideoToGetGiftBoxCash();
    void WatchVideoToGetProfitCoins();
    // Reward callbacks: may run on the ads SDK's thread, so they only post the payout.
    void GiveCash();
    void GiveGiftBoxCash();
    void GiveProfitTokens();

private:
    void WatchVideo(void (UIManager::*reward)());
};
