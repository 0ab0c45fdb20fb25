#pragma once
#include <set>
#include <string>
#include <vector>

#include "engine/input/InputSettings.h"

// The actions a player can rebind and the rules for rebinding them in engine::InputSettings.
// An action drives a virtual button ("E") or one direction of a virtual axis (walking forward is
// "Vertical" positive). Each shows three slots: its first key (or mouse button), its other keys,
// and its gamepad buttons.
struct ControlAction {
    const char* id;      // what a binding row names: "Interact"
    const char* button;  // the virtual button, or null for an axis direction
    const char* axis;
    bool positive;
};

class ControlBindings {
public:
    enum class Slot { Key, AltKey, Pad };

    static const std::vector<ControlAction>& Actions();
    static const ControlAction* Find(const std::string& id);

    static bool IsPad(const std::string& physical) { return physical.rfind("Pad ", 0) == 0; }
    // Every physical input bound to the action, in its order.
    static std::vector<std::string> Bound(const engine::InputSettings& s, const ControlAction& a);
    // What a slot holds: the first key; the other keys; the gamepad buttons. Empty when none.
    static std::vector<std::string> InSlot(const engine::InputSettings& s, const ControlAction& a, Slot slot);
    // Puts physical into the slot in place of what it held ("" clears the slot). The key slot keeps
    // the other keys; the other two slots take just this one. The same input is not kept twice on
    // one action. False when the input does not belong in that slot (a key in the gamepad slot).
    static bool Rebind(engine::InputSettings& s, const ControlAction& a, Slot slot, const std::string& physical);
    // Inputs bound to more than one action: pressing one would do both.
    static std::set<std::string> Conflicts(const engine::InputSettings& s);
    // Every action's bindings back to the defaults; sensitivity, look and field of view stay.
    static void ResetToDefaults(engine::InputSettings& s);

    // How a physical input reads on a binding button: "E", "Enter", "Pad A", "LB".
    static std::string DisplayName(const std::string& physical);
};
