/*
 * Reconciles the first-run preference flags with the save files on disk, then activates the
 * environment in Awake and the player in Start.
 */
#include "game/boot/SceneInitializer.h"

#include <spdlog/spdlog.h>

#include "engine/reflect/Reflect.h"
#include "engine/storage/SaveStore.h"
#include "game/model/PrefKeys.h"
#include "game/save/FilePathContainer.h"

using engine::storage::SaveStore;

void SceneInitializer::Awake() {
    // Before the spawners exist: their first frames read the flags.
    KeepSavedShop();
    if (envParent) envParent->SetActive(true);
}

void SceneInitializer::Start() {
    if (player) player->SetActive(true);
}

// Judges by existence alone, without reading contents. A name that yields no path is skipped, and
// the old location of the shop level counts too.
bool SceneInitializer::HasSaveData() {
    for (const std::string& name : FilePathContainer::FileNames())
        if (auto path = FilePathContainer::GetSavePathForFileName(name); path && SaveStore::FileExists(*path)) return true;
    return SaveStore::FileExists(FilePathContainer::GetLegacySavePathForShopLevel());
}

void SceneInitializer::KeepSavedShop() {
    // Both flags must be set to count as a known game: with crate 1 and shelf 0, one existing save
    // file is enough to set both to 1.
    if (PrefKeys::IsFirstCrate() != 0 && PrefKeys::IsFirstShelf() != 0) return;
    if (!HasSaveData()) return;
    spdlog::warn("boot: the preferences know of no game but save files remain in {}; restoring the saved shop "
                 "instead of starting a new one",
                 FilePathContainer::DataDirectory());
    PrefKeys::IsFirstCrate(1);
    PrefKeys::IsFirstShelf(1);
}

PETSHOP_REFLECT(SceneInitializer) {
    t.Field("envParent", &SceneInitializer::envParent).Required();
    t.Field("player", &SceneInitializer::player).Required();
}
