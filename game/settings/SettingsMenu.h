#pragma once
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/settings/ControlBindings.h"

class SettingRow;
class BindingRow;
namespace engine {
class InputSystem;
}

// The settings panel beyond the music switch and the links: its tabs, the setting rows and the key
// list, and getting around it with the keyboard or a gamepad. It sits next to Settings, which tells
// it when the panel opens and closes. While open the game gets no input (the input module's menu
// mode) and the menu's keys move between the controls of the page shown.
class SettingsMenu : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> tabButtons;
    std::vector<engine::Ref<engine::GameObject>> tabPages;
    glm::vec4 tabOnColor{1.0f};
    glm::vec4 tabOffColor{0.8f, 0.8f, 0.8f, 1.0f};
    engine::Ref<engine::ui::ScrollRect> bindingsScroll;
    engine::Ref<engine::ui::Text> hintText;
    std::string listeningKeyHint;
    std::string listeningPadHint;
    std::string conflictHint;
    glm::vec4 labelColor{0.2f, 0.188f, 0.18f, 1.0f};
    glm::vec4 bindingColor{1.0f};
    glm::vec4 conflictColor{1.0f, 0.74f, 0.74f, 1.0f};      // a binding button whose input does two things
    glm::vec4 conflictLabelColor{0.9f, 0.28f, 0.3f, 1.0f};  // and its action's name
    glm::vec4 listeningColor{1.0f, 0.54f, 0.24f, 1.0f};

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    // Called by Settings as the panel opens or closes.
    void PanelShown(bool open);
    bool panelOpen() const { return open_; }
    void ShowTab(int index);
    int currentTab() const { return tab_; }
    void ResetBindings();
    // Shows every row's value again.
    void Refresh();

    // From the rows.
    void StepSetting(SettingRow& row, int direction);
    void ActivateSetting(SettingRow& row);
    void SetSetting(SettingRow& row, float value);
    void BeginRebind(BindingRow& row, ControlBindings::Slot slot);
    // A binding button waits for its input (Escape ends the wait at once).
    bool listening() const;

private:
    engine::InputSystem* Input();
    void ChangeInput(const std::function<void(engine::InputSettings&)>& change);
    void FinishRebind(const std::string& action, ControlBindings::Slot slot, const std::string& physical);
    void RefreshRow(SettingRow& row);
    void RefreshBindings();
    void KeepInView(engine::GameObject* go);
    engine::GameObject* Page() const;

    bool open_ = false;
    int tab_ = 0;
    std::string idleHint_;
    engine::Ref<BindingRow> listenRow_;
    ControlBindings::Slot listenSlot_ = ControlBindings::Slot::Key;
    float pendingUIScale_ = -1.0f;  // applied once the pointer lets go, so the slider does not move under it
};
