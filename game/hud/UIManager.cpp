#include "game/hud/UIManager.h"

#include <cmath>

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/interaction/Detector.h"
#include "game/tutorial/TutorialManager.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/model/MyHelper.h"

namespace {
void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

void UIManager::OnEnable() {
    a_OnToggleCrateInteractionUI.Add(this, &UIManager::ToggleCrateInteractionButtons);
    a_OnToggleShelfPlacementUI.Add(this, &UIManager::ToggleShelfPlacementUI);
    a_OnAlert.Add(this, &UIManager::ShowAlert);
    a_OnShowCrateInfo.Add(this, &UIManager::ShowCrateInfo);
    a_OnShowShelfInfo.Add(this, &UIManager::ShowShelfInfo);
    a_OnToggleCashCounterExit.Add(this, &UIManager::ToggleCashCounterExit);
    a_OnToggleHandPointer.Add(this, &UIManager::ToggleHandPointer);
}

void UIManager::OnDisable() {
    a_OnToggleCrateInteractionUI.Remove(this, &UIManager::ToggleCrateInteractionButtons);
    a_OnToggleShelfPlacementUI.Remove(this, &UIManager::ToggleShelfPlacementUI);
    a_OnAlert.Remove(this, &UIManager::ShowAlert);
    a_OnShowCrateInfo.Remove(this, &UIManager::ShowCrateInfo);
    a_OnShowShelfInfo.Remove(this, &UIManager::ShowShelfInfo);
    a_OnToggleCashCounterExit.Remove(this, &UIManager::ToggleCashCounterExit);
    a_OnToggleHandPointer.Remove(this, &UIManager::ToggleHandPointer);
}

void UIManager::Update() {
    if (engine::VirtualInput::GetButtonDown("E")) DoInteractionClick();
    if (engine::VirtualInput::GetButtonDown("Open")) OpenCrate();
    if (engine::VirtualInput::GetButtonDown("Close")) CloseCrate();
    // Esc at the checkout is the leave-counter button, and only while the button is offered.
    if (engine::VirtualInput::GetButtonDown("LeaveCounter") && button_cashCounterExit && button_cashCounterExit->activeInHierarchy())
        ExitCashCounter();
}

void UIManager::ExitCashCounter() {
    if (!AudioManager::a_OnPlayButtonClick.empty()) AudioManager::a_OnPlayButtonClick.Raise();
    if (!a_OnExitCashCounter.empty()) a_OnExitCashCounter.Raise();
}

void UIManager::ToggleCashCounterExit(bool value) { SetShown(button_cashCounterExit, value); }
void UIManager::ToggleHandPointer(bool value) { SetShown(clickOnItemPointer, value); }

void UIManager::DoInteractionClick() {
    if (!Detector::a_OnDoInteraction.empty()) Detector::a_OnDoInteraction.Raise();
}

bool UIManager::IsOpenBox() { return TutorialManager::IsWaitingAt(TutorialStep::OpenDeliveredCrate); }

void UIManager::OpenCrate() {
    if (CrateInteractable* crate = MyHelper::currCrateInteractable.get()) {
        crate->ToggleCrateState("Open");
        if (IsOpenBox()) TutorialManager::RaiseStepComplete();
    }
    if (ShelfBoxInteractable* box = MyHelper::currShelfBoxInteractable.get()) box->ToggleObjectPlacementMode(true);
}

void UIManager::CloseCrate() {
    if (CrateInteractable* crate = MyHelper::currCrateInteractable.get()) crate->ToggleCrateState("Close");
    if (ShelfBoxInteractable* box = MyHelper::currShelfBoxInteractable.get()) box->ToggleObjectPlacementMode(false);
}

void UIManager::ToggleCrateInteractionButtons(bool value) { SetShown(panel_crateInteractionButtons, value); }
void UIManager::ToggleShelfPlacementUI(bool value) { SetShown(button_shelfPlacement, value); }

void UIManager::ShowAlert(std::string message) {
    if (text_alert) text_alert->text = std::move(message);
    SetShown(panel_alert, true);
}

void UIManager::ShowCrateInfo(std::string name, int amount, std::string image, bool show) {
    if (show) ShowContents(std::move(name), std::to_string(amount), std::move(image));
    else HideContents();
}

void UIManager::ShowContents(std::string name, std::string amount, std::string image) {
    if (text_itemName) text_itemName->text = std::move(name);
    if (text_itemAmt) text_itemAmt->text = std::move(amount);
    if (itemImage) itemImage->sprite = std::move(image);
    SetShown(panel_crateInfo, true);
}

void UIManager::HideContents() {
    SetShown(panel_crateInfo, false);
    if (text_itemName) text_itemName->text.clear();
    if (text_itemAmt) text_itemAmt->text = "0";
    if (itemImage) itemImage->sprite.clear();
}

void UIManager::ShowShelfInfo(std::string name, int amount, std::string image, bool show) {
    ShowCrateInfo(std::move(name), amount, std::move(image), show);
}

PETSHOP_REFLECT(UIManager) {
    t.Field("panel_crateInteractionButtons", &UIManager::panel_crateInteractionButtons).Required();
    t.Field("button_shelfPlacement", &UIManager::button_shelfPlacement).Required();
    t.Field("panel_alert", &UIManager::panel_alert).Required();
    t.Field("text_alert", &UIManager::text_alert).Required();
    t.Field("panel_crateInfo", &UIManager::panel_crateInfo).Required();
    t.Field("text_itemName", &UIManager::text_itemName).Required();
    t.Field("text_itemAmt", &UIManager::text_itemAmt).Required();
    t.Field("itemImage", &UIManager::itemImage).Required();
    t.Field("button_cashCounterExit", &UIManager::button_cashCounterExit).Required();
    t.Field("clickOnItemPointer", &UIManager::clickOnItemPointer).Required();
    t.Op("DoInteractionClick", &UIManager::DoInteractionClick);
    t.Op("ExitCashCounter", &UIManager::ExitCashCounter);
    t.Op("ToggleCashCounterExit", &UIManager::ToggleCashCounterExit);
    t.Op("ToggleHandPointer", &UIManager::ToggleHandPointer);
    t.Op("OpenCrate", &UIManager::OpenCrate);
    t.Op("CloseCrate", &UIManager::CloseCrate);
    t.Op("ToggleCrateInteractionButtons", &UIManager::ToggleCrateInteractionButtons);
    t.Op("ToggleShelfPlacementUI", &UIManager::ToggleShelfPlacementUI);
    t.Op("ShowAlert", &UIManager::ShowAlert);
    t.Op("ShowCrateInfo", &UIManager::ShowCrateInfo);
    t.Op("ShowShelfInfo", &UIManager::ShowShelfInfo);
    t.Op("ShowContents", &UIManager::ShowContents);
    t.Op("HideContents", &UIManager::HideContents);
    t.StaticOp("RaiseAlert", +[](std::string m) { UIManager::a_OnAlert.Raise(m); });
}
