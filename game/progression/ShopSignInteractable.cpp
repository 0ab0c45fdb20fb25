/*
 * Switches the shop between open and closed and keeps the two signs, the border colour and the
 * alert in step with MyHelper::IsShopOpen, the shared flag that holds the state. The player's use
 * goes through Interact, which flips the flag and, on opening, raises the spawner's and the day's
 * events. DayEnd and DayStart arrive as events and also switch the collider off and on.
 */
#include "game/progression/ShopSignInteractable.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/customers/CustomerSpawner.h"
#include "game/interaction/ColliderHandler.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/progression/DayManager.h"
#include "game/tutorial/TutorialManager.h"

namespace {

void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

bool TutorialComplete() { return PrefKeys::IsTutorialComplete() == 1; }

}  // namespace

bool ShopSignInteractable::IsSignTap() { return TutorialManager::IsWaitingAt(TutorialStep::OpenShop); }

void ShopSignInteractable::OnEnable() {
    DayManager::a_OnDayEnd.Add(this, &ShopSignInteractable::DayEnd);
    a_OnStartDay.Add(this, &ShopSignInteractable::DayStart);
    // Out of reach until the tutorial comes to opening the shop.
    ColliderHandler::OpenAfterStep(_collider.get(), TutorialStep::BinDeliveredCrate);
}

void ShopSignInteractable::OnDisable() {
    DayManager::a_OnDayEnd.Remove(this, &ShopSignInteractable::DayEnd);
    a_OnStartDay.Remove(this, &ShopSignInteractable::DayStart);
}

void ShopSignInteractable::Start() {
    ShowState(MyHelper::IsShopOpen);
    if (TutorialComplete() && !MyHelper::IsShopOpen) SetShown(panel_alert, true);
}

void ShopSignInteractable::ShowState(bool open) {
    SetShown(openSign, open);
    SetShown(closeSign, !open);
    if (border) border->material.color = open ? openColor : closeColor;
}

void ShopSignInteractable::Interact() {
    Interactable::Interact();
    if (MyHelper::IsShopOpen) {
        MyHelper::IsShopOpen = false;
        if (TutorialComplete()) SetShown(panel_alert, true);
        ShowState(false);
        return;
    }
    // The flag and the signs change before the events go out, so their listeners already find the
    // shop open.
    MyHelper::IsShopOpen = true;
    SetShown(panel_alert, false);
    ShowState(true);
    // Reopening after a daytime close raises both events again, so their listeners can run more
    // than once a day.
    if (!CustomerSpawner::a_OnSpawnCustomersOnStart.empty()) CustomerSpawner::a_OnSpawnCustomersOnStart.Raise();
    if (!DayManager::a_OnDayStart.empty()) DayManager::a_OnDayStart.Raise();
    if (IsSignTap()) TutorialManager::RaiseStepComplete();
}

// Answers a_OnStartDay. DayManager::a_OnDayStart is a different event, which Interact raises when
// the shop opens.
void ShopSignInteractable::DayStart() {
    if (_collider) _collider->SetEnabled(true);
    SetShown(panel_alert, true);
}

void ShopSignInteractable::DayEnd() {
    // The player may have closed the shop already; setting the same state again does no harm, and
    // the collider still has to go off.
    MyHelper::IsShopOpen = false;
    ShowState(false);
    if (_collider) _collider->SetEnabled(false);
    // Nothing to open until tomorrow.
    SetShown(panel_alert, false);
}

PETSHOP_REFLECT(ShopSignInteractable) {
    t.Base<Interactable>();
    t.Field("border", &ShopSignInteractable::border).Required();
    t.Field("openSign", &ShopSignInteractable::openSign).Required();
    t.Field("closeSign", &ShopSignInteractable::closeSign).Required();
    t.Field("panel_alert", &ShopSignInteractable::panel_alert).Required();
    t.Field("_collider", &ShopSignInteractable::_collider).Required();
    t.Field("openColor", &ShopSignInteractable::openColor);
    t.Field("closeColor", &ShopSignInteractable::closeColor);
    t.Op("DayStart", &ShopSignInteractable::DayStart);
    t.Op("DayEnd", &ShopSignInteractable::DayEnd);
}
