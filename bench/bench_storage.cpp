#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "engine/storage/PreferenceStore.h"
#include "engine/storage/SaveStore.h"

namespace {

namespace fs = std::filesystem;
using engine::storage::PreferenceStore;
using engine::storage::SaveStore;
using nlohmann::ordered_json;

// A scratch folder removed when the benchmark ends.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "petshop-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~ScratchDir() { fs::remove_all(path); }
};

// A shelf record of about the size the game saves.
ordered_json ShelfRecord(int n) {
    return {{"shelfId", n}, {"position", {1.5 * n, 0.0, -2.25}}, {"rotation", {0.0, 90.0, 0.0}},
            {"items", {{{"type", "Cat_Food"}, {"count", 6}}, {{"type", "Dog_Toy"}, {"count", 4}}}}};
}

// One preference set, written through (the game sets "Cash" on every sale).
void BM_SetPreference(benchmark::State& state) {
    ScratchDir dir;
    PreferenceStore store(dir.path / "prefs.db");
    float cash = 1000;
    for (auto _ : state) store.SetFloat("Cash", cash += 0.25f);
}
BENCHMARK(BM_SetPreference);

// Saving one key of a file that holds state.range(0) records rewrites the whole file.
void BM_SaveOneKey(benchmark::State& state) {
    ScratchDir dir;
    const std::string file = (dir.path / "ShelfData").string();
    const int records = static_cast<int>(state.range(0));
    for (int n = 0; n < records; ++n) SaveStore::Save(file, "Shelf" + std::to_string(n), "ShelfData", ShelfRecord(n));
    int n = 0;
    for (auto _ : state) {
        SaveStore::Save(file, "Shelf" + std::to_string(n % records), "ShelfData", ShelfRecord(n));
        ++n;
    }
    SaveStore::ClearCache();
}
BENCHMARK(BM_SaveOneKey)->Arg(10)->Arg(150)->Unit(benchmark::kMillisecond);

// The pause burst: 150 records across 5 files, each saved on its own, without (0) or inside (1) a Batch.
void BM_PauseBurst(benchmark::State& state) {
    ScratchDir dir;
    const bool batched = state.range(0) != 0;
    const std::vector<std::string> files = {"ShelfData", "CrateData", "ShelfBox", "ShelfPrices", "ShopLevel"};
    for (auto _ : state) {
        std::optional<SaveStore::Batch> batch;
        if (batched) batch.emplace();
        for (int n = 0; n < 150; ++n) {
            SaveStore::Save((dir.path / files[n % files.size()]).string(), "Key" + std::to_string(n), "ShelfData",
                            ShelfRecord(n));
        }
    }
    SaveStore::ClearCache();
}
BENCHMARK(BM_PauseBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
