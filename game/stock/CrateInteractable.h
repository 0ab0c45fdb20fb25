#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/scene/Prefab.h"
#include "game/interaction/Interactable.h"

// A delivery crate: up to a dozen units of one product that the player carries, opens and empties
// onto matching shelves. Lying in the shop it survives restarts with its position and count.
class CrateInteractable : public Interactable {
public:
    std::shared_ptr<engine::AudioClip> _openCloseClip;
    std::vector<engine::Ref<engine::GameObject>> spawnPoints;  // slots inside, in order
    std::vector<engine::Ref<engine::GameObject>> items;        // goods inside, front first
    bool HaveAnimation = true;
    engine::Ref<engine::Animation> _animation;  // clips "Open" and "Close"
    std::shared_ptr<engine::Prefab> itemPrefab;
    engine::Ref<engine::GameObject> _parent;    // parent of the goods inside
    int totalItemsToSpawn = 12;
    std::string _KEY;
    std::string itemSprite;
    int crateID = 0;
    bool isOpen = false;
    bool goToTrashbin = false;  // on its way into the bin: never saved again

    CrateInteractable() { _interactableType = InteractableType::Crate; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Interact() override;
    bool ThrowInTrashbin() override { return items.empty(); }
    void ShowCrateInfo() override;

    void ToggleCrateState(const std::string& animationName);
    void DeleteCrateKey();
    void SaveGameData();
    std::string SaveKey() const { return _KEY + std::to_string(crateID); }

    static bool IsPickupBoxTutorial();

private:
    void InitializeCrate();
    void LoadCrate();
    void SpawnItems(int count);

    bool savedBeforeStart_ = false;  // a new crate saved before it filled itself: it still starts as new
};
