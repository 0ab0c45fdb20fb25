/*
 * Brings shoppers into the shop in timed batches, out of the camera's sight. The saved shelf count
 * sets a limit; requests arrive through static events or direct calls and pass one gate in
 * SpawnCustomer, which starts a coroutine for an accepted batch. Limit and gate both read the
 * shared MyHelper::totalCustomersSpawned, which the coroutine raises for each person created. The
 * templates must be loaded before a batch runs, so Start loads them first.
 */
#include "game/customers/CustomerSpawner.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/Bounds.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "game/checkout/CashCounterInteractable.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/stock/ShelfSpawner.h"

void CustomerSpawner::Awake() {
    if (!instance) instance.Reset(this);
}

// The events are static and outlive this component, so each Add needs its matching Remove in
// OnDisable; otherwise they would go on calling a disabled spawner.
void CustomerSpawner::OnEnable() {
    a_OnSpawnCustomer.Add(this, &CustomerSpawner::SpawnCustomer);
    a_OnSpawnCustomersOnStart.Add(this, &CustomerSpawner::SpawnCustomersOnStart);
    a_OnUpdateCustomersToSpawn.Add(this, &CustomerSpawner::UpdateCustomersToSpawn);
}

void CustomerSpawner::OnDisable() {
    a_OnSpawnCustomer.Remove(this, &CustomerSpawner::SpawnCustomer);
    a_OnSpawnCustomersOnStart.Remove(this, &CustomerSpawner::SpawnCustomersOnStart);
    a_OnUpdateCustomersToSpawn.Remove(this, &CustomerSpawner::UpdateCustomersToSpawn);
}

// Without a saved shelf pool a recount would find 0 shelves and set the limit to 0, so the limit
// starts at one shelf's worth, 4.
void CustomerSpawner::Start() {
    SetCustomersData();
    if (_shelfSpawner && _shelfSpawner->CheckShelfPoolFileAndKey()) UpdateCustomersToSpawn();
    else maxCustomersAllowed = kCustomersPerShelf;
}

void CustomerSpawner::Update() {
    // For a person at the window until the shop sign exists: open the shop and call customers in.
    if (engine::VirtualInput::GetButtonDown("DebugOpenShop")) {
        // Must come before the raise: SpawnCustomer turns requests away while the shop is closed.
        MyHelper::IsShopOpen = true;
        if (!a_OnSpawnCustomersOnStart.empty()) a_OnSpawnCustomersOnStart.Raise();
    }
}

void CustomerSpawner::SetCustomersData() {
    auto* scenes = &world()->GetSystem<engine::scene::SceneManager>();
    customerPrefabs = scenes ? scenes->LoadAllTemplates(folderPath) : std::vector<std::shared_ptr<engine::Prefab>>{};
    // Counts templates, not people: it is the exclusive upper bound of the random template index.
    totalCustomers = static_cast<int>(customerPrefabs.size());
    if (totalCustomers == 0)
        spdlog::error("customers: no customer template in \"{}\"; nobody comes to the shop", folderPath);
}

void CustomerSpawner::UpdateCustomersToSpawn() {
    int shelves = 0;
    if (_shelfSpawner && _shelfSpawner->CheckShelfPoolFileAndKey())
        shelves = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForShelfPool(), _shelfSpawner->_KEY).value_or(0);
    totalShelfsAvailable = shelves;
    // The saved count is clamped on load; keep the product in range all the same.
    maxCustomersAllowed = shelves > (1 << 28) ? (1 << 30) : kCustomersPerShelf * std::max(shelves, 0);
    // With 3 shelves the limit is 12; if 5 are present, 7 are requested. The gate in SpawnCustomer
    // may still refuse them.
    if (MyHelper::totalCustomersSpawned < maxCustomersAllowed) {
        customersDifference = maxCustomersAllowed - MyHelper::totalCustomersSpawned;
        SpawnCustomer(customersDifference);
    }
}

// No counter gives 0 places, so a batch can then start only while nobody is present.
int CustomerSpawner::QueuePoints() const {
    return _cashCounter ? static_cast<int>(_cashCounter->billingQue.size()) : 0;
}

// The queue test allows equality, the other two do not: with 5 queue points, a limit of 12 and a
// threshold of 10, a request is accepted with 5 present and refused with 6.
void CustomerSpawner::SpawnCustomer(int amount) {
    const int present = MyHelper::totalCustomersSpawned;
    // Judged once, when the request arrives; an accepted batch runs to its end.
    if (present < maxCustomersAllowed && MyHelper::IsShopOpen && present <= QueuePoints() &&
        present < customersThreshold && amount > 0)
        engine::StartCoroutine(this, SpawnCustomerRoutine(amount));
}

void CustomerSpawner::SpawnCustomersOnStart() { SpawnCustomer(maxCustomersAllowed); }

// Null when no exit is set, so callers must check.
engine::GameObject* CustomerSpawner::GetExitPoint() {
    if (customerExitPoint.empty()) return nullptr;
    int i = engine::Random::Global().Range(0, static_cast<int>(customerExitPoint.size()));
    return customerExitPoint[static_cast<std::size_t>(i)].get();
}

