/*
 * Seats the player at the checkout and keeps the customer line in order. Interact freezes the
 * player and glides the camera to the till; ExitCashCounter gives control back, and ReturnCamera
 * separately restores the saved camera pose. While seated, scans reach the current customer
 * through a_OnScanItem, and the till's events send the card to the machine and the paid customer
 * to the exit. ArrangeCustomersInQue matches l_customers to the points in billingQue by index, and
 * Update runs CloseUpLine at intervals to swap a stalled customer with the one waiting behind.
 */
#include "game/checkout/CashCounterInteractable.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/reflect/Reflect.h"
#include "engine/tween/Tween.h"
#include "game/customers/Customer.h"
#include "game/hud/UIManager.h"
#include "game/interaction/ColliderHandler.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/player/FirstPersonController.h"
#include "game/player/FirstPersonLook.h"
#include "game/tutorial/TutorialManager.h"

// Shares the scan position through MyHelper, so other code can read it without a reference to this
// counter.
void CashCounterInteractable::Start() { MyHelper::_itemScanPos = itemBillPos; }

void CashCounterInteractable::OnEnable() {
    UIManager::a_OnExitCashCounter.Add(this, &CashCounterInteractable::ExitCashCounter);
    a_OnCustomerIsFree.Add(this, &CashCounterInteractable::CustomerIsFree);
    a_OnPutCardInMachine.Add(this, &CashCounterInteractable::PutCardInMachine);
    // The counter opens to the player with the tutorial's checkout step.
    ColliderHandler::OpenAfterStep(_collider.get(), TutorialStep::OpenShop);
}

void CashCounterInteractable::OnDisable() {
    UIManager::a_OnExitCashCounter.Remove(this, &CashCounterInteractable::ExitCashCounter);
    a_OnCustomerIsFree.Remove(this, &CashCounterInteractable::CustomerIsFree);
    a_OnPutCardInMachine.Remove(this, &CashCounterInteractable::PutCardInMachine);
}

// True only while the tutorial is unfinished and stands exactly at its TakeCheckout step, so
// Interact does not complete some other step.
bool CashCounterInteractable::IsCashCounterInteracted() const {
    return PrefKeys::IsTutorialComplete() == 0 && PrefKeys::TutorialStep() == StepNumber(TutorialStep::TakeCheckout);
}

// Looks the controller up on first use and keeps it. If the Ref is empty again later, the next
// call searches anew; the result can be null, so callers test it.
FirstPersonController* CashCounterInteractable::Controller() {
    if (!_controller) _controller.Reset(world()->FindObjectOfType<FirstPersonController>(true));
    return _controller.get();
}

FirstPersonLook* CashCounterInteractable::MouseLook() {
    if (!_mouseLook) _mouseLook.Reset(world()->FindObjectOfType<FirstPersonLook>(true));
    return _mouseLook.get();
}

// Seated, the player is at the till, not where its body was left: customers must not steer round
// the body (from behind the counter it would keep them off the head of the queue).
void CashCounterInteractable::SetPlayerInCrowd(FirstPersonController* controller, bool on) {
    // The controller must not be null, but the agent is optional. ExitCashCounter has to switch
    // back on what Interact switched off.
    if (auto* agent = controller->gameObject()->GetComponent<engine::NavMeshAgent>()) agent->SetEnabled(on);
}

void CashCounterInteractable::Interact() {
    Interactable::Interact();
    a_OnScanItem.Assign(this, &CashCounterInteractable::ScanItem);
    // With a stackItem present the player is not seated: no freeze, no camera move and no tutorial
    // progress.
    if (MyHelper::stackItem) return;
    if (FirstPersonController* c = Controller()) {
        c->playerFrozen = true;
        SetPlayerInCrowd(c, false);
    }
    if (FirstPersonLook* look = MouseLook()) look->enableMouseLook = false;
    if (_camTransform && camPos) {
        engine::Transform* cam = _camTransform->transform();
        // The rest pose is saved only when coming from outside the seat. A second Interact while
        // seated would otherwise record the till view as the place to return to.
        if (!seated_) {
            cameraRestPosition_ = cam->localPosition();
            cameraRestRotation_ = cam->localRotation();
            haveCameraRest_ = true;
        }
        // A glide still running, such as the one from ReturnCamera, would pull the same transform
        // towards another target.
        engine::tween::KillTweensOf(cam);
        engine::tween::Move(cam, camPos->transform()->position(), kCameraMoveTime);
        engine::tween::Rotate(cam, camPos->transform()->eulerAngles(), kCameraMoveTime);
    }
    seated_ = true;
    OnEnterCounter.Invoke();
    // The tap hint shows until the very first good is ever scanned.
    if (PrefKeys::IsFirstCustomer() == 0 && !UIManager::a_OnToggleHandPointer.empty())
        UIManager::a_OnToggleHandPointer.Raise(true);
    if (IsCashCounterInteracted()) TutorialManager::RaiseStepComplete();
}

