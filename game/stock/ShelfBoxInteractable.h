#pragma once
#include <memory>
#include <string>

#include "engine/scene/Prefab.h"
#include "game/interaction/Interactable.h"

// A bought shelf, still in its box: carried and opened, it becomes a shelf through the placement preview.
class ShelfBoxInteractable : public Interactable {
public:
    engine::Ref<engine::GameObject> mesh;  // the box's visible body
    std::shared_ptr<engine::Prefab> shelfPrefab;
    std::shared_ptr<engine::Prefab> shelfPreviewPrefab;
    std::string itemSprite;
    int uniqueID = 0;

    ShelfBoxInteractable() { _interactableType = InteractableType::ShelfBox; }

    void Start() override;
    void Interact() override;
    void ShowShelfInfo() override;
    void ToggleObjectPlacementMode(bool value);
};
