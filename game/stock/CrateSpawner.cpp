/*
 * Delivers new crates and brings the saved ones back at the start. Start delivers the starter
 * crate on the first run and otherwise calls LoadCrates; further deliveries come in through
 * a_OnSpawnCrate. Both ways create the crate in GetCratePrefab and then give it its id, which the
 * crate needs in its own Start to find its record. Two stored numbers go with the crates, the pool
 * count and the last id handed out, and LoadCrates corrects them from what it restored.
 */
#include "game/stock/CrateSpawner.h"

#include <algorithm>
#include <limits>

#include <spdlog/spdlog.h>

#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/SaveStore.h"
#include "game/stock/CrateInteractable.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"

using engine::storage::SaveStore;

void CrateSpawner::OnEnable() {
    a_OnSpawnCrate.Add(this, &CrateSpawner::SpawnCrate);
    a_OnRemoveCrateData.Add(this, &CrateSpawner::RemoveCrateData);
}

void CrateSpawner::OnDisable() {
    a_OnSpawnCrate.Remove(this, &CrateSpawner::SpawnCrate);
    a_OnRemoveCrateData.Remove(this, &CrateSpawner::RemoveCrateData);
}

void CrateSpawner::Start() {
    if (PrefKeys::IsFirstCrate() == 0) {
        // Set before the crate is made, so the starter delivery is tried once and later starts
        // load saved crates.
        PrefKeys::IsFirstCrate(1);
        const engine::Ref<engine::GameObject> drop = crateSpawnPos;
        // SpawnCrate takes its place and rotation from crateSpawnPos, so the starter position is
        // swapped in for this one call and the usual one put back for later deliveries.
        if (starterCratePos) crateSpawnPos = starterCratePos;
        SpawnCrate(ItemType::Cat);
        crateSpawnPos = drop;
        return;
    }
    LoadCrates();
}

// A missing, unreadable or negative count reads as 0, so callers can add to it or subtract from it
// directly.
int CrateSpawner::StoredCount() const {
    std::optional<int> n = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForCratePool(), _KEY);
    return n ? std::max(*n, 0) : 0;
}

// Sets the field and the stored record together so that the two do not drift apart.
void CrateSpawner::StoreCount(int count) {
    cratePoolCounter = count;
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForCratePool(), _KEY, count);
}

glm::vec3 CrateSpawner::DeliveryPoint() const {
    return crateSpawnPos ? crateSpawnPos->transform()->position() : transform()->position();
}

// Creates a crate in the scene, despite its name, and leaves the id to the caller. Returns null
// when the type has no prefab, there is no scene manager or the instance has no CrateInteractable;
// in that last case the instance is destroyed so that it does not stay behind.
CrateInteractable* CrateSpawner::GetCratePrefab(ItemType type) {
    auto it = std::find_if(crates.begin(), crates.end(), [&](const CratePrefabs& c) { return c._crateType == type; });
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (it == crates.end() || !it->cratePrefab || !scenes) return nullptr;
    glm::quat rot = crateSpawnPos ? crateSpawnPos->transform()->rotation() : transform()->rotation();
    engine::GameObject* go = scenes->Instantiate(it->cratePrefab, DeliveryPoint(), rot);
    CrateInteractable* crate = go ? go->GetComponent<CrateInteractable>() : nullptr;
    if (go && !crate) go->world()->Destroy(go);
    return crate;
}

// The counter holds the last id handed out, so 7 stored means the new crate gets 8. It is advanced
// only after the crate exists, so a failed delivery uses up neither an id nor a place in the
// count. A negative counter is treated as 0 and gives id 1.
void CrateSpawner::SpawnCrate(ItemType type) {
    int last = PrefKeys::CrateUniqueID();
    if (last == std::numeric_limits<int>::max()) {
        // Another id would wrap negative and clash with saved crates.
        spdlog::warn("stock: crate ids are used up at {}; the {} crate is not delivered", last,
                     engine::reflect::EnumName(type) ? engine::reflect::EnumName(type) : "?");
        return;
    }
    CrateInteractable* crate = GetCratePrefab(type);
    if (!crate) return;
    if (last < 0) {
        spdlog::warn("stock: the crate id counter was {}; counting on from 0", last);
        last = 0;
    }
    if (auto* rb = crate->gameObject()->GetComponent<engine::Rigidbody>()) rb->isKinematic = false;
    const int id = last + 1;
    MyHelper::crateUniqueID = id;
    PrefKeys::CrateUniqueID(id);
    crate->crateID = id;
    const int count = StoredCount();
    if (count == std::numeric_limits<int>::max())
        spdlog::warn("stock: the crate count is at its largest, {}; it stays there", count);
    // Stays at the largest int instead of adding 1, which would overflow, and signed overflow is
    // undefined in C++.
    StoreCount(count == std::numeric_limits<int>::max() ? count : count + 1);
}