// Hands control back but does not move the camera; that is left to ReturnCamera.
void CashCounterInteractable::ExitCashCounter() {
    a_OnScanItem.Clear();
    if (FirstPersonController* c = Controller()) {
        c->playerFrozen = false;
        SetPlayerInCrowd(c, true);
    }
    if (FirstPersonLook* look = MouseLook()) look->enableMouseLook = true;
    seated_ = false;
    if (!UIManager::a_OnToggleHandPointer.empty()) UIManager::a_OnToggleHandPointer.Raise(false);
    OnExitCounter.Invoke();
    if (PrefKeys::IsTutorialComplete() == 0 && PrefKeys::TutorialStep() == StepNumber(TutorialStep::LeaveCheckout))
        TutorialManager::RaiseStepComplete();
}

void CashCounterInteractable::ReturnCamera() {
    // Before the first seating there is no saved pose, and the camera stays where it is.
    if (!_camTransform || !haveCameraRest_) return;
    engine::Transform* cam = _camTransform->transform();
    engine::tween::KillTweensOf(cam);
    // The pose was saved in local space, so it is restored relative to the camera's parent,
    // wherever that stands now.
    engine::tween::LocalMove(cam, cameraRestPosition_, kCameraMoveTime);
    // The look turns the camera back to its own pitch once it is switched on again.
    if (FirstPersonLook* look = MouseLook(); !look || !look->enableMouseLook)
        engine::tween::LocalRotate(cam, engine::Transform::ToEuler(cameraRestRotation_), kCameraMoveTime);
}

// Sends each customer to the queue point with the same index. Dropping dead entries first moves
// the others up and guarantees that the loop meets no null customer.
void CashCounterInteractable::ArrangeCustomersInQue() {
    // A customer removed by other means (the scene going) must not hold a place in the line.
    l_customers.erase(std::remove_if(l_customers.begin(), l_customers.end(), [](const engine::Ref<Customer>& c) { return !c; }),
                      l_customers.end());
    // Stops at the shorter list: with five customers and four points, the fifth gets no new target
    // until someone ahead leaves.
    for (std::size_t i = 0; i < l_customers.size() && i < billingQue.size(); ++i) {
        Customer* customer = l_customers[i].get();
        engine::GameObject* point = billingQue[i].get();
        // A customer already assigned to this point is skipped, so repeated calls do not restart
        // its path.
        if (!point || customer->target.get() == point) continue;
        if (customer->_navmeshAgent) customer->_navmeshAgent->SetDestination(point->transform()->position());
        customer->target.Reset(point);
        customer->counterLook = true;
    }
}

void CashCounterInteractable::Update() {
    lineCheckClock_ += engine::Time::deltaTime;
    // Time adds up across frames and the check runs once per interval, which also makes each
    // stalled count a measure of time.
    if (lineCheckClock_ < kLineCheckInterval) return;
    lineCheckClock_ = 0.0f;
    CloseUpLine();
}

// First measures how far each customer is from its point, then swaps neighbours where the front
// one is stuck and the one behind could take the place sooner.
void CashCounterInteractable::CloseUpLine() {
    // Distance on the floor only; a difference in height between body and point does not count.
    const auto flat = [](glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); };
    const std::size_t placed = std::min(l_customers.size(), billingQue.size());
    // How far each is from its point, and for how many looks it has come no nearer.
    std::vector<LineWatch> now;
    for (std::size_t i = 0; i < placed; ++i) {
        Customer* c = l_customers[i].get();
        engine::GameObject* point = billingQue[i].get();
        if (!c || !point) continue;
        const float off = flat(c->transform()->position(), point->transform()->position());
        int stalled = 0;
        // The count carries over only for the same customer at the same place, and grows when the
        // distance shrank by less than kLineProgress. Going from 2.0 to 2.3 away gives -0.3 and
        // counts as stalled, as long as kLineProgress is above that.
        for (const LineWatch& w : lineWatch_)
            if (w.customer == c && w.place == i && w.off - off < kLineProgress) stalled = w.stalled + 1;
        now.push_back({c, i, off, stalled});
    }
    lineWatch_ = std::move(now);
    bool moved = false;
    // Written as i + 1 < placed because placed is unsigned: with an empty line, placed - 1 would
    // wrap to a huge number.
    for (std::size_t i = 0; i + 1 < placed; ++i) {
        Customer* ahead = l_customers[i].get();
        Customer* behind = l_customers[i + 1].get();
        engine::GameObject* place = billingQue[i].get();
        engine::GameObject* next = billingQue[i + 1].get();
        // The one being served keeps the head whatever happens behind it.
        if (!ahead || !behind || !place || !next || ahead == _currentCustomer.get() || ahead->goToExit || behind->goToExit) continue;
        const auto watched = std::find_if(lineWatch_.begin(), lineWatch_.end(), [&](const LineWatch& w) { return w.customer == ahead; });
        // The front customer gives way only after enough looks without progress and while still
        // outside its place; one who has arrived is also stalled, but rightly so.
        if (watched == lineWatch_.end() || watched->stalled < kLineStalledLooks || watched->off <= kInLine) continue;
        const glm::vec3 behindAt = behind->transform()->position();
        // The one behind must stand at its own point and be nearer to the place in question. If
        // the stuck customer is 3.0 away and the other 1.0, they swap; at equal distance they do
        // not.
        if (flat(behindAt, next->transform()->position()) > kInLine || flat(behindAt, place->transform()->position()) >= watched->off)
            continue;
        // The stuck customer is now at i + 1 and is looked at again in the next round, so it can
        // fall back more than one place in a single pass.
        std::swap(l_customers[i], l_customers[i + 1]);
        moved = true;
    }
    if (moved) {
        // The stored distances belong to the old places, so watching starts afresh for everyone
        // after a swap.
        lineWatch_.clear();
        ArrangeCustomersInQue();
    }
}

