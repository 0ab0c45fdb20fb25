#pragma once

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "game/interaction/Interactable.h"
#include "game/interaction/OutlineHandler.h"

// On the player's camera: what the centre of the view falls on, and everything the player does to
// it — pick up, stock, throw away, use, drop, stop, move a shelf.
class Detector : public engine::Behaviour {
public:
    static inline engine::Event<> a_OnDoInteraction;

    engine::Ref<engine::GameObject> stackPoint;  // where carried objects sit, in front of the camera
    float distance = 5.0f;
    engine::LayerMask m_mask;
    engine::Ref<engine::GameObject> handPointer;
    engine::Ref<Interactable> currInteractable;
    engine::Ref<OutlineHandler> currOutlineHandler;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    bool CanPickupItem() const;
    bool CanRemoveItem() const;
    bool CanInteract() const;
    bool CheckHandConditionForShelf() const;
    bool CanShowHand() const;

    void DoInteraction();
    void PickupItem();
    void DropItem();
    void RemoveItem();
    void StopInteraction();
    void ChangeShelfPlacement();

private:
    void ItemInFocus(OutlineHandler* handler);
    void ItemOutOfFocus();
    void SetCurrentItem(Interactable* item);
    void CheckConditionsForHandPointer();
    // A carried object's solid colliders are off: the view ray passes it and it does not block
    // the player's own body. They come back when it is dropped.
    engine::SolidCollidersOff carriedColliders_;
    engine::tween::TweenHandle pickupClock_;  // ends the pick-up's MyHelper::inActionState
};
