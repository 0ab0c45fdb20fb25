/*
 * Wires a settings row's arrows, slider and own click to the SettingsMenu found above it in the
 * object tree. Awake subscribes the handlers; when one fires it looks up the menu, passes the row
 * along and leaves changing the value and redrawing to the menu. With no menu above, input on the
 * row has no effect.
 */
#include "game/settings/SettingRow.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/settings/SettingsMenu.h"

void SettingRow::Awake() {
    // Named after the setting, so scripts can press them: "MusicVolume Down", "MusicVolume Up".
    if (decrease) {
        decrease->gameObject()->name = setting + " Down";
        decrease->clicked.Add(this, &SettingRow::StepDown);
    }
    if (increase) {
        increase->gameObject()->name = setting + " Up";
        increase->clicked.Add(this, &SettingRow::StepUp);
    }
    if (slider) slider->valueChanged.Add(this, &SettingRow::OnSlider);
    // The row's own Button is optional: a row without one can still be stepped by its arrows or
    // dragged by its slider.
    if (auto* own = gameObject()->GetComponent<engine::ui::Button>()) own->clicked.Add(this, &SettingRow::Activate);
}

void SettingRow::Step(int direction) {
    if (auto* menu = gameObject()->GetComponentInParent<SettingsMenu>()) menu->StepSetting(*this, direction);
}

void SettingRow::Activate() {
    if (auto* menu = gameObject()->GetComponentInParent<SettingsMenu>()) menu->ActivateSetting(*this);
}

void SettingRow::OnSlider(float v) {
    if (auto* menu = gameObject()->GetComponentInParent<SettingsMenu>()) menu->SetSetting(*this, v);
}

PETSHOP_REFLECT(SettingRow) {
    t.Field("setting", &SettingRow::setting);
    t.Field("slider", &SettingRow::slider);
    t.Field("valueText", &SettingRow::valueText);
    t.Field("decrease", &SettingRow::decrease);
    t.Field("increase", &SettingRow::increase);
    t.Op("Step", &SettingRow::Step);
    t.Op("Activate", &SettingRow::Activate);
}
