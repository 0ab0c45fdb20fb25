#include "game/stock/ShelfSpawner.h"

#include <algorithm>

#include "engine/reflect/Reflect.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/SaveStore.h"
#include "game/customers/CustomerSpawner.h"
#include "game/stock/ShelfBoxInteractable.h"
#include "game/stock/ShelfInteractable.h"
#include "game/model/MyHelper.h"
#include "game/stock/ObjectPlacer.h"
#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"

using engine::storage::SaveStore;

void ShelfSpawner::OnEnable() {
    a_OnSpawnShelfBox.Add(this, &ShelfSpawner::SpawnShelfBox);
    a_OnEnterObjectPlacementMode.Add(this, &ShelfSpawner::EnterObjectPlacementMode);
    a_OnExitPlacementMode.Add(this, &ShelfSpawner::ExitPlacementMode);
    a_OnObjectIsPlaced.Add(this, &ShelfSpawner::ObjectIsPlaced);
}

void ShelfSpawner::OnDisable() {
    a_OnSpawnShelfBox.Remove(this, &ShelfSpawner::SpawnShelfBox);
    a_OnEnterObjectPlacementMode.Remove(this, &ShelfSpawner::EnterObjectPlacementMode);
    a_OnExitPlacementMode.Remove(this, &ShelfSpawner::ExitPlacementMode);
    a_OnObjectIsPlaced.Remove(this, &ShelfSpawner::ObjectIsPlaced);
}

void ShelfSpawner::Start() {
    if (PrefKeys::IsFirstShelf() == 0) {
        PrefKeys::IsFirstShelf(1);
        for (auto& shelf : preSpawnedShelfs)
            if (shelf) SpawnShelf(shelf.get(), true);
    } else if (CheckShelfPoolFileAndKey()) {
        LoadShelfs();
    }
    if (SaveStore::FileExists(FilePathContainer::GetSavePathForShelfBox())) LoadShelfBox();
}

std::shared_ptr<engine::Prefab> ShelfSpawner::Find(const std::vector<ShelfPrefabs>& list, ItemType type) {
    auto it = std::find_if(list.begin(), list.end(), [&](const ShelfPrefabs& p) { return p._shelfType == type; });
    return it == list.end() ? nullptr : it->shelfPrefab;
}

bool ShelfSpawner::CheckShelfPoolFileAndKey() const {
    const std::string path = FilePathContainer::GetSavePathForShelfPool();
    return SaveStore::FileExists(path) && SaveStore::KeyExists(path, _KEY);
}

void ShelfSpawner::SpawnShelf(engine::GameObject* shelf, bool instantiateNew) {
    if (!shelf) return;
    const int id = PrefKeys::ShelfUniqueID() + 1;
    PrefKeys::ShelfUniqueID(id);
    engine::GameObject* target = shelf;
    if (instantiateNew) {
        auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
        target = scenes ? scenes->Clone(shelf, shelf->transform()->parent()) : nullptr;
        if (!target) return;
    }
    if (auto* s = target->GetComponent<ShelfInteractable>()) s->shelfUniqueID = id;
    target->SetActive(true);
    ++shelfPoolCounter_;
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPool(), _KEY, shelfPoolCounter_);
    if (!CustomerSpawner::a_OnUpdateCustomersToSpawn.empty()) CustomerSpawner::a_OnUpdateCustomersToSpawn.Raise();
}

void ShelfSpawner::LoadShelfs() {
    std::optional<int> stored = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForShelfPool(), _KEY);
    shelfPoolCounter_ = stored.value_or(0);
    if (shelfPoolCounter_ < 1) return;
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (!scenes) return;
    for (auto& [key, record] : SaveIO::LoadAllRecords<ShelfData>(FilePathContainer::GetSavePathForShelfData())) {
        _shelfData = record;
        std::shared_ptr<engine::Prefab> prefab = Find(shelfs, record._itemType);
        if (!prefab) continue;
        engine::GameObject* go = scenes->Instantiate(prefab);
        if (!go) continue;
        if (auto* s = go->GetComponent<ShelfInteractable>()) s->shelfUniqueID = record.shelfID;
        go->SetActive(true);
    }
}