// Tests a box round the point, so a spot just outside the picture can still count as seen. Without
// a camera nothing counts as seen.
bool CustomerSpawner::IsVisibleToCamera(glm::vec3 position) const {
    if (!_camera) return false;
    return engine::Camera::TestPlanesAABB(_camera->CalculateFrustumPlanes(), engine::Bounds(position, glm::vec3(0.5f)));
}

engine::Routine CustomerSpawner::SpawnCustomerRoutine(int amount) {
    ++runningBatches_;
    for (int pass = 0; pass < amount; ++pass) {
        const int points = static_cast<int>(customerSpawnPoints.size());
        if (totalCustomers > 0 && points > 0) {
            const int t = engine::Random::Global().Range(0, totalCustomers);
            // As many random tries as there are points, repeats included: with 3 points the same
            // visible one may come up three times.
            for (int attempt = 0; attempt < points; ++attempt) {
                _spawnpoint = customerSpawnPoints[static_cast<std::size_t>(engine::Random::Global().Range(0, points))];
                if (_spawnpoint && !IsVisibleToCamera(_spawnpoint->transform()->position())) {
                    chosenSpawnpoint = _spawnpoint;
                    break;
                }
            }
            // chosenSpawnpoint is a member, so when no try succeeds it still holds the point of an
            // earlier pass; the first point steps in only if it is empty.
            if (!chosenSpawnpoint) chosenSpawnpoint = customerSpawnPoints.front();
            auto* scenes = &world()->GetSystem<engine::scene::SceneManager>();
            // Tested again because a point kept from earlier may have come into view and the first
            // point was never tested. If this fails, the pass creates nobody.
            if (chosenSpawnpoint && scenes && !IsVisibleToCamera(chosenSpawnpoint->transform()->position())) {
                engine::Transform* at = chosenSpawnpoint->transform();
                // Counted only when an object was created, since the limit and the gate rely on
                // this number.
                if (scenes->Instantiate(customerPrefabs[static_cast<std::size_t>(t)], at->position(), at->rotation()))
                    ++MyHelper::totalCustomersSpawned;
            }
        }
        // Also waits after the last pass and after one that created nobody: a batch of 3 counts as
        // running for about 12 s.
        co_await *MyHelper::GetWait(kSpawnInterval);
    }
    --runningBatches_;
}

PETSHOP_REFLECT(CustomerSpawner) {
    t.Field("_camera", &CustomerSpawner::_camera).Required();
    t.Field("_shelfSpawner", &CustomerSpawner::_shelfSpawner).Required();
    t.Field("_cashCounter", &CustomerSpawner::_cashCounter).Required();
    t.Field("folderPath", &CustomerSpawner::folderPath);
    t.Field("customerSpawnPoints", &CustomerSpawner::customerSpawnPoints).Required();
    t.Field("customerExitPoint", &CustomerSpawner::customerExitPoint).Required();
    t.Field("customersThreshold", &CustomerSpawner::customersThreshold);
    t.Field("maxCustomersAllowed", &CustomerSpawner::maxCustomersAllowed);
    t.Field("totalCustomers", &CustomerSpawner::totalCustomers);
    t.Field("totalShelfsAvailable", &CustomerSpawner::totalShelfsAvailable);
    t.Field("customersDifference", &CustomerSpawner::customersDifference);
    t.Field("chosenSpawnpoint", &CustomerSpawner::chosenSpawnpoint);
    t.Field("_spawnpoint", &CustomerSpawner::_spawnpoint);
    t.Property("runningBatches", [](const CustomerSpawner& s) { return s.runningBatches(); });
    t.Op("GetExitPoint", &CustomerSpawner::GetExitPoint);
    t.Op("SpawnCustomer", &CustomerSpawner::SpawnCustomer);
    t.Op("SpawnCustomersOnStart", &CustomerSpawner::SpawnCustomersOnStart);
    t.Op("UpdateCustomersToSpawn", &CustomerSpawner::UpdateCustomersToSpawn);
    t.StaticProperty("instance", [] { return CustomerSpawner::instance; });
    // Until the shop sign exists a script opens the shop with `set MyHelper.IsShopOpen true` and this.
    t.StaticOp("RaiseSpawnCustomersOnStart", +[] {
        if (!CustomerSpawner::a_OnSpawnCustomersOnStart.empty()) CustomerSpawner::a_OnSpawnCustomersOnStart.Raise();
    });
    // A folder without a customer template would leave the shop empty for good: refuse it at start-up.
    t.Check([](const CustomerSpawner& s) -> std::string {
        // norm is empty when the path cannot be normalised, so it is tested before List
        // dereferences it.
        auto norm = engine::scene::AssetDatabase::Normalize(s.folderPath);
        if (s.folderPath.empty() || !norm) return "folderPath \"" + s.folderPath + "\" names no template folder";
        if (engine::scene::AssetDatabase::Get().List("templates", *norm).empty())
            return "no customer template in folder \"" + s.folderPath + "\"";
        return {};
    });
}
