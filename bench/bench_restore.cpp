// Restoring a full shop from its save files: 500 crates and 100 shelves, headless.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <malloc.h>
#include <unistd.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "game/boot/SceneInitializer.h"
#include "game/boot/SplashScreen.h"
#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/stock/CrateInteractable.h"
#include "game/stock/ShelfInteractable.h"

namespace fs = std::filesystem;

namespace {

using bench_support::BootToGameplay;
using bench_support::TempData;

constexpr int kCrates = 500;
constexpr int kShelves = 100;

// The shop floor covered: crates of mixed goods, full, on a grid apart from each other, and shelves
// in rows, each filled.
void WriteFullShop() {
    const std::vector<ItemType> kinds = {ItemType::Cat_Food, ItemType::Dog_Food, ItemType::Cat_Bowl, ItemType::Dog_Bed,
                                         ItemType::Cat,      ItemType::Fish,     ItemType::Rabbit,   ItemType::Cat_Litter};
    bench_support::WriteFullShelves(kShelves,
                                    kinds,
                                    [](int i) {
                                        return std::pair(glm::vec3(-6.5f + static_cast<float>(i % 10) * 1.4f, 0.0f,
                                                                   -4.6f + static_cast<float>(i / 10) * 0.9f),
                                                         glm::quat(1, 0, 0, 0));
                                    });
    std::vector<std::pair<std::string, CrateData>> crates;
    for (int i = 0; i < kCrates; ++i) {
        // Stacked in layers of 100 so no two overlap.
        const int layer = i / 100, at = i % 100;
        const glm::vec3 pos(-6.5f + static_cast<float>(at % 20) * 0.68f, 0.2f * static_cast<float>(layer),
                            -4.5f + static_cast<float>(at / 20) * 2.0f);
        crates.emplace_back("CRATE_" + std::to_string(i + 1), CrateData(i + 1, 12, pos, kinds[static_cast<std::size_t>(i % 8)]));
    }
    SaveIO::SaveRecords(FilePathContainer::GetSavePathForCrateData(), crates);
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForCratePool(), "CRATEPOOL_", kCrates);
}

// Heap in use, not the resident size: freed memory the allocator keeps would hide what a shop holds.
double HeapMB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

}  // namespace

// From the loading scene to the first gameplay frame with every crate and shelf restored, and the
// memory the restored shop holds.
static void BM_RestoreFullShop(benchmark::State& state) {
    double grown = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        TempData data;
        WriteFullShop();
        const double before = HeapMB();
        state.ResumeTiming();
        {
            engine::World w;
            if (!BootToGameplay(w)) {
                state.SkipWithError("the gameplay scene did not start");
                return;
            }
            w.Step(1.0f / 60);  // the restored crates' and shelves' first frames
            state.PauseTiming();
            grown = HeapMB() - before;
            if (w.FindObjectsOfType<CrateInteractable>().size() != kCrates ||
                w.FindObjectsOfType<ShelfInteractable>().size() < kShelves) {
                state.SkipWithError("the shop was not restored");
                return;
            }
            state.ResumeTiming();
        }  // the teardown is part of the cost: quitting a full shop
    }
    state.counters["crates"] = kCrates;
    state.counters["shelves"] = kShelves;
    state.counters["heap_MB"] = grown;
}
BENCHMARK(BM_RestoreFullShop)->Unit(benchmark::kMillisecond)->Iterations(3);
