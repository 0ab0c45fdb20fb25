#include "game/save/SaveDataHandler.h"

#include <spdlog/spdlog.h>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Reflect.h"
#include "game/save/DataHandler.h"
#include "game/save/FilePathContainer.h"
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
    {
        SaveIO::Burst burst;
        a_OnSaveGameData.Raise();
    }
    // Once the set is on disk: whoever watches the log learns which clock a later start must find at
    // least (what is read back is the file, so a save that could not be written shows the old one).
    const std::optional<DayTime> clock =
        SaveIO::LoadRecord<DayTime>(FilePathContainer::GetSavePathForDayTime(), DataHandler::_dayTimeKey);
    if (clock) spdlog::info("save: saved the game; the clock on file reads day {} at {} minutes", clock->day, clock->timeCounter);
}

PETSHOP_REFLECT(SaveDataHandler) { t.Static("instance", &SaveDataHandler::instance); }
