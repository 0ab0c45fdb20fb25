#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/events/Event.h"

// Asks every live object that owns a save record to write it: when the application goes to the
// background, and once more when it quits (a desktop window can be closed without ever being
// paused). One instance serves the whole run and survives scene changes.
class SaveDataHandler : public engine::Behaviour {
public:
    static inline engine::Ref<SaveDataHandler> instance;
    static inline engine::Event<> a_OnSaveGameData;

    void Awake() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    // Raises the save event inside one save burst: every file touched by the subscribers is replaced
    // once, atomically, before this returns.
    void SaveGameData();
    bool savedOnQuit_ = false;
};
