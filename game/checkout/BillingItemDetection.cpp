#include "game/checkout/BillingItemDetection.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/input/VirtualInput.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/ui/UISystem.h"
#include "game/audio/AudioManager.h"
#include "game/checkout/BillManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/checkout/CurrencyInteraction.h"
#include "game/hud/UIManager.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/player/FixedTouchField.h"
#include "game/stock/Item.h"

using engine::VirtualInput;

namespace {
template <class... A>
void RaiseIfHeard(engine::Event<A...>& e, A... args) {
    if (!e.empty()) e.Raise(args...);
}
}  // namespace

void BillingItemDetection::ToggleBillingDetection(bool value) {
    enableBillingDetection = value;
    // At the till the player points at things: the mouse stays free and a click is the tap.
    if (auto* input = world()->FindSystem<engine::InputSystem>()) input->HoldPointerFree(value);
}

void BillingItemDetection::OnDisable() {
    if (enableBillingDetection)
        if (auto* input = world()->FindSystem<engine::InputSystem>()) input->HoldPointerFree(false);
}

void BillingItemDetection::Update() {
    std::vector<int> now;
    for (int i = 0; i < VirtualInput::touchCount(); ++i) now.push_back(VirtualInput::GetTouch(i).fingerId);
    const bool began = !now.empty() && std::find(touchesLastFrame_.begin(), touchesLastFrame_.end(), now.front()) ==
                                           touchesLastFrame_.end();
    touchesLastFrame_ = std::move(now);
    if (!enableBillingDetection || !began) return;

    const glm::vec2 screen = VirtualInput::GetTouch(0).position;
    // A press on the HUD or the till's tray (a button, or the panel between its buttons) is not a
    // tap into the shop, as a mouse click over the UI never is; the see-through look pad over the
    // view is no HUD.
    if (auto* ui = world()->FindSystem<engine::ui::UISystem>())
        for (const engine::ui::RaycastHit& h : ui->RaycastAll(screen))
            if (h.gameObject && !h.gameObject->GetComponent<FixedTouchField>()) return;
    engine::Camera* cam = engine::Camera::MainOf(*world());
    if (!cam) return;
    const engine::Ray ray = cam->ScreenPointToRay(screen);
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray.origin, ray.direction, hit, distance, m_mask.value, engine::QueryTriggerInteraction::Collide))
        return;
    Tapped(hit.collider);
}

void BillingItemDetection::Tapped(engine::Collider* hit) {
    engine::GameObject* go = hit->gameObject();
    if (hit->CompareTag("Item")) {
        Item* item = go->GetComponent<Item>();
        if (!item) return;
        hit->SetEnabled(false);  // a good is scanned once
        item->AddItemToBill();
        RaiseIfHeard(UIManager::a_OnToggleCashCounterExit, false);
        if (PrefKeys::IsFirstCustomer() == 0) {
            PrefKeys::IsFirstCustomer(1);
            RaiseIfHeard(UIManager::a_OnToggleHandPointer, false);
        }
        RaiseIfHeard(AudioManager::a_OnItemScanClip);
    } else if (hit->CompareTag("Cash")) {
        RaiseIfHeard(AudioManager::a_OnPlayButtonClick);
        // The till has the money now: whoever held it out lowers the arm.
        if (auto* currency = go->GetComponent<CurrencyInteraction>()) currency->InteractWithCurrency();
        RaiseIfHeard(BillManager::a_OnCashCollected);
        go->SetActive(false);
    } else if (hit->CompareTag("Card")) {
        RaiseIfHeard(AudioManager::a_OnPlayButtonClick);
        if (auto* currency = go->GetComponent<CurrencyInteraction>()) currency->InteractWithCurrency();
        MyHelper::currCustomerCard.Reset(go);
        RaiseIfHeard(CashCounterInteractable::a_OnPutCardInMachine);
        RaiseIfHeard<engine::GameObject*>(BillManager::a_OnCardCollected, go);
    }
}

PETSHOP_REFLECT(BillingItemDetection) {
    t.Field("distance", &BillingItemDetection::distance);
    t.Field("m_mask", &BillingItemDetection::m_mask);
    t.Field("enableBillingDetection", &BillingItemDetection::enableBillingDetection);
    t.Op("ToggleBillingDetection", &BillingItemDetection::ToggleBillingDetection);
}
