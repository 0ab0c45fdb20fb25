#include "game/store/CartItemSpawner.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "engine/routines/Routines.h"
#include "engine/storage/SaveStore.h"
#include "game/model/MyHelper.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"
#include "game/stock/CrateSpawner.h"
#include "game/stock/ShelfSpawner.h"
#include "game/store/StoreItem.h"

using engine::storage::SaveStore;

namespace {
constexpr const char* kUnitKey = "PENDINGUNIT_";
// A unit is saved as one int: kind * 1000 + item type.
int Encode(const CartItemSpawner::Unit& u) { return static_cast<int>(u.first) * 1000 + static_cast<int>(u.second); }
}  // namespace

std::string CartItemSpawner::PendingDeliveryPath() { return FilePathContainer::DataDirectory() + "/PendingDelivery"; }

void CartItemSpawner::OnEnable() {
    SaveDataHandler::a_OnSaveGameData.Add(this, &CartItemSpawner::SavePending);
    StartDelivery();  // what the last run still owed, or a delivery cut short by switching the object off
}
void CartItemSpawner::OnDisable() { SaveDataHandler::a_OnSaveGameData.Remove(this, &CartItemSpawner::SavePending); }

// Before anything can buy: what is read back is what the last run still owed.
void CartItemSpawner::Awake() { LoadPending(); }

void CartItemSpawner::SpawnItems() { DeliverBoughtUnits(); }

void CartItemSpawner::DeliverBoughtUnits() {
    for (const engine::Ref<StoreItem>& item : _storeItems)
        if (StoreItem* s = item.get()) {
            pending_.emplace_back(s->_interactableType, s->_type);
            owed_.emplace_back(s->_interactableType, s->_type);
        }
    _storeItems.clear();
    WriteOwed();
    StartDelivery();
}

bool CartItemSpawner::IsDelivering() const {
    auto* routines = world() ? world()->FindSystem<engine::Routines>() : nullptr;
    return routines && routines->IsRunning(routine_);
}

void CartItemSpawner::StartDelivery() {
    if (IsDelivering() || pending_.empty()) return;
    if (!gameObject()->activeInHierarchy()) {
        spdlog::warn("store: the delivery point is switched off; {} bought units wait for the next start", pending_.size());
        return;
    }
    routine_ = engine::StartCoroutine(this, SpawnItemsRoutine());
}

engine::Routine CartItemSpawner::SpawnItemsRoutine() {
    while (!pending_.empty()) {
        const Unit unit = pending_.front();
        pending_.pop_front();
        if (unit.first == InteractableType::Crate) {
            // Owed until the next save writes the crate itself.
            if (!CrateSpawner::a_OnSpawnCrate.empty()) CrateSpawner::a_OnSpawnCrate.Raise(unit.second);
        } else if (unit.first == InteractableType::Shelf) {
            // The box's record and the debt it settles in one write: a crash between them would
            // deliver the box a second time after the restart.
            SaveIO::Burst burst;
            if (!ShelfSpawner::a_OnSpawnShelfBox.empty()) ShelfSpawner::a_OnSpawnShelfBox.Raise(unit.second);
            const auto owed = std::find(owed_.begin(), owed_.end(), unit);
            if (owed != owed_.end()) owed_.erase(owed);
            WriteOwed();
        }
        // The wait follows every unit, the last one included.
        co_await *MyHelper::GetWait(0.25f);
    }
}

void CartItemSpawner::SavePending() {
    // The save writes every delivered crate in the same burst: only the undelivered units stay owed.
    owed_ = pending_;
    WriteOwed();
}

void CartItemSpawner::WriteOwed() {
    const std::string path = PendingDeliveryPath();
    if (owed_.empty() && !SaveStore::FileExists(path)) return;
    SaveIO::Burst burst;
    const std::vector<std::string> old = SaveStore::GetKeys(path);
    for (std::size_t i = owed_.size(); i < old.size(); ++i) SaveStore::DeleteKey(path, kUnitKey + std::to_string(i));
    std::vector<std::pair<std::string, int>> records;
    for (std::size_t i = 0; i < owed_.size(); ++i) records.emplace_back(kUnitKey + std::to_string(i), Encode(owed_[i]));
    if (!records.empty()) SaveIO::SaveRecords(path, records);
}

void CartItemSpawner::LoadPending() {
    const std::string path = PendingDeliveryPath();
    if (!SaveStore::FileExists(path)) return;
    for (const auto& [key, code] : SaveIO::LoadAllRecords<int>(path)) {
        const int kind = code / 1000, type = code % 1000;
        if (code < 0 || (kind != static_cast<int>(InteractableType::Crate) && kind != static_cast<int>(InteractableType::Shelf)) ||
            type > 33) {
            spdlog::warn("store: {} \"{}\" holds {}, not a bought unit; it is not delivered", path, key, code);
            continue;
        }
        pending_.emplace_back(static_cast<InteractableType>(kind), static_cast<ItemType>(type));
    }
    owed_ = pending_;
    if (!pending_.empty()) spdlog::info("store: the last run ended with {} bought units undelivered; delivering them now", pending_.size());
}

PETSHOP_REFLECT(CartItemSpawner) {
    t.Field("_storeItems", &CartItemSpawner::_storeItems);
    t.Property("pendingUnits", [](const CartItemSpawner& s) { return static_cast<int>(s.pendingUnits().size()); });
    t.Property("IsDelivering", [](const CartItemSpawner& s) { return s.IsDelivering(); });
    t.Op("SpawnItems", &CartItemSpawner::SpawnItems);
}
