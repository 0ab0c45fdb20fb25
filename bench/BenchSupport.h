#pragma once
// What the in-process boot benchmarks share: a scratch data folder with its own preference store, and
// booting the real loading scene through to the first gameplay frame.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/NavWiring.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/PreferenceStore.h"
#include "game/boot/SceneInitializer.h"
#include "game/boot/SplashScreen.h"
#include "game/save/FilePathContainer.h"
#include "game/save/SaveIO.h"
#include "game/model/GlobalClasses.h"
#include "game/model/PrefKeys.h"
#include "engine/reflect/Reflect.h"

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
    // No window: nothing draws and the sound plays into the silent driver, as in the game's headless runs.
    engine::Application::isHeadless = true;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::Time::Reset();
    engine::VirtualInput::Attach(w);
    petshop::InstallNavGeometry(w);
    w.GetSystem<engine::AudioSystem>().EnsureOpen();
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

// Save records of `count` full shelves (12 goods; cages take 8 of them) as a boot reads them: the
// i-th holds kinds[i % kinds.size()] and stands at pose(i), a position and rotation.
template <class Pose>
void WriteFullShelves(int count, const std::vector<ItemType>& kinds, Pose pose) {
    PrefKeys::IsFirstCrate(1);
    PrefKeys::IsFirstShelf(1);
    std::vector<std::pair<std::string, ShelfData>> shelves;
    for (int i = 0; i < count; ++i) {
        const ItemType t = kinds[static_cast<std::size_t>(i) % kinds.size()];
        const auto [position, rotation] = pose(i);
        const std::string key = std::string("SHELF_") + engine::reflect::EnumName(t) + "_" + std::to_string(i + 1);
        shelves.emplace_back(key, ShelfData(i + 1, 12, position, rotation, t));
    }
    SaveIO::SaveRecords(FilePathContainer::GetSavePathForShelfData(), shelves);
    SaveIO::SaveRecord(FilePathContainer::GetSavePathForShelfPool(), "SHELFPOOL_", count);
}

}  // namespace bench_support
