// The simulation frame of a busy shop, headless: game logic, physics and the crowd with 40 customers
// shopping at 30 full shelves. Goal: 1 ms a frame.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "game/boot/SceneInitializer.h"
#include "game/boot/SplashScreen.h"
#include "game/customers/Customer.h"
#include "game/customers/CustomerSpawner.h"
#include "game/model/MyHelper.h"
#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/stock/ShelfInteractable.h"

namespace fs = std::filesystem;

namespace {

using bench_support::BootToGameplay;
using bench_support::TempData;

constexpr int kShelves = 30;
constexpr int kCustomers = 40;

// Three rows of ten full shelves across the shop floor.
void WriteShelves() {
    bench_support::WriteFullShelves(kShelves, {ItemType::Cat_Food, ItemType::Dog_Food, ItemType::Cat_Bowl, ItemType::Dog_Bed}, [](int i) {
        return std::pair(glm::vec3(-6.5f + static_cast<float>(i % 10) * 1.4f, 0.0f, -4.6f + static_cast<float>(i / 10) * 2.7f),
                         glm::quat(1, 0, 0, 0));
    });
}

}  // namespace

static void BM_BusyShopFrame(benchmark::State& state) {
    TempData data;
    PrefKeys::IsTutorialComplete(1);
    PrefKeys::TutorialStep(22);
    WriteShelves();
    engine::World w;
    if (!BootToGameplay(w)) {
        state.SkipWithError("the gameplay scene did not start");
        return;
    }
    auto* spawner = w.FindObjectOfType<CustomerSpawner>();
    if (!spawner || spawner->customerPrefabs.empty() || spawner->customerSpawnPoints.empty()) {
        state.SkipWithError("no customers to call in");
        return;
    }
    // Everyone at once on the pavement, as a batch would have brought them over a few minutes.
    MyHelper::IsShopOpen = true;
    auto& scenes = w.GetSystem<engine::scene::SceneManager>();
    for (int i = 0; i < kCustomers; ++i) {
        engine::Transform* at = spawner->customerSpawnPoints[static_cast<std::size_t>(i) % spawner->customerSpawnPoints.size()]->transform();
        const glm::vec3 offset(static_cast<float>(i / 4) * 0.4f, 0.0f, 0.0f);
        scenes.Instantiate(spawner->customerPrefabs[static_cast<std::size_t>(i) % spawner->customerPrefabs.size()],
                           at->position() + offset, at->rotation());
    }
    MyHelper::totalCustomersSpawned = kCustomers;
    // Past the first frames: everyone walking in and some at the shelves.
    for (int i = 0; i < 300; ++i) w.Step(1.0f / 60);
    if (w.FindObjectsOfType<Customer>().size() < kCustomers) {
        state.SkipWithError("the customers did not all arrive");
        return;
    }
    for (auto _ : state) w.Step(1.0f / 60);
    state.counters["customers"] = static_cast<double>(w.FindObjectsOfType<Customer>().size());
    state.counters["shelves"] = static_cast<double>(w.FindObjectsOfType<ShelfInteractable>().size());
}
BENCHMARK(BM_BusyShopFrame)->Unit(benchmark::kMillisecond)->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(true);
