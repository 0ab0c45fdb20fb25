#include "game/save/SaveDataHandler.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/save/SaveIO.h"

void SaveDataHandler::Awake() {
    // A later duplicate (the scene loaded again) leaves the first in charge and stays idle.
    if (instance) return;
    instance = this;
    if (world()) world()->DontDestroyOnLoad(gameObject());
}

void SaveDataHandler::OnApplicationPause(bool paused) {
    if (paused) SaveGameData();
}

void SaveDataHandler::OnApplicationQuit() {
    if (savedOnQuit_) return;
    savedOnQuit_ = true;
    SaveGameData();
}

void SaveDataHandler::SaveGameData() {
    if (instance.get() != this) return;
    if (a_OnSaveGameData.empty()) return;
    SaveIO::Burst burst;
    a_OnSaveGameData.Raise();
}

PETSHOP_REFLECT(SaveDataHandler) { t.Static("instance", &SaveDataHandler::instance); }
