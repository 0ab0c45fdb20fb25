#include "game/hud/UIManager.h"

#include <cmath>

#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "game/audio/AudioManager.h"
#include "game/interaction/Detector.h"
#include "game/tutorial/TutorialManager.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ObjectPlacer.h"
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
    ObjectPlacer::a_OnTogglePreviewBlocker.Add(this, &UIManager::TogglePlacementMode);
    a_OnSetShelfPrice.Add(this, &UIManager::SetShelfPrice);
}

void UIManager::OnDisable() {
    a_OnToggleCrateInteractionUI.Remove(this, &UIManager::ToggleCrateInteractionButtons);
    a_OnToggleShelfPlacementUI.Remove(this, &UIManager::ToggleShelfPlacementUI);
    a_OnAlert.Remove(this, &UIManager::ShowAlert);
    a_OnShowCrateInfo.Remove(this, &UIManager::ShowCrateInfo);
    a_OnShowShelfInfo.Remove(this, &UIManager::ShowShelfInfo);
    ObjectPlacer::a_OnTogglePreviewBlocker.Remove(this, &UIManager::TogglePlacementMode);
    a_OnSetShelfPrice.Remove(this, &UIManager::SetShelfPrice);
}

void UIManager::Update() {
    if (engine::VirtualInput::GetButtonDown("E")) DoInteractionClick();
    if (engine::VirtualInput::GetButtonDown("Open")) OpenCrate();
    if (engine::VirtualInput::GetButtonDown("Close")) CloseCrate();
}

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

void UIManager::ToggleCrateInteractionButtons(bool value) {
    carryButtonsWanted_ = value;
    ShowCarryButtons();
}

void UIManager::ShowCarryButtons() {
    const bool shown = carryButtonsWanted_ && !MyHelper::InPlacementMode;
    SetShown(panel_crateInteractionButtons, shown);
    if (!shown) return;
    // A shelf box has no lid to close: it is unpacked, and placing is left by the placement controls.
    const bool shelfBox = static_cast<bool>(MyHelper::currShelfBoxInteractable);
    SetShown(button_open, !shelfBox);
    SetShown(button_close, !shelfBox);
    SetShown(button_unpack, shelfBox);
}

void UIManager::ToggleShelfPlacementUI(bool value) { SetShown(button_shelfPlacement, value && !MyHelper::InPlacementMode); }

void UIManager::TogglePlacementMode(bool placing) {
    ShowCarryButtons();
    if (placing) SetShown(button_shelfPlacement, false);
}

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

void UIManager::SetShelfPrice() {
    if (!AudioManager::a_OnPlayUI.empty()) AudioManager::a_OnPlayUI.Raise();
    SetShown(panel_shelfPrice, true);
}

PETSHOP_REFLECT(UIManager) {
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
    t.Op("DoInteractionClick", &UIManager::DoInteractionClick);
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
    t.StaticOp("RaiseAlert", +[](std::string m) { UIManager::a_OnAlert.Raise(m); });
    t.Field("panel_shelfPrice", &UIManager::panel_shelfPrice).Required();
    t.Op("SetShelfPrice", &UIManager::SetShelfPrice);
}
