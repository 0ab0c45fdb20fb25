/*
 * Casts a ray through the centre of the view each frame, keeps what it finds as the current target
 * and outlined object, and turns the player's buttons into actions on them. Update handles the
 * buttons before the ray, so they act on the target left by the previous frame. Interaction
 * arrives through a_OnDoInteraction, and DoInteraction chooses by the target's type and by whether
 * the hands are full. That is recorded in MyHelper's static fields, which PickupItem fills,
 * DropItem empties and other classes read too.
 */
#include "game/interaction/Detector.h"

#include <spdlog/spdlog.h>

#include "engine/input/VirtualInput.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "game/audio/AudioManager.h"
#include "game/player/Crosshair.h"
#include "game/model/GameLayers.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/hud/UIManager.h"

using engine::VirtualInput;

namespace {

// The hands are full exactly while stackItem is set; the pick-up, stocking, bin and drop checks
// all rest on this.
bool HandsEmpty() { return !MyHelper::stackItem; }

bool IsTargetTag(const engine::GameObject* go) {
    return go->CompareTag("Interactable") || go->CompareTag("Shelf") || go->CompareTag("PriceTag") ||
           go->CompareTag("CashCounter");
}

bool IsFixture(const engine::GameObject* go) {
    return go->layer == GameLayers::Interactable || IsTargetTag(go) || go->GetComponent<Interactable>();
}

// The floor, walls and furniture block the ray but are nothing to aim at: only a fixture, a part of
// one or goods lying on one counts as a hit. Otherwise a shelf stayed the target from across the room.
bool PartOfAFixture(const engine::GameObject* go) {
    // Starts with the object itself and climbs to the root, so goods parented to a shelf count
    // through the shelf, while a wall with no fixture above it does not.
    for (const engine::Transform* t = go->transform(); t; t = t->parent())
        if (IsFixture(t->gameObject())) return true;
    return false;
}

void RaiseShowInfo(engine::Event<std::string, int, std::string, bool>& e) {
    // The last argument, false, asks for the card to be hidden, so the name, amount and picture
    // are left blank.
    if (!e.empty()) e.Raise(std::string(), 0, std::string(), false);
}

}  // namespace

void Detector::OnEnable() { a_OnDoInteraction.Add(this, &Detector::DoInteraction); }
void Detector::OnDisable() { a_OnDoInteraction.Remove(this, &Detector::DoInteraction); }

bool Detector::CanPickupItem() const { return HandsEmpty() && currInteractable; }
bool Detector::CanRemoveItem() const { return !HandsEmpty(); }
bool Detector::CanInteract() const { return currInteractable && !HandsEmpty(); }
bool Detector::CanShowHand() const { return MyHelper::CanDetect; }

// The hint over a shelf needs a carried crate that still has goods, and a shelf for the same item
// type. An emptied crate fails even when the types match.
bool Detector::CheckHandConditionForShelf() const {
    CrateInteractable* crate = MyHelper::currCrateInteractable.get();
    return MyHelper::CanDetect && crate && !crate->items.empty() && currInteractable &&
           currInteractable->_interactableType == InteractableType::Shelf &&
           currInteractable->_itemType == crate->_itemType;
}

void Detector::Update() {
    if (VirtualInput::GetButtonDown("D")) DropItem();
    if (VirtualInput::GetButtonUp("E")) StopInteraction();
    if (VirtualInput::GetButtonDown("ChangePlacement")) ChangeShelfPlacement();

    engine::Camera* cam = engine::Camera::main();
    // Without a main camera the frame ends here, and the last target and outline are kept.
    if (!cam) return;
    engine::Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0.0f});
    engine::RaycastHit hit;
    // Trigger volumes (shelf areas, the placement preview) are not things to aim at.
    if (engine::Physics::Raycast(ray.origin, ray.direction, hit, distance, m_mask,
                                 engine::QueryTriggerInteraction::Ignore) &&
        PartOfAFixture(hit.collider->gameObject())) {
        // From here only the object hit is examined, not its parents. Goods with no tag or layer
        // of their own pass the test above but leave the outline and target as they were.
        engine::GameObject* go = hit.collider->gameObject();
        if (go->layer == GameLayers::Interactable) {
            OutlineHandler* handler = go->GetComponent<OutlineHandler>();
            // Acts only on a change of object, so the outline and the crosshair colour are not set
            // again each frame.
            if (handler && handler != currOutlineHandler.get()) ItemInFocus(handler);
        }
        if (IsTargetTag(go)) {
            Interactable* item = go->GetComponent<Interactable>();
            if (item && item != currInteractable.get()) SetCurrentItem(item);
            // Checked each frame even when the target stays the same, because the crate's contents
            // or CanDetect can change while the player keeps looking.
            CheckConditionsForHandPointer();
        }
        // Moving a shelf is offered only with empty hands and after the tutorial. The event is
        // raised again each frame the shelf is aimed at, so its handlers must accept repeats.
        if (go->CompareTag("Shelf") && HandsEmpty() && PrefKeys::IsTutorialComplete() == 1 &&
            !UIManager::a_OnToggleShelfPlacementUI.empty())
            UIManager::a_OnToggleShelfPlacementUI.Raise(true);
        return;
    }

    // Nothing is aimed at. Stopping has to come before the target is cleared, because
    // StopInteraction reaches the shelf through currInteractable; the other way round, a shelf
    // being stocked would never be told. This whole block also runs again each frame until
    // something is hit.
    StopInteraction();
    ItemOutOfFocus();
    currInteractable.Reset();
    if (handPointer) handPointer->SetActive(false);
    RaiseShowInfo(UIManager::a_OnShowCrateInfo);
    RaiseShowInfo(UIManager::a_OnShowShelfInfo);
    if (!UIManager::a_OnToggleShelfPlacementUI.empty()) UIManager::a_OnToggleShelfPlacementUI.Raise(false);
}

