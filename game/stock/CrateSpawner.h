#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "game/model/GlobalClasses.h"
#include "game/save/ShopArea.h"

class CrateInteractable;

// Delivers crates to the delivery point, counts the crates in the shop and restores them at start.
class CrateSpawner : public engine::Behaviour {
public:
    static inline engine::Event<ItemType> a_OnSpawnCrate;
    static inline engine::Event<> a_OnRemoveCrateData;

    std::string _KEY;
    std::vector<CratePrefabs> crates;
    engine::Ref<engine::GameObject> crateSpawnPos;
    // Where a new game's free crate stands (empty: the delivery point). Deliveries drop in from
    // above so that several stack; the first crate the player sees must already rest on the floor.
    engine::Ref<engine::GameObject> starterCratePos;
    int cratePoolCounter = 0;
    CrateData _currInteractable;
    ShopArea shopArea;  // where a restored crate may lie; one outside comes back at the delivery point

    // More crates than the shop floor holds only come from a damaged or hostile save; each costs a
    // few hundred objects, so a start restores no more than this.
    static constexpr int kMaxRestoredCrates = 500;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void SpawnCrate(ItemType type);
    void RemoveCrateData();
    // A new crate of that product at the delivery point, or null when none is authored for it.
    CrateInteractable* GetCratePrefab(ItemType type);
    // The saved crates come back, whatever the stored count says: the records are what the player
    // has, so the count is set to the number restored.
    void LoadCrates();

private:
    int StoredCount() const;
    void StoreCount(int count);
    glm::vec3 DeliveryPoint() const;
};
