// Start-up and frame cost of the empty shop, headless.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Scripts/SaveLoad/FilePathContainer.h"
#include "Scripts/SceneInitializer.h"
#include "Scripts/SplashScreen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"

namespace fs = std::filesystem;

namespace {

struct TempData {
    fs::path dir;
    std::unique_ptr<engine::storage::PreferenceStore> prefs;
    TempData() {
        std::string t = (fs::temp_directory_path() / "petshop-bench-XXXXXX").string();
        dir = mkdtemp(t.data());
        prefs = std::make_unique<engine::storage::PreferenceStore>(dir / "prefs.db");
        engine::storage::PreferenceStore::SetCurrent(prefs.get());
        FilePathContainer::SetDataDirectory(dir.string());
    }
    ~TempData() {
        engine::storage::PreferenceStore::SetCurrent(nullptr);
        prefs.reset();
        fs::remove_all(dir);
    }
};

// Boots the loading scene with the timed bar skipped and runs frames until the player is switched on.
bool BootToGameplay(engine::World& w) {
    engine::Time::Reset();
    engine::VirtualInput::Attach(w);
    auto& scenes = w.GetSystem<engine::scene::SceneManager>();
    scenes.deterministic = true;
    if (scenes.LoadScene("Loading") < 0) return false;
    if (auto* splash = w.FindObjectOfType<SplashScreen>()) splash->fillSpeed = 1e9f;
    for (int i = 0; i < 600; ++i) {
        w.Step(1.0f / 60);
        auto* init = w.FindObjectOfType<SceneInitializer>();
        if (init && init->player && init->player->activeInHierarchy()) return true;
    }
    return false;
}

}  // namespace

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
    std::ofstream(script) << "set SplashScreen.fillSpeed 1000000000\n"
                             "until SceneInitializer.player.active == true 30\nquit\n";
    std::string cmd = std::string(PETSHOP_BINARY) + " --headless --script " + script.string() + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("petshop failed");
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
    for (int i = 0; i < 10; ++i) w.Step(1.0f / 60);
    for (auto _ : state) w.Step(1.0f / 60);
}
BENCHMARK(BM_EmptyShopFrame)->Unit(benchmark::kMicrosecond);