void Detector::ItemInFocus(OutlineHandler* handler) {
    // The old outline goes off before the reference is replaced; afterwards nothing here would
    // still point to it and it would stay lit.
    if (currOutlineHandler) currOutlineHandler->DisableOutline();
    currOutlineHandler.Reset(handler);
    handler->EnableOutline();
    if (!Crosshair::a_OnSetCrosshairColor.empty()) Crosshair::a_OnSetCrosshairColor.Raise({0.0f, 1.0f, 0.0f, 1.0f});
}

void Detector::ItemOutOfFocus() {
    if (currOutlineHandler) {
        currOutlineHandler->DisableOutline();
        currOutlineHandler.Reset();
    }
    if (!Crosshair::a_OnSetCrosshairColor.empty()) Crosshair::a_OnSetCrosshairColor.Raise({1.0f, 1.0f, 1.0f, 1.0f});
}

void Detector::SetCurrentItem(Interactable* item) {
    currInteractable.Reset(item);
    if (item->_interactableType == InteractableType::Crate) item->ShowCrateInfo();
    else if (item->_interactableType == InteractableType::ShelfBox) item->ShowShelfInfo();
}

void Detector::CheckConditionsForHandPointer() {
    // Once the tutorial is complete the pointer is no longer touched here.
    if (PrefKeys::IsTutorialComplete() == 1 || !handPointer) return;
    bool show = currInteractable && currInteractable->_interactableType == InteractableType::Shelf
                    ? CheckHandConditionForShelf()
                    : CanShowHand();
    handPointer->SetActive(show);
}

void Detector::DoInteraction() {
    Interactable* target = currInteractable.get();
    if (!target) return;
    // Crates and shelf boxes need empty hands, while shelves and the bin need full ones. The
    // remaining types work either way. Using the bin with nothing carried therefore does nothing.
    switch (target->_interactableType) {
        case InteractableType::Crate:
        case InteractableType::ShelfBox:
            if (CanPickupItem()) PickupItem();
            break;
        case InteractableType::Shelf:
            if (CanInteract()) target->Interact();
            break;
        case InteractableType::TrashBin:
            if (CanRemoveItem()) RemoveItem();
            break;
        case InteractableType::PriceTag:
        case InteractableType::CashCounter:
        case InteractableType::OrderComputer:
        case InteractableType::ShopSign:
            target->Interact();
            break;
    }
}

void Detector::PickupItem() {
    Interactable* target = currInteractable.get();
    if (!target || !stackPoint) return;
    engine::GameObject* go = target->gameObject();
    // Kinematic, so that physics does not pull the object away from the hold point while it is
    // carried.
    if (auto* rb = go->GetComponent<engine::Rigidbody>()) rb->isKinematic = true;
    carriedColliders_.Apply(go, true);
    go->transform()->SetParent(stackPoint->transform(), true);

    // Recorded before Interact runs, so whatever the target does there already finds itself in the
    // player's hands.
    MyHelper::stackItem.Reset(go);
    MyHelper::_interactable.Reset(target);
    // In the hands it is no longer what the player aims at: its outline goes now, not only once
    // the view ray finds something else.
    if (currOutlineHandler && currOutlineHandler->transform()->IsChildOf(go->transform())) ItemOutOfFocus();
    target->Interact();

    // Into the hands over 0.25 s. Measured under the hold point, so turning or walking meanwhile
    // still ends with the object in the hands rather than where the hands were.
    engine::tween::LocalRotate(go->transform(), glm::vec3(0.0f), 0.25f);
    engine::tween::LocalMove(go->transform(), glm::vec3(0.0f), 0.25f);
    // The player stays still for the whole 0.25 s, even when the object leaves the hands sooner
    // (dropped or binned): the clock is the pick-up's, not the object's, so it is not bound to an
    // object that may be destroyed, and a new pick-up restarts it.
    MyHelper::inActionState = true;
    // A clock still running from an earlier pick-up must be stopped first. If the second pick-up
    // came 0.1 s after the first, the old clock would free the player 0.15 s into the new one.
    pickupClock_.Kill();
    pickupClock_ = engine::tween::Value(0.0f, 1.0f, 0.25f, [](float) {});
    pickupClock_.OnComplete([] { MyHelper::inActionState = false; });
    if (!pickupClock_.IsActive()) MyHelper::inActionState = false;  // no world to time it: never freeze the player

    // A crate holding an animal gets no carry buttons, so the method ends before asking for them.
    if (target->_interactableType == InteractableType::Crate && IsAnimal(target->_itemType)) return;
    if (!UIManager::a_OnToggleCrateInteractionUI.empty()) UIManager::a_OnToggleCrateInteractionUI.Raise(true);
}

