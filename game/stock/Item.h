#pragma once
#include <memory>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/render/Outline.h"
#include "game/model/ItemScriptable.h"

// One product or pet instance: packed in a crate, unpacked on a shelf, later laid on the checkout.
class Item : public engine::Behaviour {
public:
    std::string itemID;    // keys the price and profit tables; equals _item->itemID
    std::string itemName;  // shown on the bill
    engine::Ref<engine::GameObject> itemBox;   // packed look, while in a crate
    engine::Ref<engine::GameObject> itemMesh;  // unpacked look, on a shelf
    engine::Ref<engine::Outline> _outline;     // off until laid on the checkout desk
    std::shared_ptr<ItemScriptable> _item;
    bool HaveAnimation = false;  // a pet with idle animations
    engine::Ref<engine::Animator> _animator;
    bool HavePacking = false;
    engine::Ref<engine::GameObject> packing;  // the bag shown at the checkout

    float ItemPrice() const;
    float ItemProfit() const;

    void ShowItem();
    void ShowOutline();
    void ShowPacking();
    void PlayIdleAnimation(int index);
    // Scanned at the checkout: onto the bill, the counter told, the booster counted down, then a hop
    // onto the scanner and gone.
    void AddItemToBill();
    void DecrementEffectiveItems();
};
