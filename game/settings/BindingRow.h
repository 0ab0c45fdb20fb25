#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/settings/ControlBindings.h"

// One action of the key list: its name and three binding buttons (key, other keys, gamepad). A click
// on a button waits for the new input; the panel does the rest. The buttons are named after the
// action ("Bind Interact Key", "Bind Interact Alt Key", "Bind Interact Pad") so scripts can press them.
class BindingRow : public engine::Behaviour {
public:
    std::string action;  // a ControlBindings action id
    engine::Ref<engine::ui::Text> label;
    engine::Ref<engine::ui::Button> keyButton;
    engine::Ref<engine::ui::Button> altKeyButton;
    engine::Ref<engine::ui::Button> padButton;

    void Awake() override;

    engine::ui::Button* ButtonFor(ControlBindings::Slot slot) const;

private:
    void Listen(ControlBindings::Slot slot);
    void ListenKey() { Listen(ControlBindings::Slot::Key); }
    void ListenAltKey() { Listen(ControlBindings::Slot::AltKey); }
    void ListenPad() { Listen(ControlBindings::Slot::Pad); }
};