void CashCounterInteractable::ScanItem() {
    if (Customer* customer = _currentCustomer.get()) customer->CheckPayment();
}

void CashCounterInteractable::PutCardInMachine() {
    // The tap handler stores the card in MyHelper before it raises a_OnPutCardInMachine; in the
    // other order this would find no card or an earlier one.
    engine::GameObject* card = MyHelper::currCustomerCard.get();
    if (!card || !cardPos) return;
    engine::tween::Jump(card->transform(), cardPos->transform()->position(), 0.5f, 1, 0.5f);
    engine::tween::Rotate(card->transform(), cardPos->transform()->eulerAngles(), 0.3f);
}

// Both OK handlers of the till raise this event once a payment is accepted. Without a current
// customer it does nothing.
void CashCounterInteractable::CustomerIsFree() {
    if (Customer* customer = _currentCustomer.get()) customer->GoToExitDoor();
}

void CashCounterInteractable::ToggleCanvasGroup(int value) {
    // The value becomes the alpha unchanged, so 0 makes the group invisible and 1 fully opaque.
    if (_canvasGroup) _canvasGroup->alpha = static_cast<float>(value);
}

PETSHOP_REFLECT(CashCounterInteractable) {
    t.Base<Interactable>();
    t.Field("_collider", &CashCounterInteractable::_collider).Required();
    t.Field("_camTransform", &CashCounterInteractable::_camTransform).Required();
    t.Field("camPos", &CashCounterInteractable::camPos).Required();
    t.Field("billingQue", &CashCounterInteractable::billingQue).Required();
    t.Field("itemDeskPos", &CashCounterInteractable::itemDeskPos).Required();
    t.Field("itemBillPos", &CashCounterInteractable::itemBillPos).Required();
    t.Field("cardPos", &CashCounterInteractable::cardPos).Required();
    t.Field("l_customers", &CashCounterInteractable::l_customers);
    t.Field("_currentCustomer", &CashCounterInteractable::_currentCustomer);
    t.Field("_canvasGroup", &CashCounterInteractable::_canvasGroup);
    t.Field("OnEnterCounter", &CashCounterInteractable::OnEnterCounter);
    t.Field("OnExitCounter", &CashCounterInteractable::OnExitCounter);
    t.Field("_controller", &CashCounterInteractable::_controller);
    t.Field("_mouseLook", &CashCounterInteractable::_mouseLook);
    // Exposed through a getter only, since Interact and ExitCashCounter change the seat together
    // with the player's freeze and look.
    t.Property("seated", [](const CashCounterInteractable& c) { return c.seated(); });
    t.Op("ExitCashCounter", &CashCounterInteractable::ExitCashCounter);
    t.Op("ArrangeCustomersInQue", &CashCounterInteractable::ArrangeCustomersInQue);
    t.Op("CloseUpLine", &CashCounterInteractable::CloseUpLine);
    t.Op("ScanItem", &CashCounterInteractable::ScanItem);
    t.Op("PutCardInMachine", &CashCounterInteractable::PutCardInMachine);
    t.Op("CustomerIsFree", &CashCounterInteractable::CustomerIsFree);
    t.Op("ToggleCanvasGroup", &CashCounterInteractable::ToggleCanvasGroup);
    t.Op("ReturnCamera", &CashCounterInteractable::ReturnCamera);
    // Stand-ins for the till until its payment screens raise these.
    t.StaticOp("RaiseCustomerIsFree", +[] {
        if (!CashCounterInteractable::a_OnCustomerIsFree.empty()) CashCounterInteractable::a_OnCustomerIsFree.Raise();
    });
}
