/*
 * Ties a row's three buttons to the rebinding of one action. Awake names the buttons and gives
 * each a listener for its slot; a click looks up the hierarchy for the SettingsMenu and hands it
 * the row and the slot, and ButtonFor turns a slot back into its button.
 */
#include "game/settings/BindingRow.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Reflect.h"
#include "game/settings/SettingsMenu.h"

void BindingRow::Awake() {
    struct Part {
        engine::ui::Button* button;
        void (BindingRow::*listen)();
        const char* suffix;
    };
    for (const Part& p : {Part{keyButton.get(), &BindingRow::ListenKey, " Key"}, Part{altKeyButton.get(), &BindingRow::ListenAltKey, " Alt Key"},
                          Part{padButton.get(), &BindingRow::ListenPad, " Pad"}}) {
        // A row may lack a button; the others are still wired.
        if (!p.button) continue;
        // Built from action once, so changing action later does not rename the button.
        p.button->gameObject()->name = "Bind " + action + p.suffix;
        p.button->clicked.Add(this, p.listen);
    }
}

engine::ui::Button* BindingRow::ButtonFor(ControlBindings::Slot slot) const {
    switch (slot) {
        case ControlBindings::Slot::Key: return keyButton.get();
        case ControlBindings::Slot::AltKey: return altKeyButton.get();
        case ControlBindings::Slot::Pad: return padButton.get();
    }
    return nullptr;
}

void BindingRow::Listen(ControlBindings::Slot slot) {
    // Outside a SettingsMenu a click does nothing.
    if (auto* menu = gameObject()->GetComponentInParent<SettingsMenu>()) menu->BeginRebind(*this, slot);
}

PETSHOP_REFLECT(BindingRow) {
    t.Field("action", &BindingRow::action);
    t.Field("label", &BindingRow::label);
    t.Field("keyButton", &BindingRow::keyButton);
    t.Field("altKeyButton", &BindingRow::altKeyButton);
    t.Field("padButton", &BindingRow::padButton);
}
