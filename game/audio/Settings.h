#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

// The settings panel: music on/off (remembered) and the two web links. Everything else on the
// panel is SettingsMenu's, on the same object.
class Settings : public engine::Behaviour {
public:
    std::string privacyPolicyLink;
    std::string moreGamesLink;
    engine::Ref<engine::GameObject> panel_settings;
    engine::Ref<engine::GameObject> checkmarkGameOn;
    engine::Ref<engine::GameObject> checkmarkGameOff;

    void OnEnable() override;

    void ToggleSettingsPanel(bool value);
    void SetMusicStatus(int value);
    void GoToPrivacyPolicy();
    void GoToMoreGames();
};
