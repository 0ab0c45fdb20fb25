#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "engine/core/World.h"
#include "engine/storage/SaveStore.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveDataHandler.h"
#include "game/save/SaveIO.h"

namespace {

namespace fs = std::filesystem;
using engine::storage::SaveStore;

constexpr int kShelves = 100;
constexpr int kCrates = 50;

// A shop mid-game: every live shelf and crate and the shop-level manager answer the save event with
// their own record, as they do in play, into a data directory removed at the end.
class Shop {
public:
    Shop() {
        std::string pattern = (fs::temp_directory_path() / "petshop-bench-save-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        FilePathContainer::SetDataDirectory(dir_);
        SaveStore::ClearCache();
        spdlog::set_level(spdlog::level::warn);
        world_.CreateObject("SaveDataHandler")->AddComponent<SaveDataHandler>();

        const std::string shelfPath = FilePathContainer::GetSavePathForShelfData();
        const std::string cratePath = FilePathContainer::GetSavePathForCrateData();
        shelves_.resize(kShelves);
        crates_.resize(kCrates);
        for (int i = 0; i < kShelves; ++i) {
            shelves_[i] = ShelfData(i, i % 12, {0.5f * i, 0.0f, -3.25f}, glm::quat(0.7071068f, 0.0f, 0.7071068f, 0.0f),
                                    static_cast<ItemType>(i % 28));
            SaveDataHandler::a_OnSaveGameData.Add(&shelves_[i], [this, i, shelfPath] {
                SaveIO::SaveRecord(shelfPath, "Shelf_" + std::to_string(i), shelves_[i]);
            });
        }
        for (int i = 0; i < kCrates; ++i) {
            crates_[i] = CrateData(i, 6, {1.0f, 0.25f, 0.1f * i}, static_cast<ItemType>(28 + i % 6));
            SaveDataHandler::a_OnSaveGameData.Add(&crates_[i], [this, i, cratePath] {
                SaveIO::SaveRecord(cratePath, "Crate_" + std::to_string(i), crates_[i]);
            });
        }
        SaveDataHandler::a_OnSaveGameData.Add(&level_, [this] {
            DataHandler::SaveStoreLevelToJSON(std::make_shared<ShopLevel>(level_));
        });
    }
    ~Shop() {
        SaveDataHandler::a_OnSaveGameData.Clear();
        DataHandler::ResetForTests();
        SaveStore::ClearCache();
        fs::remove_all(dir_);
    }

    engine::World& world() { return world_; }
    static constexpr int kRecords = kShelves + kCrates + 1;

private:
    fs::path dir_;
    engine::World world_;
    std::vector<ShelfData> shelves_;
    std::vector<CrateData> crates_;
    ShopLevel level_{3, 20.0f, 11, 20, 11};
};

// What the game does on every pause: one raise, one atomic replacement per touched file (ShelfData,
// CrateData, ShopLevel), all on disk before the pause notification returns.
void BM_PauseSaveBurst(benchmark::State& state) {
    Shop shop;
    for (auto _ : state) shop.world().BroadcastApplicationPause(true);
    state.SetItemsProcessed(state.iterations() * Shop::kRecords);
}
BENCHMARK(BM_PauseSaveBurst)->Unit(benchmark::kMillisecond);

// The same records saved one file replacement per record: the cost the burst avoids.
void BM_PauseSaveUnbatched(benchmark::State& state) {
    Shop shop;
    for (auto _ : state) SaveDataHandler::a_OnSaveGameData.Raise();
    state.SetItemsProcessed(state.iterations() * Shop::kRecords);
}
BENCHMARK(BM_PauseSaveUnbatched)->Unit(benchmark::kMillisecond);

// The restore side at start-up: every shelf and crate record read from disk and checked.
void BM_LoadSavedShop(benchmark::State& state) {
    Shop shop;
    shop.world().BroadcastApplicationPause(true);
    const std::string shelfPath = FilePathContainer::GetSavePathForShelfData();
    const std::string cratePath = FilePathContainer::GetSavePathForCrateData();
    for (auto _ : state) {
        SaveStore::ClearCache();
        auto shelves = SaveIO::LoadAllRecords<ShelfData>(shelfPath);
        auto crates = SaveIO::LoadAllRecords<CrateData>(cratePath);
        if (shelves.size() != kShelves || crates.size() != kCrates) state.SkipWithError("records lost");
        benchmark::DoNotOptimize(shelves.data());
        benchmark::DoNotOptimize(crates.data());
    }
    state.SetItemsProcessed(state.iterations() * (kShelves + kCrates));
}
BENCHMARK(BM_LoadSavedShop)->Unit(benchmark::kMillisecond);

}  // namespace
