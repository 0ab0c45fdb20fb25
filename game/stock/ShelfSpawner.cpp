/*
 * Creates shelves and their boxes, gives them ids and follows a box through placement. Start
 * clones the pre-placed shelves on a first run or rebuilds the saved ones later, then restores
 * saved boxes, then delivers boxes for shelves saved outside the shop. After that, static events
 * drive it: one delivers a bought box, two switch placement mode on and off, and one removes the
 * box once its shelf is placed. Ids continue from counters in PrefKeys, and both loaders raise a
 * counter that lags behind the saves.
 */
#include "game/stock/ShelfSpawner.h"

#include <algorithm>
#include <limits>

#include <spdlog/spdlog.h>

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

namespace {
constexpr int kIntMax = std::numeric_limits<int>::max();
}  // namespace

// The events are static and outlive any one spawner, so each Add here is paired with a Remove in
// OnDisable.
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
    std::vector<std::pair<std::string, ItemType>> boxesToDeliver;
    if (PrefKeys::IsFirstShelf() == 0) {
        // Set once, so that later starts take the other branch and load the saved shelves instead
        // of cloning the starting set again.
        PrefKeys::IsFirstShelf(1);
        for (auto& shelf : preSpawnedShelfs)
            if (shelf) SpawnShelf(shelf.get(), true);
    } else {
        LoadShelfs(boxesToDeliver);
    }
    if (SaveStore::FileExists(FilePathContainer::GetSavePathForShelfBox())) LoadShelfBox();
    // After the saved boxes, so the new ones are not restored twice.
    const std::string shelfPath = FilePathContainer::GetSavePathForShelfData();
    // A shelf's record is deleted only after its box has been created. If delivery fails, the
    // record stays and the next start tries again.
    for (const auto& [key, type] : boxesToDeliver)
        if (DeliverShelfBox(type)) SaveStore::DeleteKey(shelfPath, key);
}

// Returns the prefab of the first entry with this type, or null when there is none; callers take
// null to mean that the type cannot be made.
std::shared_ptr<engine::Prefab> ShelfSpawner::Find(const std::vector<ShelfPrefabs>& list, ItemType type) {
    auto it = std::find_if(list.begin(), list.end(), [&](const ShelfPrefabs& p) { return p._shelfType == type; });
    return it == list.end() ? nullptr : it->shelfPrefab;
}

bool ShelfSpawner::CheckShelfPoolFileAndKey() const {
    const std::string path = FilePathContainer::GetSavePathForShelfPool();
    return SaveStore::FileExists(path) && SaveStore::KeyExists(path, _KEY);
}

// With instantiateNew, the given shelf serves as a template and its clone, under the same parent,
// becomes the new shelf. Without it, the given object itself is numbered, activated and counted.
void ShelfSpawner::SpawnShelf(engine::GameObject* shelf, bool instantiateNew) {
    if (!shelf) return;
    int id = PrefKeys::ShelfUniqueID();
    if (id == kIntMax) {
        // The shelf is already standing where the player put it: it shares the last id rather than
        // wrapping to a negative one.
        spdlog::warn("stock: shelf ids are used up at {}; the new shelf shares id {}", id, id);
    } else {
        // The counter holds the last id given out, so 7 leads to 8, while a negative value such as
        // -3 is first set to 0 and leads to 1.
        if (id < 0) {
            spdlog::warn("stock: the shelf id counter was {}; counting on from 0", id);
            id = 0;
        }
        ++id;
    }
    PrefKeys::ShelfUniqueID(id);
    engine::GameObject* target = shelf;
    if (instantiateNew) {
        auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
        target = scenes ? scenes->Clone(shelf, shelf->transform()->parent()) : nullptr;
        // The id stored above is then skipped, and the shelf count does not change.
        if (!target) return;
    }
    // The id has to be in place before ShelfInteractable::Start runs, since that builds its save
    // key from it.
    if (auto* s = target->GetComponent<ShelfInteractable>()) s->shelfUniqueID = id;
    target->SetActive(true);
    if (shelfPoolCounter_ == kIntMax) spdlog::warn("stock: the shelf count is at its largest, {}; it stays there", kIntMax);
    else ++shelfPoolCounter_;
    // Saved before the event goes out, so a listener that reads the stored count finds the new
    // one.
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPool(), _KEY, shelfPoolCounter_);
    if (!CustomerSpawner::a_OnUpdateCustomersToSpawn.empty()) CustomerSpawner::a_OnUpdateCustomersToSpawn.Raise();
}

