#include "game/stock/CrateSpawner.h"

#include <algorithm>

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
        PrefKeys::IsFirstCrate(1);
        const engine::Ref<engine::GameObject> drop = crateSpawnPos;
        if (starterCratePos) crateSpawnPos = starterCratePos;
        SpawnCrate(ItemType::Cat);
        crateSpawnPos = drop;
        return;
    }
    const std::string pool = FilePathContainer::GetSavePathForCratePool();
    if (SaveStore::FileExists(pool) && SaveStore::KeyExists(pool, _KEY) &&
        SaveStore::FileExists(FilePathContainer::GetSavePathForCrateData()))
        LoadCrates();
}

int CrateSpawner::StoredCount() const {
    std::optional<int> n = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForCratePool(), _KEY);
    return n ? std::max(*n, 0) : 0;
}

void CrateSpawner::StoreCount(int count) {
    cratePoolCounter = count;
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForCratePool(), _KEY, count);
}

CrateInteractable* CrateSpawner::GetCratePrefab(ItemType type) {
    auto it = std::find_if(crates.begin(), crates.end(), [&](const CratePrefabs& c) { return c._crateType == type; });
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (it == crates.end() || !it->cratePrefab || !scenes) return nullptr;
    glm::vec3 pos = crateSpawnPos ? crateSpawnPos->transform()->position() : transform()->position();
    glm::quat rot = crateSpawnPos ? crateSpawnPos->transform()->rotation() : transform()->rotation();
    engine::GameObject* go = scenes->Instantiate(it->cratePrefab, pos, rot);
    CrateInteractable* crate = go ? go->GetComponent<CrateInteractable>() : nullptr;
    if (go && !crate) go->world()->Destroy(go);
    return crate;
}

void CrateSpawner::SpawnCrate(ItemType type) {
    CrateInteractable* crate = GetCratePrefab(type);
    if (!crate) return;
    if (auto* rb = crate->gameObject()->GetComponent<engine::Rigidbody>()) rb->isKinematic = false;
    const int id = PrefKeys::CrateUniqueID() + 1;
    MyHelper::crateUniqueID = id;
    PrefKeys::CrateUniqueID(id);
    crate->crateID = id;
    StoreCount(StoredCount() + 1);
}

void CrateSpawner::LoadCrates() {
    cratePoolCounter = StoredCount();
    const std::string path = FilePathContainer::GetSavePathForCrateData();
    std::vector<std::string> keys = SaveStore::GetKeys(path);
    if (cratePoolCounter == 0) return;
    for (auto& [key, record] : SaveIO::LoadAllRecords<CrateData>(path)) {
        _currInteractable = record;
        if (CrateInteractable* crate = GetCratePrefab(record._itemType)) crate->crateID = record.crateID;
    }
    MyHelper::crateUniqueID = static_cast<int>(keys.size());
}

void CrateSpawner::RemoveCrateData() { StoreCount(std::max(StoredCount() - 1, 0)); }

PETSHOP_REFLECT(CrateSpawner) {
    t.Field("_KEY", &CrateSpawner::_KEY);
    t.Field("crates", &CrateSpawner::crates);
    t.Field("crateSpawnPos", &CrateSpawner::crateSpawnPos);
    t.Field("starterCratePos", &CrateSpawner::starterCratePos);
    t.Field("cratePoolCounter", &CrateSpawner::cratePoolCounter);
    t.Field("_currInteractable", &CrateSpawner::_currInteractable);
    t.Op("SpawnCrate", &CrateSpawner::SpawnCrate);
    t.Op("RemoveCrateData", &CrateSpawner::RemoveCrateData);
    t.Op("LoadCrates", &CrateSpawner::LoadCrates);
    t.StaticOp("RaiseSpawnCrate", +[](ItemType type) { CrateSpawner::a_OnSpawnCrate.Raise(type); });
}
