#pragma once
#include "engine/physics/Collider.h"
#include "game/interaction/Interactable.h"

// Takes empty crates: they hop into the bin, shrink away and are gone, with their save record.
class TrashBinInteractable : public Interactable {
public:
    engine::Ref<engine::Collider> _collider;
    engine::Ref<engine::GameObject> currItem;

    TrashBinInteractable() {
        _interactableType = InteractableType::TrashBin;
        _itemType = ItemType::Trashbin;
    }

    void OnEnable() override;
    void Interact() override;

    static bool IsBoxThrownInTrash();
};
