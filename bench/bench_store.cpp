// The order computer's store panel with the whole catalogue, through the real window platform under
// SDL's offscreen driver: the time from opening it to its first drawn frame (its cards are built on
// the first opening), and one frame with it open. Skipped with a message when no GL context can be made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/GL.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/save/FilePathContainer.h"
#include "game/store/StoreHandler.h"

using namespace engine;

namespace {

struct Rig {
    std::filesystem::path dir;
    std::unique_ptr<storage::PreferenceStore> prefs;
    World world;
    std::unique_ptr<platform::Platform> platform;
    GameObject* panel = nullptr;

    bool Open(benchmark::State& state) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        log::SetQuiet(true);
        dir = std::filesystem::temp_directory_path() / "petshop-bench-store";
        std::filesystem::create_directories(dir);
        prefs = std::make_unique<storage::PreferenceStore>(dir / "prefs.db");
        storage::PreferenceStore::SetCurrent(prefs.get());
        FilePathContainer::SetDataDirectory(dir);
        World::SetCurrent(&world);
        ui::Fonts::Install();
        platform = platform::CreateWindowPlatform();
        platform::PlatformConfig cfg;
        cfg.vsync = false;
        if (!platform->Init(cfg)) {
            state.SkipWithError("no OpenGL 3.3 context (SDL_VIDEODRIVER=offscreen needs EGL and Mesa): skipped");
            return false;
        }
        auto& ui = world.GetSystem<ui::UISystem>();
        platform->SetUIDrawHook([&ui] { ui.Draw(); });
        GameObject* canvas = world.CreateObject("HUD");
        canvas->AddComponent<ui::Canvas>()->uiScaleMode = ui::ScaleMode::ScaleWithScreenSize;
        canvas->AddComponent<ui::RectTransform>();
        GameObject* store = world.GetSystem<scene::SceneManager>().Instantiate("player/StorePanel", canvas->transform());
        if (!store) {
            state.SkipWithError("cannot build the player/StorePanel template");
            return false;
        }
        panel = store->transform()->GetChild(0)->gameObject();
        world.Step(1.0f / 60.0f);
        platform->RenderFrame(world);
        glFinish();
        return true;
    }
    void Frame() {
        world.Step(1.0f / 60.0f);
        platform->PollEvents(world);
        platform->RenderFrame(world);
        glFinish();
    }
    ~Rig() {
        if (platform) platform->Shutdown();
        World::SetCurrent(nullptr);
        storage::PreferenceStore::SetCurrent(nullptr);
        prefs.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// range(0) = 1: the very first opening, which builds the 60 cards; 0: opened again.
void BM_OpenStorePanel(benchmark::State& state) {
    Rig rig;
    if (!rig.Open(state)) return;
    if (!state.range(0)) {
        rig.panel->SetActive(true);
        rig.Frame();
        rig.panel->SetActive(false);
        rig.Frame();
    }
    for (auto _ : state) {
        if (state.range(0)) {
            // A fresh panel each time: the first opening is what the player waits for.
            state.PauseTiming();
            GameObject* parent = rig.panel->transform()->parent()->gameObject();
            GameObject* fresh =
                rig.world.GetSystem<scene::SceneManager>().Instantiate("player/StorePanel", parent->transform()->parent());
            rig.world.Destroy(parent);
            rig.panel = fresh->transform()->GetChild(0)->gameObject();
            rig.Frame();
            state.ResumeTiming();
        }
        rig.panel->SetActive(true);
        rig.Frame();
        state.PauseTiming();
        rig.panel->SetActive(false);
        rig.Frame();
        state.ResumeTiming();
    }
    if (auto* h = rig.panel->GetComponent<StoreHandler>()) state.counters["offers"] = static_cast<double>(h->storeItems().size());
}

void BM_StorePanelFrame(benchmark::State& state) {
    Rig rig;
    if (!rig.Open(state)) return;
    rig.panel->SetActive(true);
    for (int i = 0; i < 120; ++i) rig.Frame();  // the pictures are drawn two a frame: all of them are in
    for (auto _ : state) rig.Frame();
}

}  // namespace

BENCHMARK(BM_OpenStorePanel)->ArgName("firstOpening")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StorePanelFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