void ShelfSpawner::LoadShelfs(std::vector<std::pair<std::string, ItemType>>& boxesToDeliver) {
    const std::string path = FilePathContainer::GetSavePathForShelfData();
    int stored = -1;  // none stored, or not readable
    if (CheckShelfPoolFileAndKey())
        stored = SaveIO::LoadRecord<int>(FilePathContainer::GetSavePathForShelfPool(), _KEY).value_or(-1);
    std::vector<std::pair<std::string, ShelfData>> records;
    if (SaveStore::FileExists(path)) records = SaveIO::LoadAllRecords<ShelfData>(path);
    if (static_cast<int>(records.size()) > kMaxRestoredShelves) {
        spdlog::warn("stock: {} holds {} shelves; restoring the first {} only", path, records.size(), kMaxRestoredShelves);
        records.resize(kMaxRestoredShelves);
    }
    auto* scenes = world()->FindSystem<engine::scene::SceneManager>();
    int restored = 0;
    int highestID = 0;
    for (auto& [key, record] : records) {
        if (!scenes) break;
        _shelfData = record;
        std::shared_ptr<engine::Prefab> prefab = Find(shelfs, record._itemType);
        // A type without a shelf prefab is passed over: it is not counted, and its record stays in
        // the save.
        if (!prefab) continue;
        if (!shopArea.Contains(record._position)) {
            // Only a type that also has a box prefab can be returned. Any other stray shelf is
            // logged and skipped, with its record left as it is.
            const bool boxed = Find(shelfBoxs, record._itemType) != nullptr;
            spdlog::warn("stock: shelf \"{}\" was saved outside the shop at ({}, {}, {}); {}", key, record._position.x,
                         record._position.y, record._position.z,
                         boxed ? "it comes back in its box at the delivery point" : "skipping it (no box to return it in)");
            if (boxed) boxesToDeliver.emplace_back(key, record._itemType);
            continue;
        }
        engine::GameObject* go = scenes->Instantiate(prefab);
        if (!go) continue;
        // Only the id is passed on; the shelf's own Start reads position, rotation, kind and stock
        // from the save.
        if (auto* s = go->GetComponent<ShelfInteractable>()) s->shelfUniqueID = record.shelfID;
        go->SetActive(true);
        ++restored;
        highestID = std::max(highestID, record.shelfID);
    }
    shelfPoolCounter_ = restored;
    // With 5 stored and 4 restored, 4 is written back. With no stored count (-1) and nothing
    // restored there is nothing to correct, so it neither warns nor writes.
    if (stored != restored && (stored >= 0 || restored > 0)) {
        spdlog::warn("stock: the stored shelf count is {} but {} shelves were restored; storing {}",
                     stored >= 0 ? std::to_string(stored) : std::string("missing"), restored, restored);
        SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPool(), _KEY, restored);
    }
    // Lost preferences would hand out the ids of standing shelves again.
    if (PrefKeys::ShelfUniqueID() < highestID) {
        spdlog::warn("stock: the shelf id counter {} is behind the saved shelf id {}; counting on from there",
                     PrefKeys::ShelfUniqueID(), highestID);
        // The counter means the last id used, so storing 9 here makes SpawnShelf give out 10 next.
        PrefKeys::ShelfUniqueID(highestID);
    }
}

