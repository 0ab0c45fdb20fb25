#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

// One row of the settings panel: which setting it shows (named in content), its value as a slider
// or a text, and the buttons stepping it down and up. The row itself is the control the keyboard
// and gamepad select: left and right step it, Enter flips a switch. The panel does the rest.
class SettingRow : public engine::Behaviour {
public:
    std::string setting;  // MasterVolume, MusicVolume, EffectsVolume, MouseSensitivity, InvertY, FieldOfView, Fullscreen, VSync, Resolution, UIScale
    engine::Ref<engine::ui::Slider> slider;
    engine::Ref<engine::ui::Text> valueText;
    engine::Ref<engine::ui::Button> decrease;
    engine::Ref<engine::ui::Button> increase;

    void Awake() override;

    void Step(int direction);
    void StepDown() { Step(-1); }
    void StepUp() { Step(1); }
    void Activate();  // Enter, or a click on the row

private:
    void OnSlider(float v);
};