void Detector::DropItem() {
    // With empty hands there is nothing to let go of, and the object stays held while a shelf is
    // being placed. Past this line stackItem is set.
    if (HandsEmpty() || MyHelper::InPlacementMode) return;
    engine::GameObject* go = MyHelper::stackItem.get();
    engine::tween::KillTweensOf(go);  // it stops moving into the hands; the pick-up clock runs on
    go->transform()->SetParent(nullptr, true);
    carriedColliders_.Restore();
    if (auto* rb = go->GetComponent<engine::Rigidbody>()) {
        // Must come before the push, since a kinematic body does not respond to forces.
        rb->isKinematic = false;
        rb->collisionDetectionMode = engine::CollisionDetectionMode::Continuous;
        // The push follows the object's own axes, 25 along y and 25 along z, which is about 35.4
        // at 45 degrees between them. As an impulse, it moves a heavier object more slowly.
        rb->AddRelativeForce({0.0f, 25.0f, 25.0f}, engine::ForceMode::Impulse);
    }
    MyHelper::stackItem.Reset();
    // Both kinds are cleared without asking which one was carried.
    MyHelper::currCrateInteractable.Reset();
    MyHelper::currShelfBoxInteractable.Reset();
    if (!UIManager::a_OnToggleCrateInteractionUI.empty()) UIManager::a_OnToggleCrateInteractionUI.Raise(false);
    if (!AudioManager::a_OnDropItem.empty()) AudioManager::a_OnDropItem.Raise();
}

void Detector::RemoveItem() {
    Interactable* carried = MyHelper::_interactable.get();
    Interactable* bin = currInteractable.get();
    // The carried object decides whether it may be thrown away. If it answers false, the method
    // ends with the object still in the hands, its colliders still off and the bin silent.
    if (!carried || !bin || !carried->ThrowInTrashbin()) return;
    engine::tween::KillTweensOf(MyHelper::stackItem.get());
    carriedColliders_.Forget();  // it is going away with them off
    bin->Interact();
    // With the target cleared, the next Update takes the bin as a new one if the player still
    // looks at it.
    currInteractable.Reset();
    if (!UIManager::a_OnToggleCrateInteractionUI.empty()) UIManager::a_OnToggleCrateInteractionUI.Raise(false);
}

void Detector::StopInteraction() {
    // Other targets are not told. This is reached both when E is released and in each frame with
    // nothing aimed at, so a shelf may be stopped without having been started.
    if (currInteractable && currInteractable->_interactableType == InteractableType::Shelf)
        currInteractable->StopInteraction();
}

void Detector::ChangeShelfPlacement() {
    if (!currInteractable) {
        spdlog::error("detector: Return (nothing aimed at to move); no shelf is moved");
        return;
    }
    // A target of another type is ignored without an error; only the lack of a target is logged.
    if (currInteractable->_interactableType == InteractableType::Shelf) currInteractable->ChangeShelfPlacement();
}

PETSHOP_REFLECT(Detector) {
    t.Field("stackPoint", &Detector::stackPoint).Required();
    t.Field("distance", &Detector::distance);
    t.Field("m_mask", &Detector::m_mask);
    t.Field("handPointer", &Detector::handPointer).Required();
    t.Field("currInteractable", &Detector::currInteractable);
    t.Field("currOutlineHandler", &Detector::currOutlineHandler);
    // These checks are worked out anew on each read, so they follow the hands and the target
    // without being stored.
    t.Property("CanPickupItem", [](const Detector& d) { return d.CanPickupItem(); });
    t.Property("CanRemoveItem", [](const Detector& d) { return d.CanRemoveItem(); });
    t.Property("CanInteract", [](const Detector& d) { return d.CanInteract(); });
    t.Property("CheckHandConditionForShelf", [](const Detector& d) { return d.CheckHandConditionForShelf(); });
    t.Property("CanShowHand", [](const Detector& d) { return d.CanShowHand(); });
    t.Op("DoInteraction", &Detector::DoInteraction);
    t.Op("DropItem", &Detector::DropItem);
    t.Op("StopInteraction", &Detector::StopInteraction);
    t.Op("ChangeShelfPlacement", &Detector::ChangeShelfPlacement);
    t.StaticOp("RaiseDoInteraction", +[] { Detector::a_OnDoInteraction.Raise(); });
}