// Creates one crate for each usable record, then brings the count and the id counter in line. The
// crates are just placed and numbered here; their goods and final position come from their own
// LoadCrate, which reads the record again.
void CrateSpawner::LoadCrates() {
    const std::string path = FilePathContainer::GetSavePathForCrateData();
    const std::string poolPath = FilePathContainer::GetSavePathForCratePool();
    int stored = -1;  // none stored, or not readable
    if (SaveStore::FileExists(poolPath) && SaveStore::KeyExists(poolPath, _KEY))
        stored = SaveIO::LoadRecord<int>(poolPath, _KEY).value_or(-1);
    std::vector<std::pair<std::string, CrateData>> records;
    if (SaveStore::FileExists(path)) records = SaveIO::LoadAllRecords<CrateData>(path);
    if (static_cast<int>(records.size()) > kMaxRestoredCrates) {
        spdlog::warn("stock: {} holds {} crates; restoring the first {} only", path, records.size(), kMaxRestoredCrates);
        records.resize(kMaxRestoredCrates);
    }

    int restored = 0;
    int highestID = 0;
    {
        // Records moved back into the shop are rewritten before the crates read them, in one go.
        SaveIO::Burst burst;
        for (auto& [key, record] : records) {
            if (!shopArea.Contains(record._position)) {
                const glm::vec3 at = DeliveryPoint();
                spdlog::warn("stock: crate \"{}\" was saved outside the shop at ({}, {}, {}); it comes back at the "
                             "delivery point",
                             key, record._position.x, record._position.y, record._position.z);
                // A restored crate is raised one unit to drop into place; it drops from the delivery point.
                record._position = at - glm::vec3(0.0f, 1.0f, 0.0f);
                SaveIO::SaveRecord(path, key, record);
            }
            _currInteractable = record;
            CrateInteractable* crate = GetCratePrefab(record._itemType);
            // A record whose crate cannot be created is passed over and does not count as
            // restored.
            if (!crate) continue;
            crate->crateID = record.crateID;
            ++restored;
            highestID = std::max(highestID, record.crateID);
        }
    }
    MyHelper::crateUniqueID = static_cast<int>(SaveStore::GetKeys(path).size());

    cratePoolCounter = restored;
    // The -1 keeps a missing count apart from a stored 0. Nothing stored and nothing restored is
    // an ordinary empty shop and passes without a warning, while 5 stored and 4 restored is
    // reported and stored as 4.
    if (stored != restored && (stored >= 0 || restored > 0)) {
        spdlog::warn("stock: the stored crate count is {} but {} crates were restored; storing {}",
                     stored >= 0 ? std::to_string(stored) : std::string("missing"), restored, restored);
        StoreCount(restored);
    }
    // Lost preferences would hand out the ids of crates lying in the shop again.
    if (PrefKeys::CrateUniqueID() < highestID) {
        spdlog::warn("stock: the crate id counter {} is behind the saved crate id {}; counting on from there",
                     PrefKeys::CrateUniqueID(), highestID);
        PrefKeys::CrateUniqueID(highestID);
    }
}

// Works from the stored count and stops at 0, so an extra removal cannot make it negative.
void CrateSpawner::RemoveCrateData() { StoreCount(std::max(StoredCount() - 1, 0)); }

PETSHOP_REFLECT(CrateSpawner) {
    t.Field("_KEY", &CrateSpawner::_KEY);
    t.Field("crates", &CrateSpawner::crates);
    t.Field("crateSpawnPos", &CrateSpawner::crateSpawnPos);
    t.Field("starterCratePos", &CrateSpawner::starterCratePos);
    t.Field("cratePoolCounter", &CrateSpawner::cratePoolCounter);
    t.Field("_currInteractable", &CrateSpawner::_currInteractable);
    t.Field("shopArea", &CrateSpawner::shopArea);
    t.Op("SpawnCrate", &CrateSpawner::SpawnCrate);
    t.Op("RemoveCrateData", &CrateSpawner::RemoveCrateData);
    t.Op("LoadCrates", &CrateSpawner::LoadCrates);
    // Raises the event instead of calling a spawner, so it needs no instance and reaches the
    // spawners that are enabled at that moment.
    t.StaticOp("RaiseSpawnCrate", +[](ItemType type) { CrateSpawner::a_OnSpawnCrate.Raise(type); });
}
