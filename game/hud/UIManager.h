#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

// The on-screen layer during play: context panels and buttons that other code asks for through
// static events, and the interact, open and close controls.
class UIManager : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panel_crateInteractionButtons;
    engine::Ref<engine::GameObject> button_shelfPlacement;
    engine::Ref<engine::GameObject> panel_alert;
    engine::Ref<engine::ui::Text> text_alert;
    engine::Ref<engine::GameObject> panel_crateInfo;
    engine::Ref<engine::ui::Text> text_itemName;
    engine::Ref<engine::ui::Text> text_itemAmt;
    engine::Ref<engine::ui::Image> itemImage;
    engine::Ref<engine::GameObject> button_cashCounterExit;  // the leave-counter button
    engine::Ref<engine::GameObject> clickOnItemPointer;      // the tap hint at the checkout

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
    void Update() override;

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

    static bool IsOpenBox();
};
