#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/routines/Routines.h"
#include "engine/scene/Prefab.h"
#include "game/interaction/Interactable.h"
#include "game/model/StackPoint.h"

class ShelfStateArea;

// A placed shelf holding one kind of goods in ordered slots. The player stocks it from an open crate
// of the same kind, one unit every 0.1 s while the interaction is held; customers take from the back.
class ShelfInteractable : public Interactable {
public:
    std::string _KEY;
    std::vector<engine::Ref<StackPoint>> _stackPoints;
    engine::Ref<engine::GameObject> itemParent;
    std::shared_ptr<engine::Prefab> itemPrefab;  // what a restored shelf is filled with
    engine::Ref<engine::GameObject> interactionArea;
    engine::Ref<ShelfStateArea> _stateArea;
    engine::Ref<engine::GameObject> _root;          // the visible body
    engine::Ref<engine::GameObject> shelfPreview;  // stands in for the body while it is moved
    int shelfUniqueID = 0;
    std::vector<engine::Ref<engine::GameObject>> itemList;
    int stackPointCounter = 0;
    int totalItems = 0;

    static inline const std::string kMoveRefusal =
        "<color=red>Cannot Change Placement</color> when Customer is using Shelf";

    ShelfInteractable() { _interactableType = InteractableType::Shelf; }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Interact() override;
    void StopInteraction() override;
    void ChangeShelfPlacement() override;

    void DoInteraction();  // one stocking step
    void EnableInteractionArea();
    void InvokeInteractionArea();
    bool IsCompatible() const;
    static bool IsProductsPlaced();
    void SaveGameData();
    std::string SaveKey() const { return _KEY + std::to_string(shelfUniqueID); }

private:
    void LoadShelf();
    void SpawnShelfItems(int count);
};