engine::GameObject* ShelfSpawner::CreateBox(ItemType type, int uniqueID) {
    std::shared_ptr<engine::Prefab> prefab = Find(shelfBoxs, type);
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    if (!prefab || !scenes) return nullptr;
    engine::Transform* at = shelfBoxPos ? shelfBoxPos->transform() : transform();
    engine::GameObject* go = scenes->Instantiate(prefab, at->position(), at->rotation());
    if (!go) return nullptr;
    if (auto* box = go->GetComponent<ShelfBoxInteractable>()) box->uniqueID = uniqueID;
    return go;
}

void ShelfSpawner::SpawnShelfBox(ItemType type) {
    const int id = PrefKeys::ShelfboxUniqueID() + 1;
    PrefKeys::ShelfboxUniqueID(id);
    if (!CreateBox(type, id)) return;
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfBox(), std::to_string(id), ShelfBoxData(type, id));
}

void ShelfSpawner::LoadShelfBox() {
    for (auto& [key, record] : SaveIO::LoadAllRecords<ShelfBoxData>(FilePathContainer::GetSavePathForShelfBox()))
        CreateBox(record._itemType, record.uniqueID);
}

void ShelfSpawner::ToggleShelfPlacementUI(bool value) {
    if (panel_shelfPlacement) panel_shelfPlacement->SetActive(value);
}

void ShelfSpawner::EnterObjectPlacementMode(std::shared_ptr<engine::Prefab> shelf, std::shared_ptr<engine::Prefab> preview) {
    shelfPrefab = std::move(shelf);
    shelfPreviewPrefab = std::move(preview);
    if (!ObjectPlacer::a_OnEnterPlacementMode.empty()) ObjectPlacer::a_OnEnterPlacementMode.Raise();
    ToggleShelfPlacementUI(true);
}

void ShelfSpawner::ExitPlacementMode() {
    shelfPrefab.reset();
    shelfPreviewPrefab.reset();
    if (!ObjectPlacer::a_OnExitPlacementMode.empty()) ObjectPlacer::a_OnExitPlacementMode.Raise();
    ToggleShelfPlacementUI(false);
}

void ShelfSpawner::ObjectIsPlaced() {
    ToggleShelfPlacementUI(false);
    shelfPrefab.reset();
    shelfPreviewPrefab.reset();
    if (ShelfBoxInteractable* box = MyHelper::currShelfBoxInteractable.get()) {
        const std::string path = FilePathContainer::GetSavePathForShelfBox();
        const std::string key = std::to_string(box->uniqueID);
        if (SaveStore::KeyExists(path, key)) SaveStore::DeleteKey(path, key);
        if (MyHelper::stackItem.get() == box->gameObject()) MyHelper::stackItem.Reset();
        box->gameObject()->world()->Destroy(box->gameObject());
    }
    MyHelper::currShelfBoxInteractable.Reset();
}

PETSHOP_REFLECT(ShelfSpawner) {
    t.Field("_KEY", &ShelfSpawner::_KEY);
    t.Field("preSpawnedShelfs", &ShelfSpawner::preSpawnedShelfs);
    t.Field("shelfBoxPos", &ShelfSpawner::shelfBoxPos);
    t.Field("shelfs", &ShelfSpawner::shelfs);
    t.Field("shelfBoxs", &ShelfSpawner::shelfBoxs);
    t.Field("shelfPrefab", &ShelfSpawner::shelfPrefab);
    t.Field("shelfPreviewPrefab", &ShelfSpawner::shelfPreviewPrefab);
    t.Field("panel_shelfPlacement", &ShelfSpawner::panel_shelfPlacement).Required();
    t.Property("shelfPoolCounter", [](const ShelfSpawner& s) { return s.shelfPoolCounter(); });
    t.Op("SpawnShelfBox", &ShelfSpawner::SpawnShelfBox);
    t.Op("ToggleShelfPlacementUI", &ShelfSpawner::ToggleShelfPlacementUI);
    t.Property("CheckShelfPoolFileAndKey", [](const ShelfSpawner& s) { return s.CheckShelfPoolFileAndKey(); });
    t.StaticOp("RaiseSpawnShelfBox", +[](ItemType type) { ShelfSpawner::a_OnSpawnShelfBox.Raise(type); });
}
