/*
 * Draws the HUD and store panels in answer to events from the rest of the game, and turns key
 * presses into events and calls the other way. Handlers are subscribed while the component is
 * enabled; Start then draws the stored balances once. Money texts are read from PrefKeys at each
 * redraw, so a caller has to store the new balance before raising the update. The carry buttons
 * depend on two things, the last request and placement mode, and are worked out afresh when either
 * is reported. Most handlers can also be called by name through the reflection block.
 */
#include "game/hud/UIManager.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/interaction/Detector.h"
#include "game/tutorial/TutorialManager.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ObjectPlacer.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/model/MyHelper.h"
#include "game/model/Money.h"
#include "game/model/PrefKeys.h"
#include "game/hud/CurrencyTweener.h"
#include "game/player/PanelFocus.h"
#include "game/store/StoreHandler.h"
#include "engine/routines/Routines.h"
#include "engine/core/World.h"

namespace {
// Lets callers switch optional objects without checking each reference.
void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

// Each Add here needs its Remove in OnDisable with the same event and method, or the event would
// keep a handler for a disabled manager.
void UIManager::OnEnable() {
    a_OnToggleCrateInteractionUI.Add(this, &UIManager::ToggleCrateInteractionButtons);
    a_OnToggleShelfPlacementUI.Add(this, &UIManager::ToggleShelfPlacementUI);
    a_OnAlert.Add(this, &UIManager::ShowAlert);
    a_OnShowCrateInfo.Add(this, &UIManager::ShowCrateInfo);
    a_OnShowShelfInfo.Add(this, &UIManager::ShowShelfInfo);
    a_OnToggleCashCounterExit.Add(this, &UIManager::ToggleCashCounterExit);
    a_OnToggleHandPointer.Add(this, &UIManager::ToggleHandPointer);
    ObjectPlacer::a_OnTogglePreviewBlocker.Add(this, &UIManager::TogglePlacementMode);
    a_OnSetShelfPrice.Add(this, &UIManager::SetShelfPrice);
    a_OnUpdateCashOnScreen.Add(this, &UIManager::UpdateCashOnScreen);
    a_OnUpdateProfitTokenOnScreen.Add(this, &UIManager::UpdateProfitTokenOnScreen);
    a_OnShowCashAdded.Add(this, &UIManager::ShowCashAdded);
    a_OnShowProfitTokenAdded.Add(this, &UIManager::ShowProfitTokenAdded);
    a_OnToggleStorePanel.Add(this, &UIManager::ToggleStorePanel);
    a_OnOrderDelivered.Add(this, &UIManager::OrderDelivered);
}

void UIManager::OnDisable() {
    a_OnToggleCrateInteractionUI.Remove(this, &UIManager::ToggleCrateInteractionButtons);
    a_OnToggleShelfPlacementUI.Remove(this, &UIManager::ToggleShelfPlacementUI);
    a_OnAlert.Remove(this, &UIManager::ShowAlert);
    a_OnShowCrateInfo.Remove(this, &UIManager::ShowCrateInfo);
    a_OnShowShelfInfo.Remove(this, &UIManager::ShowShelfInfo);
    a_OnToggleCashCounterExit.Remove(this, &UIManager::ToggleCashCounterExit);
    a_OnToggleHandPointer.Remove(this, &UIManager::ToggleHandPointer);
    ObjectPlacer::a_OnTogglePreviewBlocker.Remove(this, &UIManager::TogglePlacementMode);
    a_OnSetShelfPrice.Remove(this, &UIManager::SetShelfPrice);
    a_OnUpdateCashOnScreen.Remove(this, &UIManager::UpdateCashOnScreen);
    a_OnUpdateProfitTokenOnScreen.Remove(this, &UIManager::UpdateProfitTokenOnScreen);
    a_OnShowCashAdded.Remove(this, &UIManager::ShowCashAdded);
    a_OnShowProfitTokenAdded.Remove(this, &UIManager::ShowProfitTokenAdded);
    a_OnToggleStorePanel.Remove(this, &UIManager::ToggleStorePanel);
    a_OnOrderDelivered.Remove(this, &UIManager::OrderDelivered);
}

// After every component is enabled: every money counter draws what is stored.
void UIManager::Start() {
    // OnEnable has already subscribed UpdateCashOnScreen, so raising the event draws this
    // manager's texts along with those of any other listener.
    if (!a_OnUpdateCashOnScreen.empty()) a_OnUpdateCashOnScreen.Raise();
    UpdateProfitTokenOnScreen();
}

// Both texts show the same balance, one on the HUD and one in the store, and either may be
// missing.
void UIManager::UpdateCashOnScreen() {
    if (text_cash) text_cash->text = money::Format(PrefKeys::Cash());
    if (text_storeCash) text_storeCash->text = money::Format(PrefKeys::Cash());
}

void UIManager::UpdateProfitTokenOnScreen() {
    if (text_profitToken) text_profitToken->text = std::to_string(PrefKeys::ProfitToken());
}

// Shows only the change and leaves the balance alone. The sign is put on here, so value comes in
// without one: isExtraChange gives a red minus and no icon flight, otherwise a green plus with the
// cash icons flying.
void UIManager::ShowCashAdded(float value, bool isExtraChange) {
    if (!text_cashAdded) return;
    text_cashAdded->gameObject()->SetActive(true);
    if (isExtraChange) {
        text_cashAdded->color = {1.0f, 0.0f, 0.0f, 1.0f};
        text_cashAdded->text = "-" + money::Format(value);
    } else {
        text_cashAdded->color = {0.0f, 1.0f, 0.0f, 1.0f};
        text_cashAdded->text = "+" + money::Format(value);
        if (!CurrencyTweener::a_OnTweenCash.empty()) CurrencyTweener::a_OnTweenCash.Raise();
    }
    // The method is given as a string that matches its Op name in the reflection block, so a
    // rename has to reach all of them.
    engine::Invoke(this, "HideCashAddedInvoke", 2.0f);
}

void UIManager::HideCashAddedInvoke() {
    if (text_cashAdded) text_cashAdded->gameObject()->SetActive(false);
}

// Tokens have no variant for a loss: the text is green, carries no sign and starts the token
// icons.
void UIManager::ShowProfitTokenAdded(float value) {
    if (!text_profitTokenAdded) return;
    text_profitTokenAdded->gameObject()->SetActive(true);
    text_profitTokenAdded->color = {0.0f, 1.0f, 0.0f, 1.0f};
    text_profitTokenAdded->text = fmt::format("{}", value);
    if (!CurrencyTweener::a_OnTweenProfitToken.empty()) CurrencyTweener::a_OnTweenProfitToken.Raise();
    engine::Invoke(this, "HideProfitTokenAddedInvoke", 2.0f);
}

void UIManager::HideProfitTokenAddedInvoke() {
    if (text_profitTokenAdded) text_profitTokenAdded->gameObject()->SetActive(false);
}

void UIManager::OrderDelivered() { SetShown(panel_orderDelivered, true); }

// True only while the tutorial waits for the player to leave the order computer.
bool UIManager::IsLeaveOrderDesk() { return TutorialManager::IsWaitingAt(TutorialStep::LeaveOrderComputer); }

// Opens or closes the store together with the panel focus, so that the two do not drift apart.
void UIManager::ToggleStorePanel(bool value) {
    SetShown(panel_storeHandler, value);
    PanelFocus::SetPanelOpen(*world(), panel_storeHandler.get(), value);
    // Runs on closing too, so the sections are back at the first one whichever was showing before.
    if (StoreHandler* store = _storeHandler.get()) store->ToggleSectionPanels(true, false, false, false);
    // The tutorial's current step decides this, not value; at any other step a toggle leaves the
    // tutorial alone.
    if (IsLeaveOrderDesk()) TutorialManager::RaiseStepComplete();
}

// Opens the store straight at the fourth section instead of the first. It passes the same panel
// object to the focus call as ToggleStorePanel, which is the one to close it.
void UIManager::GoToBank() {
    SetShown(panel_storeHandler, true);
    PanelFocus::SetPanelOpen(*world(), panel_storeHandler.get(), true);
    if (StoreHandler* store = _storeHandler.get()) store->ToggleSectionPanels(false, false, false, true);
}

void UIManager::Update() {
    // Where interactionButtons is set, the key works only while those buttons are visible. Where
    // it is not, the key works at any time.
    if (engine::VirtualInput::GetButtonDown("E") && (!interactionButtons || interactionButtons->activeInHierarchy()))
        DoInteractionClick();
    if (engine::VirtualInput::GetButtonDown("Open")) OpenCrate();
    if (engine::VirtualInput::GetButtonDown("Close")) CloseCrate();
    // Esc at the checkout is the leave-counter button, and only while the button is offered.
    if (engine::VirtualInput::GetButtonDown("LeaveCounter") && button_cashCounterExit && button_cashCounterExit->activeInHierarchy())
        ExitCashCounter();
}

// Shared by the key and the on-screen button. It only announces the wish to leave; the button
// itself is shown and hidden through ToggleCashCounterExit.
void UIManager::ExitCashCounter() {
    if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
    if (!a_OnExitCashCounter.empty()) a_OnExitCashCounter.Raise();
}

void UIManager::ToggleCashCounterExit(bool value) { SetShown(button_cashCounterExit, value); }
void UIManager::ToggleHandPointer(bool value) { SetShown(clickOnItemPointer, value); }

// Passes the click on to the detector's listeners, so key and button take the same path.
void UIManager::DoInteractionClick() {
    if (!Detector::a_OnDoInteraction.empty()) Detector::a_OnDoInteraction.Raise();
}

bool UIManager::IsOpenBox() { return TutorialManager::IsWaitingAt(TutorialStep::OpenDeliveredCrate); }

// Acts on whatever MyHelper holds as current: a crate is opened, a shelf box goes into placement
// mode. With neither, nothing happens.
void UIManager::OpenCrate() {
    if (CrateInteractable* crate = MyHelper::currCrateInteractable.get()) {
        crate->ToggleCrateState("Open");
        // Asked after the crate has been told to open, and only for a crate; unpacking a shelf box
        // does not complete this step.
        if (IsOpenBox()) TutorialManager::RaiseStepComplete();
    }
    if (ShelfBoxInteractable* box = MyHelper::currShelfBoxInteractable.get()) box->ToggleObjectPlacementMode(true);
}

// The counterpart of OpenCrate: a crate is closed and a shelf box leaves placement mode. No
// tutorial step hangs on it.
void UIManager::CloseCrate() {
    if (CrateInteractable* crate = MyHelper::currCrateInteractable.get()) crate->ToggleCrateState("Close");
    if (ShelfBoxInteractable* box = MyHelper::currShelfBoxInteractable.get()) box->ToggleObjectPlacementMode(false);
}

void UIManager::ToggleCrateInteractionButtons(bool value) {
    // The request is kept even when placement mode hides the buttons. If it is true when placing
    // starts, the buttons go away and come back when placing ends, with no second request.
    carryButtonsWanted_ = value;
    ShowCarryButtons();
}

void UIManager::ShowCarryButtons() {
    // Needs both the request and no placement going on. The single buttons below are not touched
    // while their panel is hidden; they are set again on the next showing.
    const bool shown = carryButtonsWanted_ && !MyHelper::InPlacementMode;
    SetShown(panel_crateInteractionButtons, shown);
    if (!shown) return;
    // A shelf box has no lid to close: it is unpacked, and placing is left by the placement controls.
    const bool shelfBox = static_cast<bool>(MyHelper::currShelfBoxInteractable);
    SetShown(button_open, !shelfBox);
    SetShown(button_close, !shelfBox);
    SetShown(button_unpack, shelfBox);
}

// Unlike the carry buttons, this request is not remembered: one made during placement is dropped,
// and the button needs a new one afterwards.
void UIManager::ToggleShelfPlacementUI(bool value) { SetShown(button_shelfPlacement, value && !MyHelper::InPlacementMode); }

// The carry buttons are worked out from MyHelper::InPlacementMode and not from placing, so that
// flag has to be up to date before this is called. The shelf button is only taken away here, never
// brought back.
void UIManager::TogglePlacementMode(bool placing) {
    ShowCarryButtons();
    if (placing) SetShown(button_shelfPlacement, false);
}

// A new message replaces the one on show. No method here hides the panel again.
void UIManager::ShowAlert(std::string message) {
    if (text_alert) text_alert->text = std::move(message);
    SetShown(panel_alert, true);
}

// With show false the other arguments are ignored and the card is emptied as well as hidden.
void UIManager::ShowCrateInfo(std::string name, int amount, std::string image, bool show) {
    if (show) ShowContents(std::move(name), std::to_string(amount), std::move(image));
    else HideContents();
}

// The amount is text and not a number, so that a caller can pass a count such as 5 or a filling
// such as 3 / 8. The fields are filled before the panel is shown.
void UIManager::ShowContents(std::string name, std::string amount, std::string image) {
    if (text_itemName) text_itemName->text = std::move(name);
    if (text_itemAmt) text_itemAmt->text = std::move(amount);
    if (itemImage) itemImage->sprite = std::move(image);
    SetShown(panel_crateInfo, true);
}

// Clears the fields as well, so that no old name or picture is left for the next showing.
void UIManager::HideContents() {
    SetShown(panel_crateInfo, false);
    if (text_itemName) text_itemName->text.clear();
    if (text_itemAmt) text_itemAmt->text = "0";
    if (itemImage) itemImage->sprite.clear();
}

// Shelves and crates share one card, so hiding it for a shelf also hides what a crate put there.
void UIManager::ShowShelfInfo(std::string name, int amount, std::string image, bool show) {
    ShowCrateInfo(std::move(name), amount, std::move(image), show);
}

// Only plays the sound and opens the price panel; the price itself is not handled here.
void UIManager::SetShelfPrice() {
    if (!AudioManager::a_OnPlayUI.empty()) AudioManager::a_OnPlayUI.Raise();
    SetShown(panel_shelfPrice, true);
}

// Fields marked Required are those the HUD is expected to have. The others, such as the second
// cash text and the three carry buttons, may be left empty, and the code above checks for that.
PETSHOP_REFLECT(UIManager) {
    t.Field("_storeHandler", &UIManager::_storeHandler).Required();
    t.Field("panel_storeHandler", &UIManager::panel_storeHandler).Required();
    t.Field("panel_orderDelivered", &UIManager::panel_orderDelivered).Required();
    t.Field("text_cash", &UIManager::text_cash).Required();
    t.Field("text_storeCash", &UIManager::text_storeCash);
    t.Field("text_cashAdded", &UIManager::text_cashAdded).Required();
    t.Field("text_profitToken", &UIManager::text_profitToken).Required();
    t.Field("text_profitTokenAdded", &UIManager::text_profitTokenAdded).Required();
    t.Field("panel_crateInteractionButtons", &UIManager::panel_crateInteractionButtons).Required();
    t.Field("button_open", &UIManager::button_open);
    t.Field("button_unpack", &UIManager::button_unpack);
    t.Field("button_close", &UIManager::button_close);
    t.Field("button_shelfPlacement", &UIManager::button_shelfPlacement).Required();
    t.Field("panel_alert", &UIManager::panel_alert).Required();
    t.Field("text_alert", &UIManager::text_alert).Required();
    t.Field("panel_crateInfo", &UIManager::panel_crateInfo).Required();
    t.Field("text_itemName", &UIManager::text_itemName).Required();
    t.Field("text_itemAmt", &UIManager::text_itemAmt).Required();
    t.Field("itemImage", &UIManager::itemImage).Required();
    t.Field("button_cashCounterExit", &UIManager::button_cashCounterExit).Required();
    t.Field("clickOnItemPointer", &UIManager::clickOnItemPointer).Required();
    t.Field("interactionButtons", &UIManager::interactionButtons);
    t.Op("DoInteractionClick", &UIManager::DoInteractionClick);
    t.Op("ExitCashCounter", &UIManager::ExitCashCounter);
    t.Op("ToggleCashCounterExit", &UIManager::ToggleCashCounterExit);
    t.Op("ToggleHandPointer", &UIManager::ToggleHandPointer);
    t.Op("OpenCrate", &UIManager::OpenCrate);
    t.Op("CloseCrate", &UIManager::CloseCrate);
    t.Op("ToggleCrateInteractionButtons", &UIManager::ToggleCrateInteractionButtons);
    t.Op("ToggleShelfPlacementUI", &UIManager::ToggleShelfPlacementUI);
    t.Op("TogglePlacementMode", &UIManager::TogglePlacementMode);
    t.Op("ShowAlert", &UIManager::ShowAlert);
    t.Op("ShowCrateInfo", &UIManager::ShowCrateInfo);
    t.Op("ShowShelfInfo", &UIManager::ShowShelfInfo);
    t.Op("ShowContents", &UIManager::ShowContents);
    t.Op("HideContents", &UIManager::HideContents);
    t.Op("UpdateCashOnScreen", &UIManager::UpdateCashOnScreen);
    t.Op("UpdateProfitTokenOnScreen", &UIManager::UpdateProfitTokenOnScreen);
    t.Op("ShowCashAdded", &UIManager::ShowCashAdded);
    t.Op("ShowProfitTokenAdded", &UIManager::ShowProfitTokenAdded);
    // The two hide methods are listed because Invoke is given them by these names.
    t.Op("HideCashAddedInvoke", &UIManager::HideCashAddedInvoke);
    t.Op("HideProfitTokenAddedInvoke", &UIManager::HideProfitTokenAddedInvoke);
    t.Op("OrderDelivered", &UIManager::OrderDelivered);
    t.Op("ToggleStorePanel", &UIManager::ToggleStorePanel);
    t.Op("GoToBank", &UIManager::GoToBank);
    // These raise the events and do not call a manager, so they need no instance and reach every
    // subscriber.
    t.StaticOp("RaiseShowCashAdded", +[](float v, bool extra) { UIManager::a_OnShowCashAdded.Raise(v, extra); });
    t.StaticOp("RaiseShowProfitTokenAdded", +[](float v) { UIManager::a_OnShowProfitTokenAdded.Raise(v); });
    t.StaticOp("RaiseAlert", +[](std::string m) { UIManager::a_OnAlert.Raise(m); });
    t.Field("panel_shelfPrice", &UIManager::panel_shelfPrice).Required();
    t.Op("SetShelfPrice", &UIManager::SetShelfPrice);
}
