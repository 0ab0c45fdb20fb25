#pragma once
// What the in-process boot benchmarks share: a scratch data folder with its own preference store, and
// booting the real loading scene through to the first gameplay frame.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/NavWiring.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "game/boot/SceneInitializer.h"
#include "game/boot/SplashScreen.h"
#include "game/save/FilePathContainer.h"

namespace bench_support {

namespace fs = std::filesystem;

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
// The navigation mesh is baked from the scene as in the game, so customers walk.
inline bool BootToGameplay(engine::World& w) {
    engine::Time::Reset();
    engine::VirtualInput::Attach(w);
    petshop::InstallNavGeometry(w);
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

}  // namespace bench_support
