// Start-up and frame cost of the empty shop, headless.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/boot/SceneInitializer.h"
#include "game/boot/SplashScreen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "game/stock/ShelfInteractable.h"

namespace fs = std::filesystem;

namespace {

using bench_support::BootToGameplay;
using bench_support::TempData;

}  // namespace

// TempData is declared before the world, so it is destroyed after it. Both are set up and torn
// down inside the timed loop, so each sample covers a full start from fresh data plus the cleanup.
static void BM_BootToFirstGameplayFrame(benchmark::State& state) {
    for (auto _ : state) {
        TempData data;
        engine::World w;
        if (!BootToGameplay(w)) {
            state.SkipWithError("the gameplay scene did not start");
            return;
        }
    }
}
BENCHMARK(BM_BootToFirstGameplayFrame)->Unit(benchmark::kMillisecond);

// The whole process, from exec to the first gameplay frame (the bar's timed fill skipped).
static void BM_ProcessStartToFirstGameplayFrame(benchmark::State& state) {
    fs::path script = fs::temp_directory_path() / "petshop-bench-boot.pss";
    // The stream is a temporary, closed at the end of the statement, so the script is fully on
    // disk before the first child process opens it.
    std::ofstream(script) << "set SplashScreen.fillSpeed 1000000000\n"
                             "until SceneInitializer.player.active == true 30\nquit\n";
    std::string cmd = std::string(PETSHOP_BINARY) + " --headless --script " + script.string() + " >/dev/null 2>&1";
    // The child's work shows in the wall time. The processor time counts just this process, which
    // mostly waits, and the shell that std::system starts is part of each sample.
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("petshop failed");
            // Leaves the loop instead of returning, so that the script is still removed below.
            break;
        }
    }
    fs::remove(script);
}
BENCHMARK(BM_ProcessStartToFirstGameplayFrame)->Unit(benchmark::kMillisecond);

static void BM_EmptyShopFrame(benchmark::State& state) {
    TempData data;
    engine::World w;
    if (!BootToGameplay(w)) {
        state.SkipWithError("the gameplay scene did not start");
        return;
    }
    // Ten untimed frames first, so that work left over from the start does not count as the cost
    // of a steady frame.
    for (int i = 0; i < 10; ++i) w.Step(1.0f / 60);
    for (auto _ : state) w.Step(1.0f / 60);
}
BENCHMARK(BM_EmptyShopFrame)->Unit(benchmark::kMicrosecond);

namespace {

// A busy shop as the save files describe it: 30 full shelves of mixed goods and 20 crates on the floor.
void WriteStockedShop() {
    // Eight kinds: the crates below pick theirs with i % 8, so that number must follow the length
    // of this list.
    const std::vector<ItemType> kinds = {ItemType::Cat_Food, ItemType::Dog_Food, ItemType::Cat_Bowl, ItemType::Dog_Bed,
                                         ItemType::Cat,      ItemType::Fish,     ItemType::Rabbit,   ItemType::Cat_Litter};
    bench_support::WriteFullShelves(30,
                                    kinds,
                                    [](int i) {
                                        // Six columns 2 m apart and five rows 1.5 m apart: shelf 7
                                        // is in column 1, row 1, at x = -4, z = -1.
                                        return std::pair(glm::vec3(-6.0f + static_cast<float>(i % 6) * 2.0f, 0.0f,
                                                                   -2.5f + static_cast<float>(i / 6) * 1.5f),
                                                         glm::quat(1, 0, 0, 0));
                                    });
    std::vector<std::pair<std::string, CrateData>> crates;
    for (int i = 0; i < 20; ++i) {
        // Two rows of ten: crate index 13 is in column 3, row 1, at x = -2, z = 3.4. Keys and ids
        // count from 1, so it is saved as CRATE_14 with id 14.
        glm::vec3 pos(-5.0f + static_cast<float>(i % 10) * 1.0f, 0.0f, 4.2f - static_cast<float>(i / 10) * 0.8f);
        crates.emplace_back("CRATE_" + std::to_string(i + 1), CrateData(i + 1, 6, pos, kinds[static_cast<std::size_t>(i % 8)]));
    }
    SaveIO::SaveRecords(FilePathContainer::GetSavePathForCrateData(), crates);
    // The same 20 as the crates written above, and so also the highest crate number in use; change
    // them together.
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForCratePool(), "CRATEPOOL_", 20);
}

}  // namespace

// One frame of the stocked shop once the crates have settled (316 shelf goods, 120 crate goods).
static void BM_StockedShopFrame(benchmark::State& state) {
    TempData data;
    // Written once TempData is in place and before the boot, which restores the shop from these
    // files.
    WriteStockedShop();
    engine::World w;
    if (!BootToGameplay(w)) {
        state.SkipWithError("the gameplay scene did not start");
        return;
    }
    for (int i = 0; i < 180; ++i) w.Step(1.0f / 60);
    // Without this check a failed restore would go unnoticed and the loop would time a nearly
    // empty shop.
    if (w.FindObjectsOfType<ShelfInteractable>().size() < 30) {
        state.SkipWithError("the shelves were not restored");
        return;
    }
    for (auto _ : state) w.Step(1.0f / 60);
}
BENCHMARK(BM_StockedShopFrame)->Unit(benchmark::kMicrosecond);
