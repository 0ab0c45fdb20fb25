/*
 * Keeps the music choice in step in three places: the two checkmarks, the stored preference and
 * the background music source, which is reached through an AudioManager event. Opening or closing
 * the panel also sounds the popup clip and passes the new state to the SettingsMenu on the same
 * object.
 */
#include "game/audio/Settings.h"

#include <spdlog/spdlog.h>

#include "game/audio/AudioManager.h"
#include "game/model/PrefKeys.h"
#include "game/settings/SettingsMenu.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/Platform.h"
#include "engine/reflect/Reflect.h"

// Runs the stored status through the setter, which refreshes the checkmarks and tells the audio
// side again.
void Settings::OnEnable() { SetMusicStatus(PrefKeys::GameMusicStatus()); }

void Settings::ToggleSettingsPanel(bool value) {
    if (!AudioManager::a_OnPlayUI.empty()) AudioManager::a_OnPlayUI.Raise();
    if (panel_settings) panel_settings->SetActive(value);
    // Only opening frees the mouse, so the player can click on the panel; closing does not take it
    // back here.
    if (value)
        if (auto* input = world()->FindSystem<engine::InputSystem>()) input->ReleaseMouse();
    // The rest of the panel (volumes, controls, display, keys) and its menu keys.
    if (auto* menu = gameObject()->GetComponent<SettingsMenu>()) menu->PanelShown(value);
}

// The value counts as "music off": 1 shows the off checkmark and 0 the on checkmark. The old mark
// is hidden before the new one is shown.
void Settings::SetMusicStatus(int value) {
    if (value == 1) {
        if (checkmarkGameOn) checkmarkGameOn->SetActive(false);
        if (checkmarkGameOff) checkmarkGameOff->SetActive(true);
    } else if (value == 0) {
        if (checkmarkGameOff) checkmarkGameOff->SetActive(false);
        if (checkmarkGameOn) checkmarkGameOn->SetActive(true);
    }
    PrefKeys::GameMusicStatus(value);
    // With no listener yet, nothing is lost: AudioManager reads the value stored just above when
    // it starts.
    if (!AudioManager::a_OnSetBGAudioSource.empty()) AudioManager::a_OnSetBGAudioSource.Raise(value);
}

// Links go to the system browser directly, never through a shell, and only http or https.
void Settings::GoToPrivacyPolicy() {
    // A refused link leaves only a warning in the log; the game carries on.
    if (!engine::platform::OpenURL(privacyPolicyLink))
        spdlog::warn("settings: not opening \"{}\"; only http and https links open", privacyPolicyLink);
}

void Settings::GoToMoreGames() {
    if (!engine::platform::OpenURL(moreGamesLink))
        spdlog::warn("settings: not opening \"{}\"; only http and https links open", moreGamesLink);
}

PETSHOP_REFLECT(Settings) {
    t.Field("privacyPolicyLink", &Settings::privacyPolicyLink);
    t.Field("moreGamesLink", &Settings::moreGamesLink);
    t.Field("panel_settings", &Settings::panel_settings).Required();
    t.Field("checkmarkGameOn", &Settings::checkmarkGameOn).Required();
    t.Field("checkmarkGameOff", &Settings::checkmarkGameOff).Required();
    t.Op("ToggleSettingsPanel", &Settings::ToggleSettingsPanel);
    t.Op("SetMusicStatus", &Settings::SetMusicStatus);
    t.Op("GoToPrivacyPolicy", &Settings::GoToPrivacyPolicy);
    t.Op("GoToMoreGames", &Settings::GoToMoreGames);
}
