#pragma once
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/render/Camera.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Prefab.h"

class ShelfSpawner;
class CashCounterInteractable;

// Sends customers into the shop. The shelf count sets how many may come (four per shelf); the
// spawner recomputes its limit whenever a shelf is added. Customers appear one every 4 s at a
// spawn point the player's camera cannot see, and leave through one of the exit points.
class CustomerSpawner : public engine::Behaviour {
public:
    static inline engine::Event<> a_OnUpdateCustomersToSpawn;
    static inline engine::Event<int> a_OnSpawnCustomer;   // a leaver asks for its replacement
    static inline engine::Event<> a_OnSpawnCustomersOnStart;

    // The first spawner created; a later one does not replace it while it lives.
    static inline engine::Ref<CustomerSpawner> instance;

    engine::Ref<engine::Camera> _camera;
    engine::Ref<ShelfSpawner> _shelfSpawner;
    engine::Ref<CashCounterInteractable> _cashCounter;
    std::string folderPath;
    std::vector<engine::Ref<engine::GameObject>> customerSpawnPoints;
    std::vector<engine::Ref<engine::GameObject>> customerExitPoint;
    int customersThreshold = 0;
    int maxCustomersAllowed = 0;
    int totalCustomers = 0;
    int totalShelfsAvailable = 0;
    int customersDifference = 0;
    engine::Ref<engine::GameObject> chosenSpawnpoint;
    engine::Ref<engine::GameObject> _spawnpoint;
    std::vector<std::shared_ptr<engine::Prefab>> customerPrefabs;

    // Seconds between two customers of a batch.
    static constexpr float kSpawnInterval = 4.0f;
    // Each customer allowed per placed shelf.
    static constexpr int kCustomersPerShelf = 4;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    engine::GameObject* GetExitPoint();
    void SpawnCustomer(int amount);
    void SpawnCustomersOnStart();
    void UpdateCustomersToSpawn();
    void SetCustomersData();
    bool IsVisibleToCamera(glm::vec3 position) const;

    // Batches now running (bookkeeping for tests and the inspector).
    int runningBatches() const { return runningBatches_; }

private:
    engine::Routine SpawnCustomerRoutine(int amount);
    int QueuePoints() const;
    int runningBatches_ = 0;
};