// Serves both new and restored boxes, so it neither picks an id nor writes a record. Without a
// shelfBoxPos the box appears at the spawner itself. Returns null if the type has no box prefab,
// there is no scene manager or the box cannot be instantiated.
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

void ShelfSpawner::SpawnShelfBox(ItemType type) { DeliverShelfBox(type); }

// Returns true only when the box exists, which Start relies on before it deletes the record of a
// returned shelf.
bool ShelfSpawner::DeliverShelfBox(ItemType type) {
    int last = PrefKeys::ShelfboxUniqueID();
    if (last == kIntMax) {
        // Another id would wrap negative; the box is not delivered rather than clash with a saved one.
        const char* name = engine::reflect::EnumName(type);
        spdlog::warn("stock: shelf box ids are used up at {}; the {} shelf box is not delivered", last, name ? name : "?");
        return false;
    }
    if (last < 0) {
        spdlog::warn("stock: the shelf box id counter was {}; counting on from 0", last);
        last = 0;
    }
    const int id = last + 1;
    // Stored before the box is made, so a failed creation uses up the id and the next delivery
    // takes a fresh one.
    PrefKeys::ShelfboxUniqueID(id);
    if (!CreateBox(type, id)) return false;
    // The key is the id as text; ObjectIsPlaced builds the same key from the box's uniqueID to
    // delete this record.
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfBox(), std::to_string(id), ShelfBoxData(type, id));
    return true;
}

// Restored boxes appear at the delivery point rather than where they were left, because CreateBox
// places them there.
void ShelfSpawner::LoadShelfBox() {
    int highestID = 0;
    for (auto& [key, record] : SaveIO::LoadAllRecords<ShelfBoxData>(FilePathContainer::GetSavePathForShelfBox()))
        if (CreateBox(record._itemType, record.uniqueID)) highestID = std::max(highestID, record.uniqueID);
    if (PrefKeys::ShelfboxUniqueID() < highestID) {
        spdlog::warn("stock: the shelf box id counter {} is behind the saved box id {}; counting on from there",
                     PrefKeys::ShelfboxUniqueID(), highestID);
        PrefKeys::ShelfboxUniqueID(highestID);
    }
}

void ShelfSpawner::ToggleShelfPlacementUI(bool value) {
    if (panel_shelfPlacement) panel_shelfPlacement->SetActive(value);
}

void ShelfSpawner::EnterObjectPlacementMode(std::shared_ptr<engine::Prefab> shelf, std::shared_ptr<engine::Prefab> preview) {
    // Both prefabs are stored before the event is raised, so a listener that reads them from the
    // spawner finds the new pair.
    shelfPrefab = std::move(shelf);
    shelfPreviewPrefab = std::move(preview);
    if (!ObjectPlacer::a_OnEnterPlacementMode.empty()) ObjectPlacer::a_OnEnterPlacementMode.Raise();
    ToggleShelfPlacementUI(true);
}

// Unlike ObjectIsPlaced, this leaves the box and its save record alone, so its shelf can still be
// placed later.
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
        // If the record stayed, LoadShelfBox would bring the box back at the next start, although
        // its shelf has already been placed.
        if (SaveStore::KeyExists(path, key)) SaveStore::DeleteKey(path, key);
        // Cleared only when it refers to this very box; a reference to another object is kept.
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
    t.Field("shopArea", &ShelfSpawner::shopArea);
    t.Property("shelfPoolCounter", [](const ShelfSpawner& s) { return s.shelfPoolCounter(); });
    t.Op("SpawnShelfBox", &ShelfSpawner::SpawnShelfBox);
    t.Op("ToggleShelfPlacementUI", &ShelfSpawner::ToggleShelfPlacementUI);
    t.Property("CheckShelfPoolFileAndKey", [](const ShelfSpawner& s) { return s.CheckShelfPoolFileAndKey(); });
    t.StaticOp("RaiseSpawnShelfBox", +[](ItemType type) { ShelfSpawner::a_OnSpawnShelfBox.Raise(type); });
}
